#include "host/card_images/image_locks.h"

#include <map>
#include <memory>

namespace lumenfall::host::card_images {

void ImageLock::lock() {
  std::unique_lock guard(mutex_);
  released_.wait(guard, [this] { return !held_; });
  held_ = true;
}

void ImageLock::unlock() {
  {
    std::lock_guard guard(mutex_);
    held_ = false;
  }
  released_.notify_one();
}

ImageLock& imageLock(const std::string& id) {
  static std::mutex tableLock;
  // Never destroyed: detached request threads may still hold an entry while the process exits.
  static auto* table = new std::map<std::string, std::unique_ptr<ImageLock>>();
  std::lock_guard guard(tableLock);
  auto& entry = (*table)[id];
  if (!entry) entry = std::make_unique<ImageLock>();
  return *entry;
}

}  // namespace lumenfall::host::card_images
