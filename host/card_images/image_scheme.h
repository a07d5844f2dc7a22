// The `lmimg` scheme handler: requests are answered on the host's worker pool.
#pragma once

#include "host/card_images/card_image_cache.h"
#include "host/core/worker_pool.h"
#include "host/platform/web_host.h"

namespace lumenfall::host::card_images {

// Queues each request with its responder through `queueImageRequest`; the handler itself returns at
// once. `cache` must outlive the pool's shutdown.
platform::SchemeHandler imageSchemeHandler(const CardImageCache& cache, WorkerPool& workers);

}  // namespace lumenfall::host::card_images
