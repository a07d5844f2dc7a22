// The persisted choice between the protocol v2 match interface (the default) and the room-protocol one.
#pragma once

#include <string_view>

#include "client/platform/storage.h"

namespace lumenfall::app {

inline constexpr std::string_view kProtocolV2UiKey = "lumenfall.desktop-client.protocol-v2-ui";

// True (protocol v2) unless the stored value is exactly "disabled"; unreadable storage counts as true.
bool readProtocolV2Chosen(platform::Storage& storage);
// Stores "enabled" or "disabled"; false when the write failed.
bool writeProtocolV2Chosen(platform::Storage& storage, bool chosen);

}  // namespace lumenfall::app
