// Messages the protocol v2 service sends, classified in a fixed order so that each frame is read by
// exactly one rule. The session feeds the frame's value to the match store for the three store
// packets (projection, event, command receipt); the other kinds it handles itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "client/core/result.h"
#include "client/v2/packet_checks.h"
#include "client/v2/vocabulary.h"

namespace lumenfall::v2 {

// The seat the server gave this client. The resume token takes the seat again after a reconnection
// or a restart; it is a secret and never goes to a log.
struct V2SessionInfo {
  std::string roomId;
  std::string playerId;
  std::string resumeToken;

  bool operator==(const V2SessionInfo&) const = default;
};

struct V2RoomPlayer {
  std::string id;
  std::string name;
  bool connected = false;
  bool ready = false;
  bool deckSubmitted = false;
};

enum class V2RoomStatus { Waiting, Playing, Ended };

struct V2Room {
  std::string roomId;
  V2RoomStatus status = V2RoomStatus::Waiting;
  std::string rulesetId;
  double roomVersion = 0;  // sent back as `expectedRoomVersion`
  std::vector<V2RoomPlayer> players;
};

struct V2Welcome {
  std::optional<V2SessionInfo> session;
};
struct V2RequestResult {
  std::string requestId;
};
struct V2RoomUpdate {
  V2Room room;
};
struct V2ServerError {
  std::string code;
  std::string message;
  std::optional<std::string> requestId;
};
// The room's confirmation of the deck it holds for this seat: nothing to do with it here.
struct V2OwnDeckConfirmation {};
// A projection or event whose body passes its check. Its envelope keys are not yet looked at: the
// store's own packet check decides on them.
struct V2ProjectionPacket {};
struct V2EventPacket {};

using V2ServerMessage = std::variant<V2Welcome, V2RequestResult, V2RoomUpdate, V2ServerError, V2OwnDeckConfirmation,
                                     V2ProjectionPacket, V2EventPacket, V2CommandReceipt>;

// Who this client is, for the messages that must name its own room and player.
struct V2Seat {
  std::optional<std::string> roomId;
  std::optional<std::string> playerId;
};

struct V2ServerMessageRead {
  core::Result<V2ServerMessage, core::ReadProblem> message = core::fail(core::ReadProblem::Unrecognised);
  std::optional<Json> value;  // the parsed frame, kept for the store (absent when unreadable)

  bool unreadable() const { return !message.ok() && message.error() == core::ReadProblem::Unreadable; }
  bool unrecognised() const { return !message.ok() && message.error() == core::ReadProblem::Unrecognised; }
};

// Texts the session shows for frames it cannot use.
inline constexpr std::string_view kUnreadableFrameText = "V2 服务端返回了无效 JSON。";
inline constexpr std::string_view kUnrecognisedPacketText = "V2 服务端返回了未识别数据包。";

// Classifies in this order: welcome, request-result, room, error, the seat's own owner deck
// confirmation, then a projection, event or receipt whose body passes its check. A frame that
// matches no rule is unrecognised (a rule's type with a failing shape falls through to the next).
V2ServerMessageRead readV2ServerMessage(std::string_view frame, const V2Seat& seat);
std::optional<V2ServerMessage> classifyV2ServerMessage(const Json& value, const V2Seat& seat);

bool isV2Room(const Json& value);
std::optional<V2Room> readV2Room(const Json& value);

// The whole test a frame must pass before any of it reaches the player, as one seat of one room
// sees it: the classification above, the exact envelopes of the store packets, and events
// addressed to the seat. It needs no earlier frame. Answers the reason of a refusal, or none.
std::optional<std::string> v2MessageRefusal(std::string_view frame, const V2Seat& seat);

}  // namespace lumenfall::v2
