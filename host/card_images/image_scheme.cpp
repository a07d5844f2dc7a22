/*
 * Connects a custom-scheme request to the image queue. The returned handler wraps the request's
 * responder in an ImageReply, and whoever holds that reply passes the finished ImageResponse back
 * through it, converted to a SchemeResponse.
 */
#include "host/card_images/image_scheme.h"

#include <memory>
#include <utility>

#include "host/card_images/image_request_queue.h"

namespace lumenfall::host::card_images {
namespace {

class SchemeReply final : public ImageReply {
 public:
  explicit SchemeReply(platform::SchemeResponder responder) : responder_(std::move(responder)) {}

  void send(ImageResponse image) override {
    platform::SchemeResponse response{image.status, std::move(image.contentType), {}, std::move(image.headers)};
    // An open file moves on as a descriptor, with none of its bytes read here.
    if (auto* file = std::get_if<platform::FileBody>(&image.body)) {
      response.body = std::move(*file);
    } else {
      response.body = std::make_shared<const std::string>(std::move(std::get<std::string>(image.body)));
    }
    responder_.respond(std::move(response));
  }

 private:
  // Dropped without an answer, it answers an error.
  platform::SchemeResponder responder_;
};

}  // namespace

platform::SchemeHandler imageSchemeHandler(const CardImageCache& cache, WorkerPool& workers) {
  // The pool is captured by reference too, so it must outlive the handler's last call.
  return [&cache, &workers](std::string uri, platform::SchemeResponder responder) {
    queueImageRequest(cache, workers, std::move(uri), std::make_unique<SchemeReply>(std::move(responder)));
  };
}

}  // namespace lumenfall::host::card_images
