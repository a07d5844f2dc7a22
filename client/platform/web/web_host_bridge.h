#pragma once

#include <map>
#include <memory>

#include "client/platform/host_bridge.h"

namespace lumenfall::platform::web {

// The host's global bridge object when the page runs in the desktop host; null in a plain browser or
// when the object lacks any of its three operations.
std::shared_ptr<HostBridge> detectHostBridge();

// Completions arriving from JavaScript, routed to the bridge's pending calls by token.
void settleBridgeCall(int token, bool ok, const std::string& text);
void deliverHostEvent(int token, const std::string& payloadJson);
void listenRegistered(int token);

}  // namespace lumenfall::platform::web
