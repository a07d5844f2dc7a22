// The client of the room service's two card endpoints: GET /api/cards (the catalogue, retried on
// network failures) and POST /api/decks/validate (never retried).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/cards/card_catalog.h"
#include "client/cards/deck.h"
#include "client/cards/deck_validation_result.h"
#include "client/cards/event_region.h"
#include "client/platform/http.h"
#include "client/platform/timers.h"

namespace lumenfall::cards {

using ServerAddressNormalizer = std::function<std::optional<std::string>(std::string_view)>;

struct CardCatalogClientOptions {
  // Empty: `normalizeServerBaseUrl` with the build's own room service as the default.
  ServerAddressNormalizer normalize;
  // Waits before the second, third and fourth attempt of a catalogue request.
  std::vector<double> retryDelaysMs{250, 500, 1000};
};

using CatalogLoaded = std::function<void(Outcome<CatalogPtr>)>;
using DeckValidated = std::function<void(Outcome<DeckValidationResult>)>;

// Holds no state between requests. Every answer, failures included, arrives later through the
// callback on the event thread, never inside the call.
class CardCatalogClient {
 public:
  CardCatalogClient(platform::HttpClient& http, platform::Timers& timers, CardCatalogClientOptions options = {});

  void loadCatalog(std::string_view serverAddress, const std::optional<EventRegion>& region, CatalogLoaded done);
  void validateDeck(std::string_view serverAddress, const DeckWire& deck, const std::optional<EventRegion>& region,
                    DeckValidated done);

 private:
  // The request address, or the error that stops the request before it is sent.
  Outcome<std::string> requestUrl(std::string_view serverAddress, std::string_view path,
                                  const std::optional<EventRegion>& region) const;
  template <typename T>
  void failLater(CardCatalogClientError error, std::function<void(Outcome<T>)> done);

  platform::HttpClient& http_;
  platform::Timers& timers_;
  CardCatalogClientOptions options_;
};

}  // namespace lumenfall::cards
