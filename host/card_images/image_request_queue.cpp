#include "host/card_images/image_request_queue.h"

#include <utility>

namespace lumenfall::host::card_images {
namespace {

struct PendingRequest {
  const CardImageCache& cache;
  WorkerPool& workers;
  std::string uri;
  std::unique_ptr<ImageReply> reply;
};

// The request is shared between its queued job and, while it waits for its image, the image's lock:
// whichever lets go of it last drops a reply that was never sent.
void queueRequest(std::shared_ptr<PendingRequest> request) {
  WorkerPool& workers = request->workers;
  workers.post([request = std::move(request)] {
    auto answer = answerImageRequestWithoutWaiting(request->cache, request->uri, [request] { queueRequest(request); });
    if (answer) request->reply->send(std::move(*answer));
  });
}

}  // namespace

void queueImageRequest(const CardImageCache& cache, WorkerPool& workers, std::string uri,
                       std::unique_ptr<ImageReply> reply) {
  queueRequest(std::make_shared<PendingRequest>(PendingRequest{cache, workers, std::move(uri), std::move(reply)}));
}

}  // namespace lumenfall::host::card_images
