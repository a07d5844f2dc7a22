// What the sessions report as far as the shell needs it: the room holders derive these facts, the
// application controller navigates on their changes.
#pragma once

#include <optional>
#include <string>

namespace lumenfall::app {

// What the room-protocol session currently reports, as far as the shell needs it.
struct RoomSessionFacts {
  bool socketConnected = false;
  bool handshakeComplete = false;
  std::optional<std::string> roomId;
  std::optional<std::string> roomStatus;  // "waiting", "playing", ...
  bool duelProjectionHeld = false;
  std::optional<std::string> duelMatchId;
};

// What the protocol v2 session currently reports, as far as the shell needs it.
struct V2SessionFacts {
  bool connected = false;
  std::optional<std::string> roomId;
  std::optional<std::string> roomStatus;
};

}  // namespace lumenfall::app
