// The user script that gives pages of the embedded web view their one bridge object.
#pragma once

#include <string>
#include <string_view>

namespace lumenfall::host::platform {

// `window.lumenfallHost` with invoke, schemeUrl and listen. Commands travel through the WebKit
// script message handler `messageHandler` (registered with reply); host events arrive by calling the
// window function `eventFunction`, which the script defines non-enumerable and read-only.
std::string webkitBridgeScript(std::string_view messageHandler, std::string_view eventFunction);

}  // namespace lumenfall::host::platform
