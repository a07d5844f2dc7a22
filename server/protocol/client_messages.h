/*
 * The records are plain data, filled by readClientMessage and handed on inside one variant.
 * Required fields have plain types and optional ones are std::optional, so absence stays visible
 * to the code that handles the message. A new message needs a record, a place in the variant and a
 * branch in the reader.
 */
#pragma once
// Readers of the messages clients send over the room protocol: each frame becomes one typed record or
// a rejection carrying the error code to answer with.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "server/catalog/deck_wire.h"
#include "server/catalog/demo_catalog.h"

namespace lumenfall::server {

// welcomeMessage writes the same version as a literal, so the two must be changed together.
inline constexpr std::string_view kProtocolVersion = "0.2.1";
inline constexpr std::string_view kSyntheticDemo = "synthetic-demo";
inline constexpr std::string_view kFoundation = "lumenfall-foundation";
inline constexpr std::string_view kDuel = "lumenfall-duel";

struct HelloMessage {
  std::string protocolVersion;
  // Present exactly when resumeToken is; the reader refuses one without the other.
  std::optional<std::string> roomId;
  std::optional<std::string> resumeToken;
  std::optional<std::int64_t> afterEventSeq;
  std::optional<std::int64_t> afterRoomEventSeq;
};
struct PingMessage {};
struct CreateRoomMessage {
  std::string requestId;
  std::string playerName;
  std::string rulesetId;
  // The reader accepts it only when rulesetId is kDuel.
  std::optional<EventRegion> constructedRegion;
};
struct JoinRoomMessage {
  std::string requestId;
  std::string roomId;
  std::string playerName;
};
struct SubmitDeckMessage {
  std::string requestId;
  // The 0 is only a starting value: a message without this field is refused.
  std::int64_t expectedRoomVersion = 0;
  DeckWire deck;
};
struct SetReadyMessage {
  std::string requestId;
  std::int64_t expectedRoomVersion = 0;
  bool ready = false;
};
struct SyncEventsMessage {
  std::string requestId;
  std::optional<std::int64_t> afterEventSeq;
  std::optional<std::int64_t> afterRoomEventSeq;
};
struct ChatSendMessage {
  std::string requestId;
  std::string messageId;
  std::string text;
};
struct ChatSyncMessage {
  std::string requestId;
  std::int64_t afterChatSeq = 0;
};
struct CommandMessage {
  std::string requestId;
  std::string commandId;
  std::int64_t expectedVersion = 0;
  Json command;
};
struct DuelCommandMessage {
  std::string requestId;
  std::string commandId;
  std::optional<std::string> commandProfile;
  std::int64_t expectedVersion = 0;
  Json command;
};

using ClientMessage =
    std::variant<HelloMessage, PingMessage, CreateRoomMessage, JoinRoomMessage, SubmitDeckMessage, SetReadyMessage,
                 SyncEventsMessage, ChatSendMessage, ChatSyncMessage, CommandMessage, DuelCommandMessage>;

struct Rejection {
  std::string code;
  std::string message;
  std::optional<std::string> requestId;
};

// Check message first: when it is set the rejection is left empty, and when it is not the
// rejection says what to answer.
struct ClientMessageRead {
  std::optional<ClientMessage> message;
  Rejection rejection;
};

ClientMessageRead readClientMessage(std::string_view frame);

}  // namespace lumenfall::server
