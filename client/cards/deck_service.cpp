/*
 * Keeps the catalogue, the working deck and the verdict on that deck in step with the chosen
 * server and region. Loads and checks are asynchronous: each start takes a new generation number,
 * and its callback applies the answer only while that number is current and the service still
 * exists. Deck edits are saved and then cancel the verdict; a region change cancels it too. The
 * owner is notified only from those callbacks, so after its own calls it reads the state itself.
 */
#include "client/cards/deck_service.h"

#include "client/cards/timeout_race.h"
#include "client/cards/working_deck.h"

namespace lumenfall::cards {

std::string_view catalogStatusName(CatalogStatus status) {
  switch (status) {
    case CatalogStatus::Loading:
      return "loading";
    case CatalogStatus::Ready:
      return "ready";
    case CatalogStatus::Error:
      return "error";
  }
  // Reached only by a value outside the enumerators, such as a cast integer; it reads as still
  // loading.
  return "loading";
}

std::string_view validationStatusName(ValidationStatus status) {
  switch (status) {
    case ValidationStatus::Idle:
      return "idle";
    case ValidationStatus::Pending:
      return "pending";
    case ValidationStatus::Done:
      return "done";
    case ValidationStatus::Error:
      return "error";
  }
  return "idle";
}

DeckService::DeckService(platform::Storage* storage, platform::Timers& timers, CardCatalogClient& client,
                         DeckServiceOptions options)
    : storage_(storage),
      timers_(timers),
      client_(client),
      options_(std::move(options)),
      deck_(loadWorkingDeck(storage)) {
  // Runs in the body, after the members are initialised, because the load copies `alive_`. No
  // `onChange_` is set yet, so an owner should read the status once it has set one.
  loadCatalog();
}

void DeckService::setOptions(DeckServiceOptions options) {
  // Compared before the move below overwrites `options_`.
  const bool regionChanged = options.region != options_.region;
  const bool reload = regionChanged || options.serverAddress != options_.serverAddress ||
                      options.retryToken != options_.retryToken || options.timeoutMs != options_.timeoutMs;
  options_ = std::move(options);
  if (regionChanged) resetValidation();
  if (reload) loadCatalog();
}

void DeckService::retryCatalog() {
  resetValidation();
  ++retryCounter_;
  loadCatalog();
}

void DeckService::loadCatalog() {
  const std::uint64_t generation = ++loadGeneration_;
  catalogStatus_ = CatalogStatus::Loading;
  catalog_.reset();
  catalogError_.reset();
  std::weak_ptr<bool> alive = alive_;
  auto deliver = raceAgainstTimeout<Outcome<CatalogPtr>>(
      timers_, options_.timeoutMs, catalogFailure(CatalogErrorKind::Network, kDeckCatalogTimeoutMessage),
      [this, alive, generation](Outcome<CatalogPtr> outcome) {
        // `alive` must be tested first: `loadGeneration_` belongs to the service, which may be
        // gone. If load 1 is still out when load 2 starts, its answer carries 1 against 2 and is
        // dropped.
        if (alive.expired() || generation != loadGeneration_) return;
        if (outcome.ok()) {
          catalog_ = std::move(outcome.value());
          catalogStatus_ = CatalogStatus::Ready;
        } else {
          catalogStatus_ = CatalogStatus::Error;
          catalogError_ =
              outcome.error().message.empty() ? std::string(kDeckCatalogFailedMessage) : outcome.error().message;
        }
        notify();
      });
  client_.loadCatalog(options_.serverAddress, options_.region, std::move(deliver));
}

void DeckService::setZoneFromEntries(DeckZone zone, const std::vector<DeckEntry>& entries) {
  deck_.zone(zone) = zoneFromEntries(entries);
  deckChanged();
}

void DeckService::setDeckFromSnapshot(const Deck& deck) {
  deck_ = withSafeQuantities(deck);
  deckChanged();
}

void DeckService::deckChanged() {
  // Storage that is missing or full never blocks editing: the deck simply stays in memory.
  saveWorkingDeck(storage_, deck_);
  resetValidation();
}

void DeckService::resetValidation() {
  // Without the new number, a pending check would still write its verdict over the cleared state.
  ++validationGeneration_;
  validation_.reset();
  validationError_.reset();
  validationStatus_ = ValidationStatus::Idle;
}

DeckService::ValidationTarget DeckService::validationTarget() const {
  return {deckFingerprint(deck_), options_.serverAddress, options_.region};
}

void DeckService::validateDeck() {
  if (validationStatus_ == ValidationStatus::Pending) return;
  const ValidationTarget target = validationTarget();
  const std::uint64_t generation = ++validationGeneration_;
  validationStatus_ = ValidationStatus::Pending;
  // The previous verdict stays readable while the new check is pending; only the error goes.
  validationError_.reset();
  std::weak_ptr<bool> alive = alive_;
  client_.validateDeck(options_.serverAddress, toDeckWire(deck_), options_.region,
                       [this, alive, generation, target](Outcome<DeckValidationResult> outcome) {
                         if (alive.expired() || generation != validationGeneration_) return;
                         // Deck and region changes have already raised the generation, but
                         // `setOptions` leaves a check running when only the address changes, so
                         // that case is caught here.
                         if (validationTarget() != target) {
                           // The server changed under a pending check; its answer no longer applies,
                           // and the player may ask again.
                           resetValidation();
                         } else if (outcome.ok()) {
                           validation_ = std::move(outcome.value());
                           validationStatus_ = ValidationStatus::Done;
                         } else {
                           validationError_ = outcome.error().message.empty()
                                                  ? std::string(kDeckValidationFailedMessage)
                                                  : outcome.error().message;
                           validationStatus_ = ValidationStatus::Error;
                         }
                         notify();
                       });
}

void DeckService::notify() {
  if (onChange_) onChange_();
}

}  // namespace lumenfall::cards
