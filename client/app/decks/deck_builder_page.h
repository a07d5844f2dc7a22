// The deck builder page: what the page remembers (server field, active zone, search, import and
// export panel, card art) and the operations its controls call. The working deck, the catalogue and
// validation stay in the deck service, the library in the controller's library panel.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/app/decks/card_art_view.h"
#include "client/cards/card_search.h"
#include "client/cards/deck_import_export.h"
#include "client/cards/deck_library_actions.h"
#include "client/cards/deck_service.h"
#include "client/cards/ui_preferences.h"
#include "client/platform/host_bridge.h"
#include "client/platform/random_source.h"
#include "client/platform/storage.h"
#include "client/platform/timers.h"

namespace lumenfall::app {

// Whether the room the player is in lets the deck change now.
struct DeckChangeGate {
  std::optional<std::string> forbiddenReason;  // the room's reason when it forbids changing decks
  bool readyInRoom = false;
};

// What the page reaches outside itself: the library and preferences storage, the clock, ids, and the
// host bridge (null outside the desktop host) for image addresses.
struct DeckBuilderServices {
  platform::Storage& storage;
  platform::Timers& timers;
  platform::RandomSource& random;
  platform::HostBridge* hostBridge = nullptr;
};

// The printings the search shows for the active zone, with the limits that decide the buttons.
struct DeckSearchView {
  const std::vector<cards::BuilderCard>* cards = nullptr;
  // The groups the query keeps, in display order.
  std::vector<const cards::CardGroupIndex::Entry*> matches;
  // The first of them with their counts, limits and art, as many as are shown (`visibleGroupCount()`, or
  // all matches when fewer): only a window of groups is ever shown, so only a window is built.
  std::vector<cards::CardGroup> groups;
  std::int64_t selected = 0;
};

class DeckBuilderPage {
 public:
  static constexpr std::size_t kGroupsPerPage = 60;
  // How long after new builder cards their search texts are made: longer than a frame, so that the first
  // listing is drawn before that work (about 12 ms for 5,000 printings in a browser).
  static constexpr double kSearchTextsDelayMs = 50;

  DeckBuilderPage(DeckBuilderServices services, cards::DeckService& deckService, cards::DeckLibraryPanel& library,
                  cards::UiPreferences& preferences, std::string defaultServer, std::function<void()> onChange);
  ~DeckBuilderPage();
  DeckBuilderPage(const DeckBuilderPage&) = delete;
  DeckBuilderPage& operator=(const DeckBuilderPage&) = delete;

  void setDeckChangeGate(std::function<DeckChangeGate()> gate) { gate_ = std::move(gate); }
  DeckChangeGate deckChangeGate() const { return gate_ ? gate_() : DeckChangeGate{}; }

  const cards::DeckService& deckService() const { return deckService_; }
  const cards::DeckLibraryPanel& library() const { return library_; }

  // Catalogue server form and validation.
  const std::string& serverField() const { return serverField_; }
  void editServerField(std::string text);
  void submitServer();
  void retryCatalog();
  bool canValidate() const;
  void validate();

  // Library.
  void editDeckName(const std::string& name);
  void saveAsNamed();
  void updateSelected();
  void deleteSelected();
  void loadLibraryDeck(std::string_view deckId);

  // Zones and card search.
  cards::DeckZone activeZone() const { return activeZone_; }
  void selectZone(cards::DeckZone zone);
  const cards::DeckBuilderSearch& search() const { return search_; }
  void editQuery(std::string query);
  void toggleGroup(std::string_view canonicalCardId);
  std::size_t visibleGroupCount() const { return visibleGroups_; }
  void showMoreGroups();
  // Filtered and sorted once per change of what it reads (the cards, the deck, the query), however
  // often it is asked: the keystroke's handler and the render that follows share one search.
  const DeckSearchView& searchView();
  // Builds the search's cards and index in a task of their own soon, so that opening the deck pages
  // after a new catalogue arrived does not wait for them (for 5,000 printings, most of that wait).
  void prepareSoon();
  void addCard(std::string_view cardId);
  void removeCard(std::string_view cardId);

  // Import and export.
  bool importExportDisabled() const;
  const std::string& importText() const { return importText_; }
  const std::string& exportText() const { return exportText_; }
  const std::optional<cards::ImportResult>& lastImport() const { return lastImport_; }
  void editImportText(std::string text);
  void importDeck();
  void exportDeck();

  // Card art.
  const CardArtState& art() const { return art_; }
  const CardArtActions& artActions() const { return artActions_; }

  // Moves on whenever the builder cards are replaced (another catalogue, zone or image server).
  std::uint64_t builderGeneration() const { return builderGeneration_; }

 private:
  const std::vector<cards::BuilderCard>& builderCardsOfActiveZone();
  void makeSearchTexts();
  cards::CardLimits limitsOfActiveZone() const;
  bool acceptImportedDeck(const cards::Deck& deck, const std::string& name);
  cards::DeckLibraryServices libraryServices();
  void changed();

  DeckBuilderServices services_;
  cards::DeckService& deckService_;
  cards::DeckLibraryPanel& library_;
  cards::UiPreferences& preferences_;
  std::string defaultServer_;
  std::function<void()> onChange_;
  std::function<DeckChangeGate()> gate_;

  std::string serverField_;
  cards::DeckZone activeZone_ = cards::DeckZone::MainDeck;
  cards::DeckBuilderSearch search_;
  std::size_t visibleGroups_ = kGroupsPerPage;

  std::string importText_;
  std::string exportName_{cards::kDefaultImportName};
  std::optional<cards::ImportResult> lastImport_;
  std::string exportText_;

  CardArtState art_;
  CardArtActions artActions_;

  // The builder cards are rebuilt only when the catalogue, the zone or the image server changes, so
  // typing a query only filters.
  struct BuilderCache {
    const cards::CardCatalog* catalog = nullptr;
    cards::DeckZone zone = cards::DeckZone::MainDeck;
    std::string server;
    std::vector<cards::BuilderCard> cards;
    cards::CardGroupIndex groups;  // of `cards`
    bool searchTextsMade = false;
  };
  BuilderCache cache_;
  std::uint64_t builderGeneration_ = 0;  // moves on whenever the builder cards are replaced
  struct SearchCache {
    std::uint64_t cardsGeneration = 0;
    cards::Deck deck;
    std::string query;
    cards::CardLimits limits;  // of the active zone with this deck
    DeckSearchView view;
  };
  std::optional<SearchCache> searchCache_;
  std::optional<platform::TimerId> prepareTimer_;
  std::optional<platform::TimerId> searchTextsTimer_;
  cards::CatalogPtr cachedCatalog_;  // keeps the cached cards' catalogue alive
};

}  // namespace lumenfall::app
