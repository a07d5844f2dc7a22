// Image requests answered on the host's worker pool, without a worker ever waiting for another request.
#pragma once

#include <memory>
#include <string>

#include "host/card_images/card_image_cache.h"
#include "host/card_images/image_request.h"
#include "host/core/worker_pool.h"

namespace lumenfall::host::card_images {

// Where one image request's answer goes; `send` is called at most once, from a worker. A reply dropped
// unsent (the pool refused the request or shut down first) must answer an error itself.
class ImageReply {
 public:
  virtual ~ImageReply() = default;
  virtual void send(ImageResponse response) = 0;
};

// Answers `uri` on `workers`. A request for an image that another request is downloading or storing
// holds no worker while it waits: it is queued again when that work ends, and then finds the stored
// file. `cache` and `workers` must outlive the pool's shutdown.
void queueImageRequest(const CardImageCache& cache, WorkerPool& workers, std::string uri,
                       std::unique_ptr<ImageReply> reply);

}  // namespace lumenfall::host::card_images
