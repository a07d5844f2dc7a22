/*
 * Builds the JSON messages the client sends to the room service. Each message starts in typed,
 * which sets its type, and then gains its own fields; optional ones are left out when absent
 * rather than written as null. A deck passes through deckWireForm before submitDeckMessage wraps
 * it, and serialiseFrame turns a finished message into text. RequestIds holds the only state, its
 * counter.
 */
#include "client/room/client_messages.h"

#include <array>

#include "client/core/json_access.h"

namespace lumenfall::room {

using core::Json;

namespace {

// The order here is the order in which zones are written. A deck key that is not listed is ignored
// without rejecting the deck.
constexpr std::array<std::string_view, 6> kWireZones{"mainDeck", "runes",        "legend",
                                                     "champion", "battlefields", "sideboard"};

Json typed(std::string_view type) {
  Json message = Json::object();
  message["type"] = type;
  return message;
}

}  // namespace

// All kinds share the counter, so a first call with "join" gives "join-1" and a following one with
// "chat" gives "chat-2".
std::string RequestIds::next(std::string_view kind) {
  return std::string(kind) + "-" + std::to_string(++counter_);
}

Json helloMessage(const std::optional<HelloResume>& resume) {
  Json message = typed("hello");
  message["protocolVersion"] = kProtocolVersion;
  if (resume) {
    message["roomId"] = resume->roomId;
    message["resumeToken"] = resume->resumeToken;
    // Presence is tested, not the value, so a position of 0 is still sent. The two positions are
    // independent and either may be missing.
    if (resume->afterEventSeq) message["afterEventSeq"] = *resume->afterEventSeq;
    if (resume->afterRoomEventSeq) message["afterRoomEventSeq"] = *resume->afterRoomEventSeq;
  }
  return message;
}

Json pingMessage() {
  return typed("ping");
}

Json createRoomMessage(std::string requestId, std::string playerName, std::string rulesetId,
                       const std::optional<EventRegion>& region) {
  Json message = typed("create-room");
  message["requestId"] = std::move(requestId);
  message["playerName"] = std::move(playerName);
  message["rulesetId"] = std::move(rulesetId);
  if (region) {
    Json constructed = Json::object();
    constructed["regionCode"] = region->regionCode;
    constructed["eventDate"] = region->eventDate;
    message["constructedRegion"] = std::move(constructed);
  }
  return message;
}

Json joinRoomMessage(std::string requestId, std::string roomId, std::string playerName) {
  Json message = typed("join-room");
  message["requestId"] = std::move(requestId);
  message["roomId"] = std::move(roomId);
  message["playerName"] = std::move(playerName);
  return message;
}

// Builds a fresh object and leaves the given deck untouched. One malformed entry rejects the whole
// deck, while an unusable quantity drops only its own entry.
std::optional<Json> deckWireForm(const Json& deck) {
  if (!core::isRecord(deck)) return std::nullopt;
  Json wire = Json::object();
  for (const auto zone : kWireZones) {
    const Json& entries = core::member(deck, zone);
    // A discarded value is skipped, but a zone that is present as null is not an array and rejects
    // the deck.
    if (entries.is_discarded()) continue;
    if (!entries.is_array()) return std::nullopt;
    Json kept = Json::array();
    for (const Json& entry : entries) {
      // The card id is checked before the quantity, so an entry without an id rejects the deck
      // even if its quantity would have dropped it.
      if (!core::isRecord(entry) || !core::isNonEmptyString(core::member(entry, "cardId"))) return std::nullopt;
      const Json& quantity = core::member(entry, "quantity");
      if (!core::isPositiveCount(quantity)) continue;
      Json written = Json::object();
      written["cardId"] = core::member(entry, "cardId");
      written["quantity"] = core::countOf(quantity);
      kept.push_back(std::move(written));
    }
    // With card a at quantity 2 and card b at 0, the zone holds only a; with b alone, the zone is
    // not written. A deck whose zones all vanish still gives an empty object, not a null result.
    if (!kept.empty()) wire[std::string(zone)] = std::move(kept);
  }
  return wire;
}

std::optional<Json> submitDeckMessage(std::string requestId, std::int64_t expectedRoomVersion, const Json& deck) {
  auto wire = deckWireForm(deck);
  if (!wire) return std::nullopt;
  Json message = typed("submit-deck");
  message["requestId"] = std::move(requestId);
  message["expectedRoomVersion"] = expectedRoomVersion;
  message["deck"] = std::move(*wire);
  return message;
}

Json setReadyMessage(std::string requestId, std::int64_t expectedRoomVersion, bool ready) {
  Json message = typed("set-ready");
  message["requestId"] = std::move(requestId);
  message["expectedRoomVersion"] = expectedRoomVersion;
  message["ready"] = ready;
  return message;
}

Json syncEventsMessage(std::string requestId, std::optional<std::int64_t> afterEventSeq,
                       std::optional<std::int64_t> afterRoomEventSeq) {
  Json message = typed("sync-events");
  message["requestId"] = std::move(requestId);
  if (afterEventSeq) message["afterEventSeq"] = *afterEventSeq;
  if (afterRoomEventSeq) message["afterRoomEventSeq"] = *afterRoomEventSeq;
  return message;
}

Json chatSendMessage(std::string requestId, std::string messageId, std::string text) {
  Json message = typed("room-chat-send");
  message["requestId"] = std::move(requestId);
  message["messageId"] = std::move(messageId);
  message["text"] = std::move(text);
  return message;
}

Json chatSyncMessage(std::string requestId, std::int64_t afterChatSeq) {
  Json message = typed("room-chat-sync");
  message["requestId"] = std::move(requestId);
  message["afterChatSeq"] = afterChatSeq;
  return message;
}

Json commandMessage(std::string requestId, std::string commandId, std::int64_t expectedVersion,
                    const FoundationCommand& command) {
  Json message = typed("command");
  message["requestId"] = std::move(requestId);
  message["commandId"] = std::move(commandId);
  message["expectedVersion"] = expectedVersion;
  message["command"] = toJson(command);
  return message;
}

// The command arrives as finished JSON and is written as it stands, unlike commandMessage, which
// converts a typed command.
Json duelCommandMessage(const std::optional<std::string>& commandProfile, std::string requestId, std::string commandId,
                        std::int64_t expectedVersion, Json command) {
  Json message = typed("duel-command");
  if (commandProfile) message["commandProfile"] = *commandProfile;
  message["requestId"] = std::move(requestId);
  message["commandId"] = std::move(commandId);
  message["expectedVersion"] = expectedVersion;
  message["command"] = std::move(command);
  return message;
}

std::string serialiseFrame(const Json& message) {
  // The -1 asks for one compact line without indentation. Under the library's default handling, a
  // player name or chat text with invalid UTF-8 would throw here; with replace, the bad bytes
  // become U+FFFD.
  return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace lumenfall::room
