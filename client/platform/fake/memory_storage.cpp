/*
 * Serves storage from a map, with flags that make reads or changes fail through their return
 * values.
 */
#include "client/platform/fake/memory_storage.h"

namespace lumenfall::platform {

StorageRead MemoryStorage::read(std::string_view key) {
  if (failReads) return {};
  const auto found = entries.find(key);
  // A missing key is a successful read without a value, unlike a failed read.
  if (found == entries.end()) return {true, std::nullopt};
  return {true, found->second};
}

bool MemoryStorage::write(std::string_view key, std::string_view value) {
  if (failWrites) return false;
  ++writeCount;
  entries.insert_or_assign(std::string(key), std::string(value));
  return true;
}

bool MemoryStorage::remove(std::string_view key) {
  if (failWrites) return false;
  const auto found = entries.find(key);
  // Removing a key that is not there still succeeds.
  if (found != entries.end()) entries.erase(found);
  return true;
}

}  // namespace lumenfall::platform
