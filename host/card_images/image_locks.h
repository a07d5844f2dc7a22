// The process-wide table of per-image locks.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace lumenfall::host::card_images {

// Serialises all work on one image id. Unlike a mutex it may be released by another thread than the
// one that took it: a prefetch worker downloads under the lock and its storer thread releases it once
// the image is on the disk.
class ImageLock {
 public:
  void lock();
  void unlock();

  // Takes the lock when it is free and answers true. Otherwise keeps `whenReleased` and answers false:
  // it runs once, on the thread that releases the lock next, after the release. A caller that must not
  // block (a request on the shared worker pool) waits this way without holding its thread.
  bool lockOrNotify(std::function<void()> whenReleased);

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  std::vector<std::function<void()>> notifyOnRelease_;
};

// The lock of one image id; entries live until the process ends, so the reference stays valid.
ImageLock& imageLock(const std::string& id);

}  // namespace lumenfall::host::card_images
