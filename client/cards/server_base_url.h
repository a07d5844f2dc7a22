// The room service's HTTP base as the card pages use it: normalising a typed address, the card image
// endpoint, and the event-region query of the catalogue and validation requests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "client/cards/catalog_error.h"
#include "client/cards/event_region.h"

namespace lumenfall::cards {

// "http://host[:port][/path]" without query, fragment or trailing "/"; empty text stands for
// `defaultBase`. None when the text is not an http(s) address with a host.
std::optional<std::string> normalizeServerBaseUrl(std::string_view text, std::string_view defaultBase);
// With the build's own room service as the default.
std::optional<std::string> normalizeServerBaseUrl(std::string_view text);

// "{base}/api/card-images/{id}", or empty when the base does not normalise or the id is empty.
std::string cardImageEndpoint(std::string_view base, std::string_view id);
// The same for a base already normalised (`normalizeServerBaseUrl`), for many ids at once.
std::string cardImageEndpointAt(const std::optional<std::string>& normalizedBase, std::string_view id);

// "" without a region, "?regionCode=…&eventDate=…" for a valid one, `invalid-region` otherwise.
Outcome<std::string> regionQuery(const std::optional<EventRegion>& region);

}  // namespace lumenfall::cards
