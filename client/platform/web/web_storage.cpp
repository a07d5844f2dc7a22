#include "client/platform/web/web_storage.h"

#include "client/platform/web/glue.h"

namespace lumenfall::platform::web {

using emscripten::val;

StorageRead WebStorage::read(std::string_view key) {
  const val answer = glue().call<val>("storageRead", area_, std::string(key));
  if (!answer[0].as<bool>()) return {};
  const val stored = answer[1];
  if (stored.isNull() || stored.isUndefined()) return {true, std::nullopt};
  return {true, stored.as<std::string>()};
}

bool WebStorage::write(std::string_view key, std::string_view value) {
  return glue().call<bool>("storageWrite", area_, std::string(key), std::string(value));
}

bool WebStorage::remove(std::string_view key) {
  return glue().call<bool>("storageRemove", area_, std::string(key));
}

}  // namespace lumenfall::platform::web
