#include "host/card_images/image_locks.h"

#include <map>
#include <memory>
#include <utility>

namespace lumenfall::host::card_images {

void ImageLock::lock() {
  std::unique_lock guard(mutex_);
  released_.wait(guard, [this] { return !held_; });
  held_ = true;
}

bool ImageLock::lockOrNotify(std::function<void()> whenReleased) {
  std::lock_guard guard(mutex_);
  if (!held_) {
    held_ = true;
    return true;
  }
  notifyOnRelease_.push_back(std::move(whenReleased));
  return false;
}

void ImageLock::unlock() {
  std::vector<std::function<void()>> notify;
  {
    std::lock_guard guard(mutex_);
    held_ = false;
    notify.swap(notifyOnRelease_);
  }
  released_.notify_one();
  // Outside the lock: each one asks for the lock again, and may get it before this returns.
  for (auto& released : notify) released();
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
