// Storage that writes every failed write or removal to the client log, so a player's report shows
// what could not be kept. The client log's own key is left out: the log reports its own failure.
#pragma once

#include "client/platform/storage.h"

namespace lumenfall::platform {

class LoggedStorage : public Storage {
 public:
  LoggedStorage(Storage& inner, std::string_view area) : inner_(inner), area_(area) {}
  StorageRead read(std::string_view key) override { return inner_.read(key); }
  bool write(std::string_view key, std::string_view value) override;
  bool remove(std::string_view key) override;

 private:
  Storage& inner_;
  std::string_view area_;  // "local" or "session", for the log entry
};

}  // namespace lumenfall::platform
