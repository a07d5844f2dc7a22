/*
 * Sends the two card requests and turns their answers into an Outcome for the caller's callback.
 * Both start in requestUrl, and an address or region it refuses is reported through a zero-delay
 * timer instead of a request. A catalogue load then lives in its own CatalogRequest, which resends
 * after network failures, while a deck validation is a single fetch. The callbacks capture no
 * pointer to the client, but the HTTP client and timers must outlive a catalogue load.
 */
#include "client/cards/card_catalog_client.h"

#include <memory>

#include "client/cards/server_base_url.h"

namespace lumenfall::cards {
namespace {

constexpr std::string_view kCatalogLabel = "仓库";
constexpr std::string_view kValidationLabel = "卡组校验";

// The failure of one attempt, or none when a successful answer arrived.
std::optional<CardCatalogClientError> attemptFailure(const platform::HttpResponse& response, std::string_view label) {
  // Tested before the status, which means nothing without an answer.
  if (!response.received) {
    return CardCatalogClientError{CatalogErrorKind::Network, "无法连接" + std::string(label) + "服务。"};
  }
  if (!response.isSuccess()) {
    // The kind decides whether a catalogue request is retried: 503 counts as a network failure and
    // is tried again, 404 as an invalid catalogue and is reported at once.
    return CardCatalogClientError{response.status >= 500 ? CatalogErrorKind::Network : CatalogErrorKind::InvalidCatalog,
                                  std::string(label) + "服务返回错误 " + std::to_string(response.status) + "。"};
  }
  return std::nullopt;
}

// One catalogue request through its attempts; it keeps itself alive through the callbacks it hands out.
struct CatalogRequest : std::enable_shared_from_this<CatalogRequest> {
  platform::HttpClient& http;
  platform::Timers& timers;
  std::string url;
  std::vector<double> retryDelaysMs;
  CatalogLoaded done;
  // Retries used so far, which is also the index of the next wait in retryDelaysMs.
  std::size_t attempt = 0;

  CatalogRequest(platform::HttpClient& h, platform::Timers& t, std::string u, std::vector<double> delays,
                 CatalogLoaded d)
      : http(h), timers(t), url(std::move(u)), retryDelaysMs(std::move(delays)), done(std::move(d)) {}

  // Needs the request to be owned by a shared_ptr, because shared_from_this throws otherwise. The
  // callback's copy keeps the request alive until the answer comes.
  void send() {
    platform::HttpRequest request;
    request.method = "GET";
    request.url = url;
    http.fetch(std::move(request),
               [self = shared_from_this()](const platform::HttpResponse& response) { self->answered(response); });
  }

  void answered(const platform::HttpResponse& response) {
    if (auto failure = attemptFailure(response, kCatalogLabel)) {
      // With waits of 250, 500 and 1000, failures one to three use indexes 0, 1 and 2. The fourth
      // finds attempt at 3, equal to the size, and is reported. An empty list means a single
      // attempt.
      if (failure->kind == CatalogErrorKind::Network && attempt < retryDelaysMs.size()) {
        timers.setTimeout(retryDelaysMs[attempt++], [self = shared_from_this()] { self->send(); });
        return;
      }
      done(core::fail(std::move(*failure)));
      return;
    }
    // A body that arrived but cannot be read is reported without a retry, whatever attempts are
    // left.
    auto catalog = readCardCatalogText(response.body);
    if (!catalog.ok()) {
      done(core::fail(catalog.error()));
      return;
    }
    done(std::make_shared<const CardCatalog>(std::move(catalog.value())));
  }
};

}  // namespace

CardCatalogClient::CardCatalogClient(platform::HttpClient& http, platform::Timers& timers,
                                     CardCatalogClientOptions options)
    : http_(http), timers_(timers), options_(std::move(options)) {
  // Filled in here so that requestUrl can call it unchecked; calling an empty std::function
  // throws.
  if (!options_.normalize) {
    options_.normalize = [](std::string_view text) { return normalizeServerBaseUrl(text); };
  }
}

Outcome<std::string> CardCatalogClient::requestUrl(std::string_view serverAddress, std::string_view path,
                                                   const std::optional<EventRegion>& region) const {
  const auto base = options_.normalize(serverAddress);
  if (!base) return catalogFailure(CatalogErrorKind::InvalidUrl, kInvalidUrlMessage);
  auto query = regionQuery(region);
  if (!query.ok()) return query;
  return *base + std::string(path) + query.value();
}

// Reports an error found before sending. Calling done directly would run it inside the caller's
// own call, so a zero-delay timer puts it off until that call has returned.
template <typename T>
void CardCatalogClient::failLater(CardCatalogClientError error, std::function<void(Outcome<T>)> done) {
  timers_.setTimeout(0, [error = std::move(error), done = std::move(done)] { done(Outcome<T>(core::fail(error))); });
}

void CardCatalogClient::loadCatalog(std::string_view serverAddress, const std::optional<EventRegion>& region,
                                    CatalogLoaded done) {
  auto url = requestUrl(serverAddress, "/api/cards", region);
  if (!url.ok()) return failLater<CatalogPtr>(url.error(), std::move(done));
  // The temporary pointer is gone after this statement; from then on only the pending fetch or
  // timer callback owns the request.
  std::make_shared<CatalogRequest>(http_, timers_, std::move(url.value()), options_.retryDelaysMs, std::move(done))
      ->send();
}

void CardCatalogClient::validateDeck(std::string_view serverAddress, const DeckWire& deck,
                                     const std::optional<EventRegion>& region, DeckValidated done) {
  auto url = requestUrl(serverAddress, "/api/decks/validate", region);
  if (!url.ok()) return failLater<DeckValidationResult>(url.error(), std::move(done));
  platform::HttpRequest request;
  request.method = "POST";
  request.url = std::move(url.value());
  request.headers = {{"content-type", "application/json"}};
  const core::Json body = {{"deck", deckWireToJson(deck)}};
  // The replace handler swaps invalid UTF-8 in the deck for the replacement character, where the
  // default handler would throw from dump.
  request.body = body.dump(-1, ' ', false, core::Json::error_handler_t::replace);
  http_.fetch(std::move(request), [done = std::move(done)](const platform::HttpResponse& response) {
    if (auto failure = attemptFailure(response, kValidationLabel)) {
      done(core::fail(std::move(*failure)));
      return;
    }
    done(readDeckValidationText(response.body));
  });
}

}  // namespace lumenfall::cards
