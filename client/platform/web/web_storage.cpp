#include "client/platform/web/web_storage.h"

#include "client/platform/web/glue.h"

namespace lumenfall::platform::web {

using emscripten::val;

StorageRead WebStorage::read(std::string_view key) {
  const val answer = glue().call<val>("storageRead", area_, std::string(key));
  if (!answer[0].as<bool>()) return {};
  const val stored = answer[1];
  if (stored.isNull() || stored.isUndefined()) return {true, std::nullopt};
  // The record crosses as UTF-8 bytes the browser encodes: the bindings' own conversion walks the text a
  // character at a time in script (a full client log: 13-15 ms of the desktop window's start, 8-13 this
  // way). A lone surrogate, which only a page outside the client could have stored, becomes U+FFFD.
  static const val encoder = val::global("TextEncoder").new_();
  const val bytes = encoder.call<val>("encode", stored);
  std::string text(bytes["length"].as<std::size_t>(), '\0');
  if (!text.empty()) {
    val(emscripten::typed_memory_view(text.size(), reinterpret_cast<unsigned char*>(text.data())))
        .call<void>("set", bytes);
  }
  return {true, std::move(text)};
}

bool WebStorage::write(std::string_view key, std::string_view value) {
  return glue().call<bool>("storageWrite", area_, std::string(key), std::string(value));
}

bool WebStorage::remove(std::string_view key) {
  return glue().call<bool>("storageRemove", area_, std::string(key));
}

}  // namespace lumenfall::platform::web
