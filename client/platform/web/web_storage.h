#pragma once

#include <string>

#include "client/platform/storage.h"

namespace lumenfall::platform::web {

// window.localStorage ("local") or window.sessionStorage ("session"); every access may fail.
class WebStorage : public Storage {
 public:
  explicit WebStorage(std::string area) : area_(std::move(area)) {}
  StorageRead read(std::string_view key) override;
  bool write(std::string_view key, std::string_view value) override;
  bool remove(std::string_view key) override;

 private:
  std::string area_;
};

}  // namespace lumenfall::platform::web
