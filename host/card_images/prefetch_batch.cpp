#include "host/card_images/prefetch_batch.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "host/card_images/image_id.h"

namespace lumenfall::host::card_images {
namespace {

struct Batch {
  std::size_t total = 0;
  std::mutex queueLock;
  std::deque<PrefetchItem> queue;
  std::atomic<std::size_t> cached{0};
  std::atomic<std::size_t> failed{0};
};

void emitProgress(const ProgressEmitter& emit, std::size_t total, std::size_t cached, std::size_t failed, bool running,
                  const PrefetchControl& control) {
  Json payload;
  payload["total"] = total;
  payload["cached"] = cached;
  payload["failed"] = failed;
  payload["running"] = running;
  payload["cancelled"] = control.cancelled.load();
  // The window may already be gone; progress is advisory.
  try {
    emit(payload);
  } catch (...) {
  }
}

std::optional<PrefetchItem> takeItem(Batch& batch) {
  std::lock_guard lock(batch.queueLock);
  if (batch.queue.empty()) return std::nullopt;
  PrefetchItem item = std::move(batch.queue.front());
  batch.queue.pop_front();
  return item;
}

void work(const CardImageCache& cache, PrefetchControl& control, const ProgressEmitter& emit,
          const std::filesystem::path& directory, Batch& batch) {
  while (!control.cancelled) {
    auto item = takeItem(batch);
    if (!item) return;
    bool stored = false;
    if (isValidImageId(item->id)) {
      stored = std::holds_alternative<LoadedImage>(cache.loadCardImage(directory, item->id, item->url));
    }
    // Each event carries the counters as they stand right after this item.
    std::size_t cached = batch.cached.load();
    std::size_t failed = batch.failed.load();
    if (stored) {
      cached = ++batch.cached;
    } else {
      failed = ++batch.failed;
    }
    emitProgress(emit, batch.total, cached, failed, true, control);
  }
}

void runBatch(const CardImageCache& cache, PrefetchControl& control, const ProgressEmitter& emit,
              const std::filesystem::path& directory, std::vector<PrefetchItem> items) {
  Batch batch;
  batch.total = items.size();
  for (PrefetchItem& item : items) {
    if (isValidImageId(item.id) && findCachedImage(directory, item.id)) {
      ++batch.cached;
    } else {
      batch.queue.push_back(std::move(item));
    }
  }
  emitProgress(emit, batch.total, batch.cached, 0, true, control);
  {
    std::vector<std::jthread> workers;
    try {
      for (int i = 0; i < kPrefetchWorkers; ++i) {
        workers.emplace_back([&] { work(cache, control, emit, directory, batch); });
      }
    } catch (const std::system_error&) {
      // Fewer workers only slow the batch; with none at all this thread works the queue itself.
      if (workers.empty()) work(cache, control, emit, directory, batch);
    }
  }
  emitProgress(emit, batch.total, batch.cached, batch.failed, false, control);
}

}  // namespace

void runPrefetch(const CardImageCache& cache, PrefetchControl& control, const ProgressEmitter& emit,
                 const std::filesystem::path& directory, std::vector<PrefetchItem> items) {
  while (true) {
    runBatch(cache, control, emit, directory, std::move(items));
    std::lock_guard lock(control.mutex);
    std::optional<std::vector<PrefetchItem>> next = std::exchange(control.pending, std::nullopt);
    if (!next || control.cancelled) {
      control.running = false;
      control.stopped.notify_all();
      return;
    }
    items = std::move(*next);
  }
}

}  // namespace lumenfall::host::card_images
