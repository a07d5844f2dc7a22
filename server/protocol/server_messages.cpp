/*
 * Builds outgoing messages as JSON values, which toFrame then turns into the text put on the wire.
 * The builders hold no state and do not check what they are given, so cursors and versions must
 * already agree. Optional parts are left out when unset instead of being written as null. Error
 * texts alone are altered on the way, by boundedMessage.
 */
#include "server/protocol/server_messages.h"

#include "server/protocol/error_texts.h"

namespace lumenfall::server {
namespace {

// Error texts are bounded on the wire; cut at a character boundary well inside that bound.
std::string boundedMessage(std::string_view message) {
  // Counts bytes, not characters. With the dots added, a shortened message has at most 403 bytes.
  constexpr std::size_t kMaxBytes = 400;
  std::string out(message.substr(0, kMaxBytes));
  if (message.size() > kMaxBytes) {
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
    // The loop above removed trailing continuation bytes, so a lead byte left here has lost its
    // character. In text of three-byte characters, 400 bytes hold 133 whole ones and one lead
    // byte; dropping it leaves 399. A character that ended exactly at the cut goes too.
    if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
    out += "...";
  }
  // Keeps an empty or blank text from reaching the player; a shortened one never counts as blank
  // because of its dots.
  if (trimWhiteSpace(out).empty()) out = texts::kRequestRefused;
  return out;
}

}  // namespace

Frame toFrame(const Json& message) {
  // Writes one line without indentation and leaves non-ASCII text as UTF-8. The result is shared
  // and constant, so one frame can be queued for several connections without copying.
  return std::make_shared<const std::string>(message.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Json welcomeMessage(const std::optional<SessionGrant>& session, std::optional<bool> resumed) {
  Json out = {{"type", "welcome"}, {"protocolVersion", "0.2.1"}};
  if (session) {
    out["session"] = {
        {"roomId", session->roomId}, {"playerId", session->playerId}, {"resumeToken", session->resumeToken}};
  }
  // Tests whether a value was given, so false is still written.
  if (resumed) out["resumed"] = *resumed;
  return out;
}

Json errorMessage(std::string_view code, std::string_view message, const std::optional<std::string>& requestId) {
  Json out = {{"type", "error"}, {"code", code}, {"message", boundedMessage(message)}};
  if (requestId) out["requestId"] = *requestId;
  return out;
}

Json pongMessage() {
  // The JSON library reads a list of pairs that start with a string as an object, so even this
  // single pair becomes an object and not an array.
  return {{"type", "pong"}};
}

Json requestResultMessage(const RequestResult& result) {
  // This builder reports success only; a failed request is answered through errorMessage.
  Json out = {{"type", "request-result"}, {"requestId", result.requestId}, {"ok", true}};
  if (result.commandId) out["commandId"] = *result.commandId;
  if (result.appliedVersion) out["appliedVersion"] = *result.appliedVersion;
  if (result.eventSeq) out["eventSeq"] = *result.eventSeq;
  if (result.roomVersion) out["roomVersion"] = *result.roomVersion;
  if (result.roomEventSeq) out["roomEventSeq"] = *result.roomEventSeq;
  if (result.duplicate) out["duplicate"] = *result.duplicate;
  return out;
}

Json roomMessage(Json room) {
  return {{"type", "room"}, {"room", std::move(room)}};
}

// The events are taken by value so that a caller can move a long list in; the two cursors are
// written as given.
Json roomEventsMessage(const std::string& roomId, std::int64_t after, std::int64_t next, std::int64_t roomVersion,
                       Json events) {
  return {{"type", "room-events"},    {"roomId", roomId},           {"afterRoomEventSeq", after},
          {"nextRoomEventSeq", next}, {"roomVersion", roomVersion}, {"events", std::move(events)}};
}

Json roomChatMessage(const std::string& roomId, std::int64_t after, std::int64_t next, Json messages) {
  return {{"type", "room-chat"},
          {"roomId", roomId},
          {"afterChatSeq", after},
          {"nextChatSeq", next},
          {"messages", std::move(messages)}};
}

Json roomChatAcceptedMessage(const std::string& roomId, const std::string& requestId, const std::string& messageId,
                             std::int64_t seq, bool duplicate) {
  return {{"type", "room-chat-accepted"}, {"roomId", roomId}, {"requestId", requestId},
          {"messageId", messageId},       {"seq", seq},       {"duplicate", duplicate}};
}

Json projectionMessage(const std::string& roomId, Json projection) {
  return {{"type", "projection"}, {"roomId", roomId}, {"projection", std::move(projection)}};
}

Json eventsMessage(const std::string& roomId, std::int64_t after, std::int64_t next, std::int64_t version,
                   Json events) {
  return {{"type", "events"},     {"roomId", roomId},   {"afterEventSeq", after},
          {"nextEventSeq", next}, {"version", version}, {"events", std::move(events)}};
}

}  // namespace lumenfall::server
