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
        platform::SchemeResponse response{image.status, std::move(image.contentType), {}, std::move(image.headers)};
        if (auto* file = std::get_if<platform::FileBody>(&image.body)) {
          response.body = std::move(*file);
        } else {
          response.body = std::make_shared<const std::string>(std::move(std::get<std::string>(image.body)));
        }
        responder.respond(std::move(response));
      }).detach();
    } catch (const std::system_error&) {
      // No thread to spare: the responder, dropped unanswered, answers the request with an error.
    }
  };
}

}  // namespace lumenfall::host::card_images
