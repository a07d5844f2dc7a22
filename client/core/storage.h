// Local and session storage of the web view, behind an interface so tests can make them fail. It lives
// in core because the diagnostic logs, which every layer writes, keep their entries there.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumenfall::core {

struct StorageRead {
  bool ok = false;                   // false: the storage could not be read at all
  std::optional<std::string> value;  // no value stored under the key
};

class Storage {
 public:
  virtual ~Storage() = default;
  virtual StorageRead read(std::string_view key) = 0;
  // False when the write failed (storage full, disabled, denied); nothing is kept then.
  virtual bool write(std::string_view key, std::string_view value) = 0;
  virtual bool remove(std::string_view key) = 0;
};

}  // namespace lumenfall::core
