#include "host/card_images/image_scheme.h"

#include <system_error>
#include <thread>

#include "host/card_images/image_request.h"

namespace lumenfall::host::card_images {

platform::SchemeHandler imageSchemeHandler(const CardImageCache& cache) {
  return [&cache](std::string uri, platform::SchemeResponder responder) {
    try {
      std::thread([&cache, uri = std::move(uri), responder = std::move(responder)]() mutable {
        ImageResponse image = answerImageRequest(cache, uri);
        responder.respond({image.status, std::move(image.contentType),
                           std::make_shared<const std::string>(std::move(image.body)), std::move(image.headers)});
      }).detach();
    } catch (const std::system_error&) {
      // No thread to spare: the responder, dropped unanswered, answers the request with an error.
    }
  };
}

}  // namespace lumenfall::host::card_images
