/*
 * Persists the interface choice as a word under one storage key; a first run with nothing stored
 * reads as protocol v2.
 */
#include "client/app/shell/match_interface.h"

namespace lumenfall::app {

bool readProtocolV2Chosen(platform::Storage& storage) {
  const auto stored = storage.read(kProtocolV2UiKey);
  return !(stored.ok && stored.value && *stored.value == "disabled");
}

bool writeProtocolV2Chosen(platform::Storage& storage, bool chosen) {
  return storage.write(kProtocolV2UiKey, chosen ? "enabled" : "disabled");
}

}  // namespace lumenfall::app
