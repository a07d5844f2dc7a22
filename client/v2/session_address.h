// Where the protocol v2 session connects: the address the player typed (or the default
// room-protocol address) turned into one ws(s) address ending in /ws, or the sentence saying why not.
#pragma once

#include <string>
#include <string_view>

#include "client/core/result.h"

namespace lumenfall::v2 {

inline constexpr std::string_view kAddressNotUrlText = "V2 服务地址不是有效 URL。";
inline constexpr std::string_view kAddressSchemeText = "V2 服务地址必须使用 ws:// 或 wss://。";
inline constexpr std::string_view kAddressNoHostText = "V2 服务地址缺少主机名。";

// Trimmed; empty means `defaultAddress`. Without a scheme the text is taken as ws:// (leading
// slashes dropped); http(s) becomes ws(s); a path not already ending in /ws gets /ws; query and
// fragment are dropped. A refusal is the text the player reads.
core::Result<std::string> normalizeV2ServerUrl(std::string_view text, std::string_view defaultAddress);

}  // namespace lumenfall::v2
