// What the pages see of the protocol v2 connection: the snapshot the session publishes after every
// change, and the operations a player starts from the lobby and the table. The session holder of the
// application shell implements it; view tests implement it with a scripted fake.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "client/cards/deck.h"
#include "client/core/result.h"
#include "client/v2/match_state.h"
#include "client/v2/packet_checks.h"
#include "client/v2/server_messages.h"

namespace lumenfall::v2 {

struct V2SessionSnapshot {
  V2MatchState state;
  std::optional<V2Room> room;
  std::optional<V2SessionInfo> session;
  std::vector<std::string> pendingCommandIds;  // unanswered commands, oldest first
  std::optional<std::string> error;            // the last error text shown to the player
  std::string reconnectUrl;                    // the normalised address; empty while no session exists
  std::optional<V2CommandReceipt> lastReceipt;
};

// Every operation completes exactly once: usually later, when a packet or a timer settles it; a failure
// known at once (no session, a blank room id) completes before the call returns. A failure is a plain
// text the player reads.
template <typename T>
using V2Outcome = core::Result<T>;

using V2RoomDone = std::function<void(const V2Outcome<V2Room>&)>;
using V2CommandDone = std::function<void(const V2Outcome<V2CommandReceipt>&)>;

class V2MatchAccess {
 public:
  virtual ~V2MatchAccess() = default;

  virtual const V2SessionSnapshot& snapshot() const = 0;
  V2ConnectionStatus connectionStatus() const { return snapshot().state.connectionStatus; }

  virtual void connect() = 0;
  virtual void createRoom(const std::string& playerName, V2RoomDone done) = 0;
  virtual void joinRoom(const std::string& roomId, const std::string& playerName, V2RoomDone done) = 0;
  virtual void submitDeck(const cards::DeckWire& deck, V2RoomDone done) = 0;
  virtual void setReady(bool ready, V2RoomDone done) = 0;
  // `command` is a command record of the client messages (playCommand, passCommand, ...); a record
  // with its own "commandId" keeps it.
  virtual void sendCommand(const Json& command, V2CommandDone done) = 0;
  // Forgets the stored seat, then gives up the seat, the room and the match state.
  virtual void leaveRoom() = 0;
};

}  // namespace lumenfall::v2
