// The deck library: its stored record, the name rule, and create, update and delete.
#include <gtest/gtest.h>

#include "client/cards/deck_library.h"
#include "client/core/iso_time.h"
#include "client/platform/fake/memory_storage.h"
#include "client/platform/fake/seeded_random.h"

namespace lumenfall::cards {
namespace {

// Counted in milliseconds, so kNow + 1500 below reads as 08:30:01.500Z.
constexpr double kNow = 1'714'552'200'000;  // 2024-05-01T08:30:00.000Z

Deck mainDeckOf(std::string id, std::int64_t quantity) {
  Deck deck;
  deck.zone(DeckZone::MainDeck)[std::move(id)] = quantity;
  return deck;
}

// Takes the entries as raw JSON text, so a test can put in ones that no DeckLibraryEntry could
// hold.
std::string storedLibrary(const std::string& decks) {
  return R"({"schemaVersion":1,"decks":[)" + decks + "]}";
}

// Of the eight stored entries three survive. The second "d1" goes because the first holder of an
// id wins; an empty id, an empty name, a numeric updatedAt and a bare string are dropped too. One
// bad entry never costs the others.
TEST(DeckLibraryTest, LoadingKeepsValidEntriesOnly) {
  const std::string name50(50, 'n');
  platform::MemoryStorage storage;
  storage.entries[std::string(kDeckLibraryKey)] = storedLibrary(
      R"({"id":"d1","name":"  Aggro  ","updatedAt":"t1","deck":{"mainDeck":{"a":3,"b":0,"c":1.5,"":2,"d":"4"},"runes":[]}},)"
      R"({"id":"d1","name":"Second with same id","updatedAt":"t2","deck":{}},)"
      R"({"id":"d2","name":"","updatedAt":"t"},)"
      R"({"id":"","name":"x","updatedAt":"t"},)"
      R"({"id":"d3","name":"x","updatedAt":5},)"
      R"({"id":"d4","name":")" +
      name50 +
      R"(","updatedAt":"t"},)"
      R"({"id":"d5","name":"   ","updatedAt":"t","deck":"not a deck"},)"
      R"("not an entry")");
  const DeckLibrary library = loadDeckLibrary(&storage);
  ASSERT_EQ(library.decks.size(), 3u);
  EXPECT_EQ(library.decks[0].id, "d1");
  EXPECT_EQ(library.decks[0].name, "Aggro");
  EXPECT_EQ(library.decks[0].updatedAt, "t1");
  // Inside a deck the filter works card by card: the zero, the fraction, the empty id and the text
  // quantity go, "a" stays, and the array in place of the runes object gives an empty zone.
  EXPECT_EQ(library.decks[0].deck, mainDeckOf("a", 3));
  EXPECT_EQ(library.decks[1].id, "d4");
  EXPECT_EQ(library.decks[1].name, std::string(40, 'n'));
  // "d4" has no deck field at all and still loads, with an empty deck and its 50-letter name cut
  // to 40.
  EXPECT_EQ(library.decks[1].deck, Deck{});
  // A name of spaces is kept as stored, although cleanDeckName would refuse it for a new deck.
  // Loading drops just the empty name.
  EXPECT_EQ(library.decks[2].name, "   ");
}

// The version must be the number 1, not the text "1", and decks must be an array. Anything else
// reads as an empty library instead of an error.
TEST(DeckLibraryTest, CorruptOrForeignRecordsGiveAnEmptyLibrary) {
  const std::optional<std::string> cases[] = {
      std::nullopt,
      "",
      "{",
      "[]",
      R"({"schemaVersion":2,"decks":[]})",
      R"({"schemaVersion":1,"decks":{}})",
      R"({"schemaVersion":"1","decks":[]})",
  };
  for (const auto& stored : cases) {
    // New storage for each row, so the row without a record really finds none.
    platform::MemoryStorage storage;
    if (stored) storage.entries[std::string(kDeckLibraryKey)] = *stored;
    EXPECT_TRUE(loadDeckLibrary(&storage).decks.empty()) << stored.value_or("(nothing)");
  }
  platform::MemoryStorage unreadable;
  unreadable.failReads = true;
  EXPECT_TRUE(loadDeckLibrary(&unreadable).decks.empty());
  EXPECT_TRUE(loadDeckLibrary(nullptr).decks.empty());
}

// saveDeckLibrary returns nullopt on success and otherwise the notice to show, so a returned value
// means failure.
TEST(DeckLibraryTest, SavingWritesTheWholeLibraryOrSaysWhyNot) {
  DeckLibrary library;
  library.decks.push_back({"d1", "Aggro", "t", mainDeckOf("a", 2)});
  platform::MemoryStorage storage;
  EXPECT_EQ(saveDeckLibrary(&storage, library), std::nullopt);
  // Compared as text, so field order counts, and empty zones must be written as {}.
  EXPECT_EQ(storage.entries.at(std::string(kDeckLibraryKey)),
            R"({"schemaVersion":1,"decks":[{"id":"d1","name":"Aggro","updatedAt":"t","deck":{"mainDeck":{"a":2},)"
            R"("runes":{},"legend":{},"champion":{},"battlefields":{},"sideboard":{}}}]})");
  EXPECT_EQ(loadDeckLibrary(&storage), library);

  storage.failWrites = true;
  EXPECT_EQ(saveDeckLibrary(&storage, library), "本地存储写入失败（可能空间不足），卡组库仅保留在本次运行中。");
  EXPECT_EQ(saveDeckLibrary(nullptr, library), "当前环境无法使用本地存储，卡组库仅保留在本次运行中。");
}

