// The UI preferences record: loading rules, the three updates and restoring the selected deck.
#include <gtest/gtest.h>

#include "client/cards/ui_preferences.h"
#include "client/platform/fake/memory_storage.h"

namespace lumenfall::cards {
namespace {

std::string key() {
  return std::string(kUiPreferencesKey);
}

TEST(UiPreferencesTest, LoadingTakesOnlyWhatIsValid) {
  struct Case {
    std::optional<std::string> stored;
    UiPreferences expected;
  };
  const Case cases[] = {
      {std::nullopt, {}},
      {"not json", {}},
      {"[1]", {}},
      {R"({"schemaVersion":2,"catalogServerUrl":"http://h","selectedDeckId":"d","selectedDeckFingerprint":"f"})", {}},
      {R"({"catalogServerUrl":"http://h"})", {}},
      {R"({"schemaVersion":1,"catalogServerUrl":"H:8/","selectedDeckId":"d","selectedDeckFingerprint":"f"})",
       {"http://h:8", "d", "f"}},
      {R"({"schemaVersion":1.0,"catalogServerUrl":"ftp://h","selectedDeckId":"d"})", {}},
      {R"({"schemaVersion":1,"catalogServerUrl":"","selectedDeckId":"","selectedDeckFingerprint":"f"})", {}},
      {R"({"schemaVersion":1,"catalogServerUrl":7,"selectedDeckId":"d","selectedDeckFingerprint":null})", {}},
  };
  for (const auto& c : cases) {
    platform::MemoryStorage storage;
    // A nullopt case leaves the key absent, which is a different path from a key that holds
    // unusable text.
    if (c.stored) storage.entries[key()] = *c.stored;
    EXPECT_EQ(loadUiPreferences(&storage), c.expected) << c.stored.value_or("(nothing)");
  }
  platform::MemoryStorage unreadable;
  // A failing read and a null storage must look like an absent record, so callers need no separate
  // error path.
  unreadable.failReads = true;
  EXPECT_EQ(loadUiPreferences(&unreadable), UiPreferences{});
  EXPECT_EQ(loadUiPreferences(nullptr), UiPreferences{});
}

TEST(UiPreferencesTest, EachUpdateRewritesTheWholeRecord) {
  platform::MemoryStorage storage;
  EXPECT_TRUE(setCatalogServer(&storage, " example.com:8787/ "));
  // The exact text is pinned: key order, no blanks, and null for an unset field instead of a
  // missing key.
  EXPECT_EQ(storage.entries.at(key()),
            R"({"schemaVersion":1,"catalogServerUrl":"http://example.com:8787","selectedDeckId":null,)"
            R"("selectedDeckFingerprint":null})");
  EXPECT_FALSE(setCatalogServer(&storage, "ftp://example.com"));
  // A blank address selects the default given as the third argument, which is normalised as well
  // and so loses its closing slash.
  EXPECT_TRUE(setCatalogServer(&storage, " ", "https://rooms.example/"));
  EXPECT_EQ(loadUiPreferences(&storage).catalogServerUrl, "https://rooms.example");
  EXPECT_TRUE(setCatalogServer(&storage, "example.com:8787"));
  // Selecting a deck must carry the server over from the stored record, because the write replaces
  // the record as a whole.
  EXPECT_TRUE(selectDeck(&storage, "d1", "mainDeck:a=3"));
  EXPECT_EQ(loadUiPreferences(&storage), (UiPreferences{"http://example.com:8787", "d1", "mainDeck:a=3"}));
  // Id and fingerprint are set together or not at all; a refused selection leaves d1 in place.
  EXPECT_FALSE(selectDeck(&storage, "", "f"));
  EXPECT_FALSE(selectDeck(&storage, "d2", ""));
  EXPECT_EQ(loadUiPreferences(&storage).selectedDeckId, "d1");
  // Clearing drops both halves of the selection but keeps the server.
  EXPECT_TRUE(clearDeckSelection(&storage));
  EXPECT_EQ(loadUiPreferences(&storage), (UiPreferences{"http://example.com:8787", std::nullopt, std::nullopt}));
}

TEST(UiPreferencesTest, UpdatesStartFromAForeignRecordAfresh) {
  platform::MemoryStorage storage;
  storage.entries[key()] = R"({"schemaVersion":2,"catalogServerUrl":"http://old"})";
  // The update succeeds over a version 2 record, but none of its fields survive: the old server is
  // gone afterwards.
  EXPECT_TRUE(selectDeck(&storage, "d1", "f"));
  EXPECT_EQ(loadUiPreferences(&storage), (UiPreferences{std::nullopt, "d1", "f"}));
}

TEST(UiPreferencesTest, FailedWritesAnswerNo) {
  platform::MemoryStorage storage;
  // Each update has to pass the storage's failure on to its caller, and a null storage counts as a
  // failed write too.
  storage.failWrites = true;
  EXPECT_FALSE(setCatalogServer(&storage, "http://h"));
  EXPECT_FALSE(selectDeck(&storage, "d", "f"));
  EXPECT_FALSE(clearDeckSelection(&storage));
  EXPECT_FALSE(selectDeck(nullptr, "d", "f"));
  EXPECT_TRUE(storage.entries.empty());
}

TEST(UiPreferencesTest, CatalogueServerFallsBackToTheDefault) {
  platform::MemoryStorage storage;
  // Loading drops this unusable address, so catalogServer sees no stored server and takes the
  // default.
  storage.entries[key()] = R"({"schemaVersion":1,"catalogServerUrl":"mailto:x"})";
  EXPECT_EQ(catalogServer(loadUiPreferences(&storage), "https://rooms.example"), "https://rooms.example");
  EXPECT_EQ(catalogServer({"http://h", std::nullopt, std::nullopt}, "https://rooms.example"), "http://h");
}

TEST(UiPreferencesTest, RestoresTheSelectedDeckOnlyWhenAllFingerprintsAgree) {
  cards::Deck deck;
  deck.zone(cards::DeckZone::MainDeck)["a"] = 3;
  cards::Deck edited = deck;
  edited.zone(cards::DeckZone::MainDeck)["a"] = 2;
  cards::DeckLibrary library;
  library.decks.push_back({"d1", "Aggro", "t", deck});
  cards::DeckLibrary editedLibrary;
  editedLibrary.decks.push_back({"d1", "Aggro", "t", edited});
  // This is the fingerprint of a deck with three copies of a in the main deck, so the edited deck
  // with two copies cannot match it.
  const UiPreferences stored{std::nullopt, "d1", "mainDeck:a=3"};

  // Three things must agree: the stored fingerprint, the library's deck with the stored id, and
  // the deck in hand. Each call below breaks one link: the deck in hand is edited, the library's
  // copy is edited, the library lacks d1, or nothing is selected.
  EXPECT_EQ(restoreSelectedDeck(stored, library, deck), "d1");
  EXPECT_FALSE(restoreSelectedDeck(stored, library, edited));
  EXPECT_FALSE(restoreSelectedDeck(stored, editedLibrary, deck));
  EXPECT_FALSE(restoreSelectedDeck(stored, cards::DeckLibrary{}, deck));
  EXPECT_FALSE(restoreSelectedDeck(UiPreferences{}, library, deck));
}

}  // namespace
}  // namespace lumenfall::cards
