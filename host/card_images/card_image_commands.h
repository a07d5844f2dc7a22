// The card image commands of the bridge, free of any window toolkit.
#pragma once

#include <functional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "client/core/result.h"
#include "host/card_images/card_image_cache.h"
#include "host/card_images/prefetch_control.h"
#include "host/card_images/prefetch_progress.h"
#include "host/core/worker_pool.h"

namespace lumenfall::host::card_images {

using Json = nlohmann::ordered_json;
using CommandOutcome = lumenfall::core::Result<Json>;

// The sorted, duplicate-free ids that have a cached image file.
CommandOutcome cardImageCacheIds(const CardImageCache& cache);

// Queues a prefetch run on `workers`, or replaces the pending list when one is running. The cache,
// control and emitter must outlive the pool's shutdown.
CommandOutcome prefetchCardImages(const CardImageCache& cache, PrefetchControl& control, WorkerPool& workers,
                                  ProgressEmitter emit, const Json& args);

CommandOutcome cancelCardImagePrefetch(PrefetchControl& control);

}  // namespace lumenfall::host::card_images
