// Where the room service lives: the HTTP base derived at start, the WebSocket base and the
// room-protocol address, and the normalisation of an address the player typed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "client/core/result.h"
#include "client/core/service_address.h"

namespace lumenfall::core {

// The room service of this build: LUMENFALL_ROOM_SERVICE when the build sets it, else the practice
// room service of development builds.
std::string_view builtInRoomServiceAddress();

// The page's own origin when it was served over http(s) from a host that is not this machine, else
// the built-in address.
std::string roomServiceHttpBase(std::string_view locationOrigin);
// The same text with a leading "http:" as "ws:" and "https:" as "wss:".
std::string webSocketBase(std::string_view httpBase);
std::string defaultRoomProtocolAddress(std::string_view httpBase);

// The canonical room-protocol address for what the player typed; empty text means
// `defaultAddress`. A refusal says why the text names no service.
Result<std::string, AddressProblem> normalizeRoomServerAddress(std::string_view text, std::string_view defaultAddress);

// Whether the text starts with a scheme and "://" ("HTTP://", "ws+unix://"), ignoring case.
bool startsWithSchemeAndSlashes(std::string_view text);

}  // namespace lumenfall::core
