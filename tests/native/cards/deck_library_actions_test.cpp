// The deck pages' library actions: notices, selection, the name field, and what is stored where,
// also when storage fails.
#include <gtest/gtest.h>

#include "client/cards/deck_library_actions.h"
#include "client/cards/ui_preferences.h"
#include "client/platform/fake/manual_timers.h"
#include "client/platform/fake/memory_storage.h"
#include "client/platform/fake/seeded_random.h"

namespace lumenfall::cards {
namespace {

// The other zones stay empty, so the fingerprint is a single part: ("a", 3) gives "mainDeck:a=3".
Deck mainDeckOf(std::string id, std::int64_t quantity) {
  Deck deck;
  deck.zone(DeckZone::MainDeck)[std::move(id)] = quantity;
  return deck;
}

// GoogleTest builds a new fixture for each test, so the write count, the clock and the sequence of
// generated ids start afresh.
struct DeckLibraryActionsTest : ::testing::Test {
  platform::MemoryStorage storage;
  platform::ManualTimers clock;
  platform::SeededRandom random;
  // Both storage pointers name the same MemoryStorage, so library and preferences land in one
  // store and failWrites hits both.
  DeckLibraryServices services{&storage, &storage, clock, random};
  DeckLibraryPanel panel;

  // Reads from storage at each call, so checks through it see what was really written and not what
  // the panel holds in memory.
  cards::UiPreferences preferences() { return cards::loadUiPreferences(&storage); }
  DeckLibrary storedLibrary() { return loadDeckLibrary(&storage); }
};

TEST_F(DeckLibraryActionsTest, SaveAsNamedSelectsAndRemembersTheNewDeck) {
  panel.nameField = "  Aggro  ";
  const Deck working = mainDeckOf("a", 3);
  saveAsNamed(panel, working, services);
  ASSERT_EQ(panel.library.decks.size(), 1u);
  const auto& entry = panel.library.decks[0];
  // This is the first id a fresh SeededRandom gives; an extra draw before the save would change
  // it.
  EXPECT_EQ(entry.id, "00000000-0000-4000-8000-000000000001");
  EXPECT_EQ(panel.notice, "已保存卡组「Aggro」。");
  EXPECT_EQ(panel.selectedDeckId, entry.id);
  // The trimmed name is written back to the field, so the panel shows what was stored.
  EXPECT_EQ(panel.nameField, "Aggro");
  EXPECT_EQ(storedLibrary(), panel.library);
  EXPECT_EQ(preferences().selectedDeckId, entry.id);
  // The fingerprint is stored beside the id so that a later restore can tell whether the working
  // deck is still the one that was saved.
  EXPECT_EQ(preferences().selectedDeckFingerprint, "mainDeck:a=3");
}

TEST_F(DeckLibraryActionsTest, SaveAsNamedRefusesABlankName) {
  panel.nameField = "   ";
  saveAsNamed(panel, mainDeckOf("a", 3), services);
  EXPECT_EQ(panel.notice, "请输入卡组名称。");
  EXPECT_TRUE(panel.library.decks.empty());
  // A refusal must come before any write, to the preferences as well as the library.
  EXPECT_EQ(storage.writeCount, 0);
}

// A failed write does not undo the edit: the new deck stays in the panel and becomes the
// selection, and the storage notice takes the place of the success text.
TEST_F(DeckLibraryActionsTest, FailedWritesKeepTheLibraryInMemoryAndSaySo) {
  storage.failWrites = true;
  panel.nameField = "Aggro";
  saveAsNamed(panel, mainDeckOf("a", 3), services);
  EXPECT_EQ(panel.library.decks.size(), 1u);
  EXPECT_EQ(panel.notice, "本地存储写入失败（可能空间不足），卡组库仅保留在本次运行中。");
  EXPECT_TRUE(panel.selectedDeckId);

  // Null storage gives a different notice from a failing write. The panel is kept from the first
  // save, so it now holds two decks though neither was stored.
  DeckLibraryServices noStorage{nullptr, nullptr, clock, random};
  panel.nameField = "Second";
  saveAsNamed(panel, Deck{}, noStorage);
  EXPECT_EQ(panel.library.decks.size(), 2u);
  EXPECT_EQ(panel.notice, "当前环境无法使用本地存储，卡组库仅保留在本次运行中。");
}

TEST_F(DeckLibraryActionsTest, UpdateSelectedRewritesTheEntryInPlace) {
  updateSelected(panel, mainDeckOf("a", 1), services);
  EXPECT_FALSE(panel.notice) << "nothing selected, nothing done";

  panel.nameField = "Aggro";
  saveAsNamed(panel, mainDeckOf("a", 3), services);
  // Copied out of the panel, so the later check compares with the id from before the update.
  const std::string id = *panel.selectedDeckId;
  clock.advance(60'000);
  panel.nameField = " Aggro v2 ";
  updateSelected(panel, mainDeckOf("b", 2), services);
  EXPECT_EQ(panel.notice, "已更新卡组「Aggro v2」。");
  EXPECT_EQ(panel.nameField, "Aggro v2");
  ASSERT_EQ(panel.library.decks.size(), 1u);
  EXPECT_EQ(panel.library.decks[0].id, id);
  EXPECT_EQ(panel.library.decks[0].deck, mainDeckOf("b", 2));
  EXPECT_EQ(storedLibrary(), panel.library);

  // The two refusals are set up one at a time: first a blank name with a valid selection, then a
  // valid name with an id the library lacks. The checks therefore do not depend on which problem
  // is looked for first.
  panel.nameField = "";
  updateSelected(panel, Deck{}, services);
  EXPECT_EQ(panel.notice, "请输入卡组名称。");
  panel.selectedDeckId = "removed-elsewhere";
  panel.nameField = "x";
  updateSelected(panel, Deck{}, services);
  EXPECT_EQ(panel.notice, "所选卡组已不存在，请重新选择。");
}

// The selection lives in the panel and in the stored preferences. Clearing just one would leave
// the next start pointing at a deck that no longer exists.
TEST_F(DeckLibraryActionsTest, DeleteSelectedClearsTheSelectionEverywhere) {
  panel.nameField = "Aggro";
  saveAsNamed(panel, mainDeckOf("a", 3), services);
  deleteSelected(panel, services);
  EXPECT_EQ(panel.notice, "已删除卡组「Aggro」。");
  EXPECT_TRUE(panel.library.decks.empty());
  EXPECT_FALSE(panel.selectedDeckId);
  EXPECT_FALSE(preferences().selectedDeckId);
  EXPECT_TRUE(storedLibrary().decks.empty());

  // Already removed elsewhere: the selection goes without a notice.
  panel.selectedDeckId = "gone";
  // Set beforehand so that the check proves the old notice is cleared, not merely that none was
  // added.
  panel.notice = "old";
  deleteSelected(panel, services);
  EXPECT_FALSE(panel.notice);
  EXPECT_FALSE(panel.selectedDeckId);
}

TEST_F(DeckLibraryActionsTest, LoadIntoWorkingDeckAndChooseNoDeck) {
  panel.nameField = "Aggro";
  saveAsNamed(panel, mainDeckOf("a", 3), services);
  // chooseNoDeck resets selectedDeckId, so the id has to be copied first.
  const std::string id = *panel.selectedDeckId;
  chooseNoDeck(panel, services);
  EXPECT_FALSE(panel.selectedDeckId);
  EXPECT_FALSE(preferences().selectedDeckId);

  // Loading replaces whatever was being typed with the name of the loaded deck.
  panel.nameField = "typing";
  const auto deck = loadIntoWorkingDeck(panel, id, services);
  EXPECT_EQ(deck, mainDeckOf("a", 3));
  EXPECT_EQ(panel.selectedDeckId, id);
  EXPECT_EQ(panel.nameField, "Aggro");
  EXPECT_FALSE(panel.notice);
  EXPECT_EQ(preferences().selectedDeckId, id);
  EXPECT_EQ(preferences().selectedDeckFingerprint, "mainDeck:a=3");

  // A failed load returns an empty optional and leaves the selection on the deck loaded before;
  // just the notice changes.
  EXPECT_FALSE(loadIntoWorkingDeck(panel, "missing", services));
  EXPECT_EQ(panel.notice, "该卡组已不存在，请重新选择。");
  EXPECT_EQ(panel.selectedDeckId, id);
}

// The stored fingerprint, the library entry and the working deck all say a=3 in the first call, so
// the selection comes back.
TEST_F(DeckLibraryActionsTest, RestoreSelectsOnlyWhenBothFingerprintsStillMatch) {
  DeckLibrary library;
  library.decks.push_back({"d1", "Aggro", "t", mainDeckOf("a", 3)});
  const cards::UiPreferences stored{std::nullopt, "d1", "mainDeck:a=3"};

  const DeckLibraryPanel restored = restoreDeckLibraryPanel(library, stored, mainDeckOf("a", 3));
  EXPECT_EQ(restored.selectedDeckId, "d1");
  EXPECT_EQ(restored.nameField, "Aggro");

  // The entry "d1" still exists and matches the stored fingerprint, but the working deck has 2
  // copies instead of 3. It is treated as an unsaved draft: nothing is selected and the name field
  // gets the draft name.
  const DeckLibraryPanel edited = restoreDeckLibraryPanel(library, stored, mainDeckOf("a", 2));
  EXPECT_FALSE(edited.selectedDeckId);
  EXPECT_EQ(edited.nameField, "当前草稿");
}

}  // namespace
}  // namespace lumenfall::cards
