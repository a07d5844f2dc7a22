#include "host/card_images/prefetch_batch.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "client/core/image_id.h"

namespace lumenfall::host::card_images {
namespace {

using Json = nlohmann::ordered_json;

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

// Counts one item and reports the counters as they stand right after it.
void countItem(Batch& batch, bool stored, const ProgressEmitter& emit, const PrefetchControl& control) {
  std::size_t cached = batch.cached.load();
  std::size_t failed = batch.failed.load();
  if (stored) {
    cached = ++batch.cached;
  } else {
    failed = ++batch.failed;
  }
  emitProgress(emit, batch.total, cached, failed, true, control);
}

// A worker's companion thread that stores downloaded images while the worker downloads the next ones.
// Flushing a file to the disk takes about as long as downloading it over a fast link; done in line, the
// four downloads would stand idle for every flush. The storer takes every image waiting at once, so
// their flushes share the disk's work; a worker runs at most kStoreAhead images ahead of its stores.
class Storer {
 public:
  static constexpr std::size_t kStoreAhead = 4;

  explicit Storer(std::function<void(bool stored)> count) : count_(std::move(count)) {
    try {
      thread_ = std::jthread([this] { run(); });
    } catch (const std::system_error&) {
      // Without its own thread the worker stores in line.
    }
  }

  Storer(const Storer&) = delete;
  Storer& operator=(const Storer&) = delete;

  // Stores the images handed so far before the thread ends.
  ~Storer() {
    {
      std::lock_guard guard(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
  }

  // Waits while the storer is kStoreAhead images behind, then hands this one over.
  void hand(ImageToStore image) {
    if (!thread_.joinable()) {
      count_(storeImage(std::move(image)).ok());
      return;
    }
    std::unique_lock guard(mutex_);
    changed_.wait(guard, [this] { return waiting_.size() + storing_ < kStoreAhead; });
    waiting_.push_back(std::move(image));
    changed_.notify_all();
  }

 private:
  void run() {
    std::unique_lock guard(mutex_);
    for (;;) {
      changed_.wait(guard, [this] { return !waiting_.empty() || closing_; });
      if (waiting_.empty()) return;
      std::vector<ImageToStore> images = std::exchange(waiting_, {});
      storing_ = images.size();
      guard.unlock();
      for (const auto& outcome : storeImages(std::move(images))) count_(outcome.ok());
      guard.lock();
      storing_ = 0;
      changed_.notify_all();
    }
  }

  std::function<void(bool stored)> count_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ImageToStore> waiting_;
  std::size_t storing_ = 0;
  bool closing_ = false;
  std::jthread thread_;  // last: joined before the members it uses go
};

void work(const CardImageCache& cache, PrefetchControl& control, const ProgressEmitter& emit,
          const std::filesystem::path& directory, Batch& batch) {
  const auto count = [&](bool stored) { countItem(batch, stored, emit, control); };
  Storer storer(count);
  while (!control.cancelled) {
    auto item = takeItem(batch);
    if (!item) return;
    if (!lumenfall::core::isValidImageId(item->id)) {
      count(false);
      continue;
    }
    LoadStart started = cache.startLoad(directory, item->id, item->url);
    if (auto* image = std::get_if<ImageToStore>(&started)) {
      storer.hand(std::move(*image));
    } else {
      count(std::holds_alternative<LoadedImage>(started));
    }
  }
}

void runBatch(const CardImageCache& cache, PrefetchControl& control, const ProgressEmitter& emit,
              const std::filesystem::path& directory, std::vector<PrefetchItem> items) {
  Batch batch;
  batch.total = items.size();
  for (PrefetchItem& item : items) {
    if (lumenfall::core::isValidImageId(item.id) && findCachedImage(directory, item.id)) {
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
