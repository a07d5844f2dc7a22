// The state shared between the prefetch commands and the prefetch thread with its workers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lumenfall::host::card_images {

struct PrefetchItem {
  std::string id;   // image id of the cache
  std::string url;  // remote source address of the image
};

// One instance, created idle at start-up and shared for the whole run.
struct PrefetchControl {
  // Guards `pending` and `running` together: a request and the running prefetch decide under one lock
  // whether the request starts a run or waits as the next batch.
  std::mutex mutex;
  std::optional<std::vector<PrefetchItem>> pending;
  bool running = false;
  // Signalled whenever `running` is cleared, for whoever must wait for the prefetch to end.
  std::condition_variable stopped;

  // Read by the workers between items, so a cancel takes effect without waiting for the lock.
  std::atomic<bool> cancelled{false};

  void waitUntilIdle() {
    std::unique_lock lock(mutex);
    stopped.wait(lock, [this] { return !running; });
  }
};

}  // namespace lumenfall::host::card_images