// Lengths are in UTF-16 units, not bytes or characters. With 38 letters the emoji fills units 39
// and 40 and fits; with 39 it would be split, so it is left out whole.
TEST(DeckLibraryTest, NameRuleTrimsAndCutsTo40Units) {
  // The ideographic space U+3000 is trimmed like an ordinary one. In the last row the cut at 40
  // leaves 38 letters and two spaces, which a trim after the cut removes.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"  Aggro ", "Aggro"},
      {"   ", std::nullopt},
      {"", std::nullopt},
      {"\u3000卡组\u3000", "卡组"},
      {std::string(45, 'x'), std::string(40, 'x')},
      // 39 units, then an emoji of two units that would straddle the limit.
      {std::string(39, 'x') + "😀", std::string(39, 'x')},
      {std::string(38, 'x') + "😀y", std::string(38, 'x') + "😀"},
      // A cut inside a run of spaces leaves no blank at the end.
      {std::string(38, 'x') + "   tail", std::string(38, 'x')},
  };
  for (const auto& [typed, expected] : cases) EXPECT_EQ(cleanDeckName(typed), expected) << typed;
}

TEST(DeckLibraryTest, CreateUpdateAndDeleteLeaveTheInputUnchanged) {
  const DeckLibrary empty;
  Deck deck = mainDeckOf("a", 3);
  // An invalid quantity, which must be gone from the created entry: its deck is compared with one
  // that holds just "a".
  deck.zone(DeckZone::Runes)["r"] = -4;

  const LibraryEdit refused = createDeck(empty, {"  ", deck}, "id-1", kNow);
  // A LibraryEdit carries either a change or a refusal text, so callers test change before using
  // it.
  EXPECT_FALSE(refused.change);
  EXPECT_EQ(refused.refusal, "请输入卡组名称。");

  const LibraryEdit created = createDeck(empty, {" First ", deck}, "id-1", kNow);
  ASSERT_TRUE(created.change);
  // The edit returns a new library in change and leaves its argument alone, so a caller must take
  // over the returned one.
  EXPECT_TRUE(empty.decks.empty());
  const DeckLibraryEntry& entry = created.change->entry;
  EXPECT_EQ(entry.id, "id-1");
  EXPECT_EQ(entry.name, "First");
  EXPECT_EQ(entry.updatedAt, "2024-05-01T08:30:00.000Z");
  EXPECT_EQ(entry.deck, mainDeckOf("a", 3));

  const DeckLibrary two = createDeck(created.change->library, {"Second", Deck{}}, "id-2", kNow).change->library;
  ASSERT_EQ(two.decks.size(), 2u);
  EXPECT_EQ(two.decks[1].id, "id-2");

  // The entry keeps its id and its place at index 0; its name, deck and time are replaced.
  const LibraryEdit updated = updateDeck(two, "id-1", {"Renamed", mainDeckOf("b", 1)}, kNow + 1500);
  ASSERT_TRUE(updated.change);
  EXPECT_EQ(updated.change->library.decks[0].name, "Renamed");
  EXPECT_EQ(updated.change->library.decks[0].updatedAt, "2024-05-01T08:30:01.500Z");
  EXPECT_EQ(updated.change->library.decks[1].id, "id-2");
  EXPECT_EQ(two.decks[0].name, "First");

  EXPECT_EQ(updateDeck(two, "missing", {"x", Deck{}}, kNow).refusal, "所选卡组已不存在，请重新选择。");
  EXPECT_EQ(updateDeck(two, "id-1", {" ", Deck{}}, kNow).refusal, "请输入卡组名称。");

  const DeckLibrary one = deleteDeck(two, "id-1");
  ASSERT_EQ(one.decks.size(), 1u);
  EXPECT_EQ(one.decks[0].id, "id-2");
  // Deleting an unknown id is not an error and gives an equal library.
  EXPECT_EQ(deleteDeck(one, "missing"), one);
  // The result points into the library passed in, so it must not be used after that library is
  // changed or destroyed.
  EXPECT_EQ(findDeck(two, std::string("id-2")), &two.decks[1]);
  EXPECT_EQ(findDeck(two, std::nullopt), nullptr);
}

TEST(DeckLibraryTest, NewIdsAndTimes) {
  platform::SeededRandom random;
  EXPECT_EQ(newDeckId(random, kNow), "00000000-0000-4000-8000-000000000001");

  // An empty UUID stands for a platform that has none and sends newDeckId to its fallback.
  struct NoUuid : platform::RandomSource {
    std::string randomUuid() override { return ""; }
    double random() override { return 0.5; }
  } noUuid;
  // The fallback joins the time and the random number, both in base 36. 36·36 + 35 = 1331 is
  // "10z", and 0.5 is 18/36, whose digit is "i".
  EXPECT_EQ(newDeckId(noUuid, 36.0 * 36 + 35), "deck-10z-i");

  EXPECT_EQ(core::isoTime(0), "1970-01-01T00:00:00.000Z");
  // 2000 is a leap year because it divides by 400, so a rule that skips all century years would
  // fail here. The next value is the last millisecond of its year, which any rounding would push
  // into 2100.
  EXPECT_EQ(core::isoTime(951'782'400'000), "2000-02-29T00:00:00.000Z");
  EXPECT_EQ(core::isoTime(4'102'444'799'999), "2099-12-31T23:59:59.999Z");
}

}  // namespace
}  // namespace lumenfall::cards
