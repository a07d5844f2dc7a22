#include "host/card_images/image_request.h"

namespace lumenfall::host::card_images {

// The card image cache answers here once it exists: look the image id up in the cache, fetch and
// store it when missing, and answer the image bytes. Until then every image is unavailable.
ImageResponse answerImageRequest(const std::string&) {
  return {404, "text/plain; charset=utf-8", "card image cache not available"};
}

}  // namespace lumenfall::host::card_images
