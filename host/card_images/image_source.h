// Which remote addresses the cache may download from, as the HTTP client that downloads reads them.
#pragma once

#include <string_view>

namespace lumenfall::host::card_images {

// The shared image source rule (core::isAllowedImageSource) with both addresses parsed by libcurl, the
// parser of the client that then connects: an https address on the host and port of `allowedOrigin`,
// without user name, password or any control character. Every hop of a download is held to it.
bool isAllowedImageSource(std::string_view source, std::string_view allowedOrigin);

}  // namespace lumenfall::host::card_images
