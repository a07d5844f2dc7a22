// What the deck pages do with the library: save the working deck under a name, update or delete the
// selected deck, load a library deck into the working deck, or choose no deck. The application
// controller owns the panel state and calls these; every storage they touch is passed in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "client/cards/deck.h"
#include "client/cards/deck_library.h"
#include "client/platform/random_source.h"
#include "client/platform/storage.h"
#include "client/platform/timers.h"

namespace lumenfall::cards {

struct UiPreferences;

inline constexpr std::string_view kUnnamedDraftName = "当前草稿";
inline constexpr std::string_view kLibraryDeckGone = "该卡组已不存在，请重新选择。";

// The library as the deck pages show it.
struct DeckLibraryPanel {
  DeckLibrary library;
  std::optional<std::string> selectedDeckId;
  std::string nameField{kUnnamedDraftName};
  std::optional<std::string> notice;
};

struct DeckLibraryServices {
  platform::Storage* libraryStorage = nullptr;  // none: the library lives in memory only
  platform::Storage* preferencesStorage = nullptr;
  platform::Timers& clock;
  platform::RandomSource& random;
};

// The panel at start: the stored selection is restored only when it still names the same deck.
DeckLibraryPanel restoreDeckLibraryPanel(DeckLibrary library, const UiPreferences& preferences,
                                         const Deck& restoredWorkingDeck);

void saveAsNamed(DeckLibraryPanel& panel, const Deck& workingDeck, DeckLibraryServices& services);
// Does nothing without a selection.
void updateSelected(DeckLibraryPanel& panel, const Deck& workingDeck, DeckLibraryServices& services);
// Does nothing without a selection.
void deleteSelected(DeckLibraryPanel& panel, DeckLibraryServices& services);
// The deck to put into the working deck, or none (with a notice) when the library no longer holds it.
std::optional<Deck> loadIntoWorkingDeck(DeckLibraryPanel& panel, std::string_view deckId,
                                        DeckLibraryServices& services);
// The working deck stays as it is; only the selection goes.
void chooseNoDeck(DeckLibraryPanel& panel, DeckLibraryServices& services);

}  // namespace lumenfall::cards
