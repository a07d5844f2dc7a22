// In-memory storage for tests; each kind of access can be made to fail.
#pragma once

#include <map>
#include <string>

#include "client/platform/storage.h"

namespace lumenfall::platform {

class MemoryStorage : public Storage {
 public:
  StorageRead read(std::string_view key) override;
  bool write(std::string_view key, std::string_view value) override;
  bool remove(std::string_view key) override;

  std::map<std::string, std::string, std::less<>> entries;
  bool failReads = false;
  bool failWrites = false;
  int writeCount = 0;
};

}  // namespace lumenfall::platform
