// Messages the room service sends, each read by the exact test of its type. A frame that does not
// parse is unreadable; one that parses but fails its test (or has an unknown type) is unrecognised.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "client/core/result.h"
#include "client/duel/duel_projection.h"
#include "client/duel/owner_deck_confirmation.h"
#include "client/room/foundation_records.h"
#include "client/room/room_records.h"

namespace lumenfall::room {

inline constexpr std::array<std::string_view, 22> kErrorCodes{
    "protocol-error",    "handshake-required", "already-in-room",       "room-not-found", "room-full",
    "invalid-token",     "session-replaced",   "command-rejected",      "stale-version",  "idempotency-conflict",
    "capacity-exceeded", "invalid-deck",       "invalid_command",       "not_your_turn",  "prompt_required",
    "prompt_not_found",  "prompt_expired",     "invalid_prompt_answer", "card_not_found", "not_enough_mana",
    "judge_required",    "game_ended"};

struct Welcome {
  std::string protocolVersion;
  std::optional<SessionRecord> session;
  std::optional<bool> resumed;
};

struct RoomUpdate {
  RoomRecord room;
};

struct RoomEvents {
  std::string roomId;
  std::int64_t afterRoomEventSeq = 0;
  std::int64_t nextRoomEventSeq = 0;
  std::int64_t roomVersion = 0;
  std::vector<RoomEvent> events;
};

struct RoomChat {
  std::string roomId;
  std::int64_t afterChatSeq = 0;
  std::int64_t nextChatSeq = 0;
  std::vector<ChatMessage> messages;
};

struct RoomChatAccepted {
  std::string roomId;
  std::string requestId;
  std::string messageId;
  std::int64_t seq = 0;
  bool duplicate = false;
};

struct RequestResult {
  std::string requestId;
  std::optional<std::string> commandId;
  std::optional<std::int64_t> appliedVersion;
  std::optional<std::int64_t> eventSeq;
  std::optional<std::int64_t> roomVersion;
  std::optional<std::int64_t> roomEventSeq;
  std::optional<bool> duplicate;
};

struct ErrorMessage {
  std::string code;
  std::string message;
  std::optional<std::string> requestId;
};

struct Pong {};

struct ProjectionMessage {
  std::string roomId;
  FoundationProjection projection;
};

struct EventsMessage {
  std::string roomId;
  std::int64_t afterEventSeq = 0;
  std::int64_t nextEventSeq = 0;
  std::int64_t version = 0;
  std::vector<MatchEvent> events;
};

struct DuelProjectionMessage {
  std::string roomId;
  duel::DuelProjection projection;
  // The accepted projection exactly as received: what a replay records of this frame.
  std::shared_ptr<const core::Json> received;
};

using ServerMessage =
    std::variant<Welcome, RoomUpdate, RoomEvents, RoomChat, RoomChatAccepted, RequestResult, ErrorMessage, Pong,
                 ProjectionMessage, EventsMessage, DuelProjectionMessage, duel::OwnerDeckConfirmation>;

using ServerMessageRead = core::Result<ServerMessage, core::ReadProblem>;

ServerMessageRead readServerMessage(std::string_view frame);
// The same test on an already parsed value (Unreadable is never answered).
ServerMessageRead readServerMessage(const core::Json& value);

}  // namespace lumenfall::room
