/*
 * Turns a typed server address into one normalised HTTP base and builds the card image addresses
 * and the region query that requests append to such a base.
 */
#include "client/cards/server_base_url.h"

#include "client/core/room_service_address.h"
#include "client/core/service_address.h"
#include "client/core/value_checks.h"

namespace lumenfall::cards {

std::optional<std::string> normalizeServerBaseUrl(std::string_view text, std::string_view defaultBase) {
  // Text of nothing but white space counts as empty, and the default then passes the same parse
  // and scheme check as typed text.
  const std::string_view typed = core::trimWhiteSpace(text).empty() ? defaultBase : text;
  auto address = core::ServiceAddress::parse(typed, "http");
  // The catalogue server is named by its HTTP address: a socket address typed here is a mistake to show.
  if (!address || (address->typedScheme() != "http" && address->typedScheme() != "https")) return std::nullopt;
  return address->httpAddress();
}

std::optional<std::string> normalizeServerBaseUrl(std::string_view text) {
  return normalizeServerBaseUrl(text, core::builtInRoomServiceAddress());
}

std::string cardImageEndpoint(std::string_view base, std::string_view id) {
  return cardImageEndpointAt(normalizeServerBaseUrl(base), id);
}

std::string cardImageEndpointAt(const std::optional<std::string>& normalizedBase, std::string_view id) {
  // An empty string is the answer for "no image", so callers can pass on a base that failed to
  // normalise without checking it first.
  if (!normalizedBase || id.empty()) return {};
  return *normalizedBase + "/api/card-images/" + core::encodeUriComponent(id);
}

Outcome<std::string> regionQuery(const std::optional<EventRegion>& region) {
  if (!region) return std::string();
  // A missing region succeeds with an empty query, but an invalid one fails instead of being
  // dropped unnoticed.
  if (!isValidEventRegion(*region)) {
    return catalogFailure(CatalogErrorKind::InvalidRegion, kInvalidRegionMessage);
  }
  return std::string("?regionCode=" + core::formUrlEncode(region->regionCode) +
                     "&eventDate=" + core::formUrlEncode(region->eventDate));
}

}  // namespace lumenfall::cards
