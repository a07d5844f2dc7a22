/*
 * Carries out what the deck builder's controls ask for and prepares the card list they show.
 * Operations change the deck service, the shared library panel or the page's own fields, then call
 * changed() so that the owner can render again. The list comes from two caches:
 * builderCardsOfActiveZone() keeps the cards for one catalogue, zone and server and raises
 * builderGeneration_ when it replaces them, and searchView() keeps the matches for one generation,
 * deck and query. Some of the work is put off with timers, which the destructor must cancel.
 */
#include "client/app/decks/deck_builder_page.h"

#include "client/cards/card_image_address.h"
#include "client/cards/deck_library.h"
#include "client/cards/server_base_url.h"

namespace lumenfall::app {

DeckBuilderPage::DeckBuilderPage(DeckBuilderServices services, cards::DeckService& deckService,
                                 cards::DeckLibraryPanel& library, cards::UiPreferences& preferences,
                                 std::string defaultServer, std::function<void()> onChange)
    : services_(services),
      deckService_(deckService),
      library_(library),
      preferences_(preferences),
      defaultServer_(std::move(defaultServer)),
      onChange_(std::move(onChange)),
      serverField_(deckService.options().serverAddress) {
  // These callbacks capture this, which stays valid because the page can be neither copied nor
  // moved.
  artActions_.imageFailed = [this](const std::string& address) {
    art_.failedAddresses.insert(address);
    changed();
  };
  artActions_.openPreview = [this](const std::string& key) {
    art_.openPreview = key;
    // A focus request left from an earlier closing is dropped, so that only the dialog asks for
    // the focus.
    art_.focusedPreview.reset();
    changed();
  };
  artActions_.closePreview = [this] {
    // The key has to be copied before the reset, or the button to return the focus to would be
    // lost.
    art_.focusedPreview = art_.openPreview;
    art_.openPreview.reset();
    changed();
  };
}

DeckBuilderPage::~DeckBuilderPage() {
  // Both callbacks use this, so a timer left running would fire on a destroyed page.
  if (prepareTimer_) services_.timers.clearTimeout(*prepareTimer_);
  if (searchTextsTimer_) services_.timers.clearTimeout(*searchTextsTimer_);
}

void DeckBuilderPage::changed() {
  if (onChange_) onChange_();
}

void DeckBuilderPage::editServerField(std::string text) {
  serverField_ = std::move(text);
  changed();
}

// Serves as both "apply" and "retry". An address that cannot be normalized leaves the stored one,
// the options and the typed text as they were, but the catalogue is still requested again.
void DeckBuilderPage::submitServer() {
  cards::DeckServiceOptions options = deckService_.options();
  if (auto normalized = cards::normalizeServerBaseUrl(serverField_, defaultServer_)) {
    cards::setCatalogServer(&services_.storage, *normalized, defaultServer_);
    preferences_.catalogServerUrl = *normalized;
    options.serverAddress = *normalized;
    // Moved last, since the lines above still read the normalized address.
    serverField_ = std::move(*normalized);
  }
  // Makes the options differ from the previous ones even when the address is the same.
  ++options.retryToken;
  deckService_.setOptions(std::move(options));
  deckService_.retryCatalog();
  changed();
}

void DeckBuilderPage::retryCatalog() {
  deckService_.retryCatalog();
  changed();
}

bool DeckBuilderPage::canValidate() const {
  return deckService_.catalogStatus() == cards::CatalogStatus::Ready &&
         deckService_.validationStatus() != cards::ValidationStatus::Pending;
}

void DeckBuilderPage::validate() {
  if (!canValidate()) return;
  deckService_.validateDeck();
  changed();
}

cards::DeckLibraryServices DeckBuilderPage::libraryServices() {
  return {&services_.storage, &services_.storage, services_.timers, services_.random};
}

void DeckBuilderPage::editDeckName(const std::string& name) {
  // Cut in UTF-16 units, the same units in which a browser counts an input's maxlength.
  library_.nameField = cards::truncateUtf16(name, cards::kMaxDeckNameLength);
  changed();
}

void DeckBuilderPage::saveAsNamed() {
  auto services = libraryServices();
  cards::saveAsNamed(library_, deckService_.deck(), services);
  changed();
}

void DeckBuilderPage::updateSelected() {
  auto services = libraryServices();
  cards::updateSelected(library_, deckService_.deck(), services);
  changed();
}

void DeckBuilderPage::deleteSelected() {
  auto services = libraryServices();
  cards::deleteSelected(library_, services);
  changed();
}

void DeckBuilderPage::loadLibraryDeck(std::string_view deckId) {
  if (deckChangeGate().forbiddenReason) return;
  auto services = libraryServices();
  // The working deck is replaced only if the library yields one. The notification follows either
  // way, so that a message left in the panel becomes visible.
  if (auto deck = cards::loadIntoWorkingDeck(library_, deckId, services)) deckService_.setDeckFromSnapshot(*deck);
  changed();
}

void DeckBuilderPage::selectZone(cards::DeckZone zone) {
  if (zone == activeZone_) return;
  // The zone must change before searchView() runs, because the search reads it. The window goes
  // back to the first 60 groups, as the old length belonged to another list.
  activeZone_ = zone;
  visibleGroups_ = kGroupsPerPage;
  search_.showGroups(searchView().matches);
  changed();
}

void DeckBuilderPage::editQuery(std::string query) {
  search_.query = std::move(query);
  visibleGroups_ = kGroupsPerPage;
  search_.showGroups(searchView().matches);
  changed();
}

void DeckBuilderPage::toggleGroup(std::string_view canonicalCardId) {
  search_.toggle(canonicalCardId);
  changed();
}

void DeckBuilderPage::showMoreGroups() {
  // The matches stay valid: searchView() only builds the additional groups.
  visibleGroups_ += kGroupsPerPage;
  changed();
}

const std::vector<cards::BuilderCard>& DeckBuilderPage::builderCardsOfActiveZone() {
  const cards::CatalogPtr& catalog = deckService_.catalog();
  const std::string& server = deckService_.options().serverAddress;
  if (!catalog) {
    // Counts as a replacement only if there was something to drop, so repeated calls without a
    // catalogue do not invalidate the search cache each time.
    if (cachedCatalog_ || !cache_.cards.empty()) ++builderGeneration_;
    cache_ = {};
    cachedCatalog_.reset();
    return cache_.cards;
  }
  // Comparing raw pointers is enough because cachedCatalog_ keeps the old catalogue alive: a new
  // one cannot turn up at the same address.
  if (cache_.catalog != catalog.get() || cache_.zone != activeZone_ || cache_.server != server) {
    platform::HostBridge* bridge = services_.hostBridge;
    // The server address is read once for the whole catalogue, not once per printing.
    const auto base = cards::normalizeServerBaseUrl(server);
    cache_.cards = cards::builderCards(
        catalog->cards, activeZone_,
        [bridge, &base](const cards::CatalogCard& card) {
          return cards::cardImageAddress(bridge, card.id, cards::cardImageEndpointAt(base, card.id), card.imageUrl);
        },
        cards::SearchTexts::Later);
    cache_.searchTextsMade = false;
    // The search texts are made a moment later, once the list is on screen, or by the first search.
    if (!searchTextsTimer_) {
      searchTextsTimer_ = services_.timers.setTimeout(kSearchTextsDelayMs, [this] {
        searchTextsTimer_.reset();
        makeSearchTexts();
      });
    }
    cache_.groups = cards::indexCardGroups(cache_.cards);
    cache_.catalog = catalog.get();
    cache_.zone = activeZone_;
    cache_.server = server;
    cachedCatalog_ = catalog;
    // Tells searchView() that its matches, which point into the replaced groups, must not be used
    // any more.
    ++builderGeneration_;
  }
  return cache_.cards;
}

cards::CardLimits DeckBuilderPage::limitsOfActiveZone() const {
  const cards::CatalogPtr& catalog = deckService_.catalog();
  if (!catalog) return {};
  return cards::cardLimits(catalog->cards, deckService_.deck(), activeZone_);
}

void DeckBuilderPage::makeSearchTexts() {
  // Reached from the timer and from the first non-blank query; whichever comes second finds the
  // work done.
  if (cache_.searchTextsMade) return;
  cards::fillSearchTexts(cache_.cards);
  cache_.searchTextsMade = true;
}

void DeckBuilderPage::prepareSoon() {
  // Several requests before the timer fires share one task. The callback clears the id first, so a
  // later request can schedule again.
  if (prepareTimer_) return;
  prepareTimer_ = services_.timers.setTimeout(0, [this] {
    prepareTimer_.reset();
    searchView();
  });
}

const DeckSearchView& DeckBuilderPage::searchView() {
  const std::vector<cards::BuilderCard>& builderCards = builderCardsOfActiveZone();
  const cards::Deck& deck = deckService_.deck();
  // Decides whether the limits can be kept. Typing "ab" after "a" leaves cards and deck equal, so
  // only the matching is repeated; adding a card changes the deck, and limits and counts are
  // worked out anew. An empty cache gives false, which also keeps the next test from dereferencing
  // it.
  const bool sameCards =
      searchCache_ && searchCache_->cardsGeneration == builderGeneration_ && searchCache_->deck == deck;
  if (!sameCards || searchCache_->query != search_.query) {
    // A keystroke changes only the query: the limits, which read the whole catalogue, stay.
    SearchCache next{builderGeneration_,
                     deck,
                     search_.query,
                     sameCards ? std::move(searchCache_->limits) : limitsOfActiveZone(),
                     {}};
    next.view.cards = &builderCards;
    // Matching reads the search texts, so they must exist first. A blank query does without them,
    // which keeps the first listing quick.
    if (!cards::isBlankQuery(search_.query)) makeSearchTexts();
    next.view.matches = cards::matchingGroups(cache_.groups, search_.query);
    next.view.selected = cards::selectedCount(deck.zone(activeZone_));
    searchCache_ = std::move(next);
  }
  // The window grows when the player asks for more; the groups built for it stay.
  DeckSearchView& view = searchCache_->view;
  // With 130 matches and a window of 60, the first call builds 60 groups. After showMoreGroups()
  // the window is 120 and 60 more are added; after another it is 180, capped at 130, and the last
  // 10 follow.
  const std::size_t shown = std::min(view.matches.size(), visibleGroups_);
  const cards::ZoneMap& zone = deck.zone(activeZone_);
  view.groups.reserve(shown);
  // The number of groups built so far is also the index of the next match, so the loop resumes
  // where an earlier call stopped.
  while (view.groups.size() < shown) {
    view.groups.push_back(cards::cardGroup(*view.matches[view.groups.size()], zone, searchCache_->limits));
  }
  return view;
}

void DeckBuilderPage::addCard(std::string_view cardId) {
  const auto& cards = builderCardsOfActiveZone();
  auto entries = cards::addPrinting(cards, deckService_.deck().zone(activeZone_), limitsOfActiveZone(), cardId);
  // No entries means the printing was refused; the deck is unchanged and nobody is notified.
  if (!entries) return;
  deckService_.setZoneFromEntries(activeZone_, *entries);
  changed();
}

void DeckBuilderPage::removeCard(std::string_view cardId) {
  deckService_.setZoneFromEntries(activeZone_, cards::removePrinting(deckService_.deck().zone(activeZone_), cardId));
  changed();
}

bool DeckBuilderPage::importExportDisabled() const {
  const DeckChangeGate gate = deckChangeGate();
  return gate.forbiddenReason || gate.readyInRoom || deckService_.catalogStatus() != cards::CatalogStatus::Ready;
}

void DeckBuilderPage::editImportText(std::string text) {
  importText_ = std::move(text);
  changed();
}

// Called back by cards::importDeckText() with the deck it has read; the result tells it whether
// the deck was taken. Refusals from the library or the storage leave their reason in the panel's
// notice.
bool DeckBuilderPage::acceptImportedDeck(const cards::Deck& deck, const std::string& name) {
  if (importExportDisabled()) return false;
  // Read once, so that the new id and the entry's time stem from the same moment.
  const double now = services_.timers.now();
  cards::LibraryEdit edit =
      cards::createDeck(library_.library, {name, deck}, cards::newDeckId(services_.random, now), now);
  if (!edit.change) {
    library_.notice = edit.refusal;
    return false;
  }
  // The library changes only once the new entry is stored: a refused import leaves it as it was.
  if (auto failure = cards::saveDeckLibrary(&services_.storage, edit.change->library)) {
    library_.notice = std::move(*failure);
    return false;
  }
  // Copied out, because the steps below take the deck, id and name from the new entry after the
  // library has been moved into the panel. The fingerprint is thus made from the very deck that
  // became the working deck.
  const cards::DeckLibraryEntry entry = edit.change->entry;
  library_.library = std::move(edit.change->library);
  deckService_.setDeckFromSnapshot(entry.deck);
  library_.selectedDeckId = entry.id;
  library_.nameField = entry.name;
  cards::selectDeck(&services_.storage, entry.id, cards::deckFingerprint(entry.deck));
  library_.notice = "已导入「" + entry.name + "」，请校验后提交给房间。";
  return true;
}

void DeckBuilderPage::importDeck() {
  if (importExportDisabled()) return;
  const cards::CatalogPtr& catalog = deckService_.catalog();
  cards::ImportResult result = cards::importDeckText(
      importText_, catalog ? &catalog->cards : nullptr,
      [this](const cards::Deck& deck, const std::string& name) { return acceptImportedDeck(deck, name); });
  // A later export reuses the name of the last successful import; a failed import leaves the name
  // as it was.
  if (result.success) exportName_ = result.name;
  lastImport_ = std::move(result);
  changed();
}

void DeckBuilderPage::exportDeck() {
  // The text is a snapshot: further deck changes do not show in it until the next export.
  exportText_ = cards::exportDeckText(exportName_, deckService_.deck());
  changed();
}

}  // namespace lumenfall::app
