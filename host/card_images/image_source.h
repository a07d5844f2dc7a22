// Which remote addresses the cache may download from.
#pragma once

#include <string_view>

namespace lumenfall::host::card_images {

// True when `source` is an absolute https URL on the host of `allowedOrigin` (ASCII letter case aside),
// on its port (the default one unless the origin names another, written or not), without user name or
// password. Every hop of a download is held to the same rule.
bool isAllowedImageSource(std::string_view source, std::string_view allowedOrigin);

}  // namespace lumenfall::host::card_images
