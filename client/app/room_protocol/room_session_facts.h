// What the room-protocol session reports as far as the shell needs it: the session holder derives these
// facts, the application controller navigates on their changes.
#pragma once

#include <optional>
#include <string>

namespace lumenfall::app {

struct RoomSessionFacts {
  bool socketConnected = false;
  bool handshakeComplete = false;
  std::optional<std::string> roomId;
  std::optional<std::string> roomStatus;  // "waiting", "playing", ...
  bool duelProjectionHeld = false;
  std::optional<std::string> duelMatchId;
};

}  // namespace lumenfall::app
