// Which remote addresses the cache may download from.
#pragma once

#include <string_view>

namespace lumenfall::host::card_images {

// True when `source` is an absolute https URL on exactly the host of `allowedOrigin`, on its port (the
// default one unless the origin names another), without user name or password.
bool isAllowedImageSource(std::string_view source, std::string_view allowedOrigin);

}  // namespace lumenfall::host::card_images
