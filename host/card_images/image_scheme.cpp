#include "host/card_images/image_scheme.h"

#include "host/card_images/image_request.h"

namespace lumenfall::host::card_images {

platform::SchemeHandler imageSchemeHandler(const CardImageCache& cache, WorkerPool& workers) {
  return [&cache, &workers](std::string uri, platform::SchemeResponder responder) {
    // A request the pool refuses (full queue, shutting down) drops its responder, which answers an error.
    workers.post([&cache, uri = std::move(uri), responder = std::move(responder)]() mutable {
      ImageResponse image = answerImageRequest(cache, uri);
      platform::SchemeResponse response{image.status, std::move(image.contentType), {}, std::move(image.headers)};
      if (auto* file = std::get_if<platform::FileBody>(&image.body)) {
        response.body = std::move(*file);
      } else {
        response.body = std::make_shared<const std::string>(std::move(std::get<std::string>(image.body)));
      }
      responder.respond(std::move(response));
    });
  };
}

}  // namespace lumenfall::host::card_images
