// Messages the client sends to the room service, with their fields in the order they are written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/core/value_checks.h"
#include "client/room/foundation_records.h"
#include "client/room/room_records.h"

namespace lumenfall::room {

// Request ids: a kind word, a hyphen and one counter for the whole run, incremented before each use.
class RequestIds {
 public:
  std::string next(std::string_view kind);
  std::uint64_t last() const { return counter_; }

 private:
  std::uint64_t counter_ = 0;
};

struct HelloResume {
  std::string roomId;
  std::string resumeToken;
  std::optional<std::int64_t> afterEventSeq;
  std::optional<std::int64_t> afterRoomEventSeq;
};

core::Json helloMessage(const std::optional<HelloResume>& resume);
core::Json pingMessage();
core::Json createRoomMessage(std::string requestId, std::string playerName, std::string rulesetId,
                             const std::optional<EventRegion>& region);
core::Json joinRoomMessage(std::string requestId, std::string roomId, std::string playerName);
// Null when the deck is malformed (a zone that is not an array, an entry without a card id); such a
// deck is never sent.
std::optional<core::Json> submitDeckMessage(std::string requestId, std::int64_t expectedRoomVersion,
                                            const core::Json& deck);
core::Json setReadyMessage(std::string requestId, std::int64_t expectedRoomVersion, bool ready);
core::Json syncEventsMessage(std::string requestId, std::optional<std::int64_t> afterEventSeq,
                             std::optional<std::int64_t> afterRoomEventSeq);
core::Json chatSendMessage(std::string requestId, std::string messageId, std::string text);
core::Json chatSyncMessage(std::string requestId, std::int64_t afterChatSeq);
core::Json commandMessage(std::string requestId, std::string commandId, std::int64_t expectedVersion,
                          const FoundationCommand& command);
// `commandProfile` is written first, and only for projections that name it.
core::Json duelCommandMessage(const std::optional<std::string>& commandProfile, std::string requestId,
                              std::string commandId, std::int64_t expectedVersion, core::Json command);

// The wire form of a deck: zones in their fixed order, each an array of {cardId, quantity}; entries
// whose quantity is not a positive safe integer are left out, and so are zones left empty.
std::optional<core::Json> deckWireForm(const core::Json& deck);

// Frames are serialised with invalid text replaced rather than thrown on.
std::string serialiseFrame(const core::Json& message);

}  // namespace lumenfall::room
