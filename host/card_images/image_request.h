// Answers one request of the `lmimg` image scheme.
#pragma once

#include <functional>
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

// Answers on the calling thread; may block on disk or network, and waits while other work holds the
// image.
ImageResponse answerImageRequest(const CardImageCache& cache, std::string_view uri);

// answerImageRequest that never waits for other work on the same image: while a download or store of
// the image is in progress it answers nothing and keeps `whenFree`, which runs once, on the thread that
// ends that work, for the caller to ask again.
std::optional<ImageResponse> answerImageRequestWithoutWaiting(const CardImageCache& cache, std::string_view uri,
                                                              std::function<void()> whenFree);

}  // namespace lumenfall::host::card_images
