// The process-wide table of per-image locks.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

namespace lumenfall::host::card_images {

// Serialises all work on one image id. Unlike a mutex it may be released by another thread than the
// one that took it: a prefetch worker downloads under the lock and its storer thread releases it once
// the image is on the disk.
class ImageLock {
 public:
  void lock();
  void unlock();

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
};

// The lock of one image id; entries live until the process ends, so the reference stays valid.
ImageLock& imageLock(const std::string& id);

}  // namespace lumenfall::host::card_images
