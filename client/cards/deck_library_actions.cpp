/*
 * Carries out the deck pages' library commands on a panel owned by the caller. A command that
 * changes the library replaces panel.library first, then stores it, then adjusts the selection or
 * the name field. A failed write undoes nothing: the change stays in memory and the notice tells
 * the player.
 */
#include "client/cards/deck_library_actions.h"

#include "client/cards/ui_preferences.h"

namespace lumenfall::cards {
namespace {

// Stores the library and shows the failure, if any, in place of `successNotice`.
void storeLibrary(DeckLibraryPanel& panel, DeckLibraryServices& services, std::optional<std::string> successNotice) {
  // The panel must already hold the new library. The notice is replaced even when there is neither
  // a failure nor a success text, which clears an old one.
  auto failure = saveDeckLibrary(services.libraryStorage, panel.library);
  panel.notice = failure ? std::move(failure) : std::move(successNotice);
}

}  // namespace

DeckLibraryPanel restoreDeckLibraryPanel(DeckLibrary library, const UiPreferences& preferences,
                                         const Deck& restoredWorkingDeck) {
  DeckLibraryPanel panel;
  panel.library = std::move(library);
  // Reads panel.library because the parameter has been moved from. Without a selection the name
  // field keeps its default.
  panel.selectedDeckId = restoreSelectedDeck(preferences, panel.library, restoredWorkingDeck);
  if (const DeckLibraryEntry* entry = findDeck(panel.library, panel.selectedDeckId)) panel.nameField = entry->name;
  return panel;
}

void saveAsNamed(DeckLibraryPanel& panel, const Deck& workingDeck, DeckLibraryServices& services) {
  const double now = services.clock.now();
  LibraryEdit edit = createDeck(panel.library, {panel.nameField, workingDeck}, newDeckId(services.random, now), now);
  if (!edit.change) {
    panel.notice = edit.refusal;
    return;
  }
  // This entry is a copy held beside the changed library, so moving the library out on the next
  // line leaves the reference valid.
  const DeckLibraryEntry& entry = edit.change->entry;
  panel.library = std::move(edit.change->library);
  storeLibrary(panel, services, "已保存卡组「" + entry.name + "」。");
  panel.selectedDeckId = entry.id;
  panel.nameField = entry.name;
  // The fingerprint comes from the stored deck, where unsafe quantities were dropped, rather than
  // from the working deck.
  selectDeck(services.preferencesStorage, entry.id, deckFingerprint(entry.deck));
}

void updateSelected(DeckLibraryPanel& panel, const Deck& workingDeck, DeckLibraryServices& services) {
  if (!panel.selectedDeckId) return;
  LibraryEdit edit =
      updateDeck(panel.library, *panel.selectedDeckId, {panel.nameField, workingDeck}, services.clock.now());
  if (!edit.change) {
    panel.notice = edit.refusal;
    return;
  }
  const DeckLibraryEntry& entry = edit.change->entry;
  panel.library = std::move(edit.change->library);
  storeLibrary(panel, services, "已更新卡组「" + entry.name + "」。");
  panel.nameField = entry.name;
}

void deleteSelected(DeckLibraryPanel& panel, DeckLibraryServices& services) {
  if (!panel.selectedDeckId) return;
  std::optional<std::string> notice;
  // The notice is built before the deletion because replacing the library invalidates this
  // pointer.
  if (const DeckLibraryEntry* entry = findDeck(panel.library, panel.selectedDeckId)) {
    notice = "已删除卡组「" + entry->name + "」。";
  }
  panel.library = deleteDeck(panel.library, *panel.selectedDeckId);
  storeLibrary(panel, services, std::move(notice));
  panel.selectedDeckId.reset();
  clearDeckSelection(services.preferencesStorage);
}

std::optional<Deck> loadIntoWorkingDeck(DeckLibraryPanel& panel, std::string_view deckId,
                                        DeckLibraryServices& services) {
  const DeckLibraryEntry* entry = findDeck(panel.library, std::string(deckId));
  if (!entry) {
    panel.notice = std::string(kLibraryDeckGone);
    return std::nullopt;
  }
  Deck deck = entry->deck;
  panel.selectedDeckId = entry->id;
  panel.nameField = entry->name;
  // The library is unchanged here; the call clears the old notice, or shows why the write failed.
  storeLibrary(panel, services, std::nullopt);
  selectDeck(services.preferencesStorage, entry->id, deckFingerprint(deck));
  return deck;
}

// The name field and the notice also stay as they are.
void chooseNoDeck(DeckLibraryPanel& panel, DeckLibraryServices& services) {
  panel.selectedDeckId.reset();
  clearDeckSelection(services.preferencesStorage);
}

}  // namespace lumenfall::cards
