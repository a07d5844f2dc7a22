#include "host/card_images/image_locks.h"

#include <map>
#include <memory>

namespace lumenfall::host::card_images {

std::mutex& imageLock(const std::string& id) {
  static std::mutex tableLock;
  // Never destroyed: detached request threads may still hold an entry while the process exits.
  static auto* table = new std::map<std::string, std::unique_ptr<std::mutex>>();
  std::lock_guard guard(tableLock);
  auto& entry = (*table)[id];
  if (!entry) entry = std::make_unique<std::mutex>();
  return *entry;
}

}  // namespace lumenfall::host::card_images
