// The `lmimg` scheme handler: each request gets a thread of its own.
#pragma once

#include "host/card_images/card_image_cache.h"
#include "host/platform/web_host.h"

namespace lumenfall::host::card_images {

// Hands each request with its responder to a newly started detached thread that runs
// `answerImageRequest`; the handler itself returns at once. `cache` must outlive every request thread.
platform::SchemeHandler imageSchemeHandler(const CardImageCache& cache);

}  // namespace lumenfall::host::card_images
