// When a card image goes through the host's image cache (the "lmimg" scheme) and when it is loaded
// from its fallback address directly.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "client/platform/host_bridge.h"

namespace lumenfall::cards {

// A source the host may download into its cache (core::isAllowedImageSource, the host's rule), read by
// the web view's URL rules: an absolute URL on the publisher's image origin, without user name,
// password or control character.
bool isAllowedImageSource(std::string_view source);

// The "lmimg" address of the image when a host bridge is present, the id is one the host takes
// (core::isValidImageId) and the source is allowed; otherwise `fallback` unchanged.
std::optional<std::string> cardImageAddress(platform::HostBridge* bridge, std::string_view id,
                                            std::optional<std::string> fallback,
                                            const std::optional<std::string>& source);

}  // namespace lumenfall::cards
