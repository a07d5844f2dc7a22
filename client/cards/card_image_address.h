// When a card image goes through the host's image cache (the "lmimg" scheme) and when it is loaded
// from its fallback address directly.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "client/platform/host_bridge.h"

namespace lumenfall::cards {

// The client's image id pattern: 1 to 128 ASCII letters, digits, ".", "_" or "-", starting and ending
// with a letter or digit. The host also refuses ".." inside; the client leaves that test to it.
bool isClientImageId(std::string_view id);

// A source the host may download into its cache: an absolute URL on the publisher's image origin,
// without user name or password.
bool isAllowedImageSource(std::string_view source);

// The "lmimg" address of the image when a host bridge is present, the id passes the client pattern and
// the source is allowed; otherwise `fallback` unchanged.
std::optional<std::string> cardImageAddress(platform::HostBridge* bridge, std::string_view id,
                                            std::optional<std::string> fallback,
                                            const std::optional<std::string>& source);

}  // namespace lumenfall::cards
