// Answers one request of the `lmimg` image scheme.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "host/card_images/card_image_cache.h"

namespace lumenfall::host::card_images {

struct ImageResponse {
  int status = 200;
  std::string contentType;
  // The error text or downloaded image, or the open cache file.
  std::variant<std::string, platform::FileBody> body;
  // Beside Content-Type: "no-store", because the disk cache is the only image cache, and an open CORS
  // origin so canvas drawing of card images is never tainted.
  std::vector<std::pair<std::string, std::string>> headers{{"cache-control", "no-store"},
                                                           {"Access-Control-Allow-Origin", "*"}};
};

// "+" becomes a space and "%XX" that byte; a "%" without two hex digits, or a result that is not UTF-8,
// fails.
std::optional<std::string> decodeImageAddressPart(std::string_view text);

// Runs on its own thread per request; may block on disk or network.
ImageResponse answerImageRequest(const CardImageCache& cache, std::string_view uri);

}  // namespace lumenfall::host::card_images
