// The prefetch thread: batches of items worked by four download workers, with progress events.
#pragma once

#include <filesystem>
#include <vector>

#include "host/card_images/card_image_cache.h"
#include "host/card_images/prefetch_control.h"
#include "host/card_images/prefetch_progress.h"

namespace lumenfall::host::card_images {

inline constexpr int kPrefetchWorkers = 4;

// Runs `items` as the first batch, then each pending list taken when a batch ends, until none is left
// or the prefetch was cancelled; clears `control.running` on the way out.
void runPrefetch(const CardImageCache& cache, PrefetchControl& control, const ProgressEmitter& emit,
                 const std::filesystem::path& directory, std::vector<PrefetchItem> items);

}  // namespace lumenfall::host::card_images
