/*
 * Turns a text frame from the server into one typed message or a read problem. The frame is parsed
 * to JSON, its type is looked up in a table, and the reader found there checks the record and
 * builds the message. A reader answers nullopt on a fault, which becomes Unrecognised, so callers
 * do not receive half-read messages; Unreadable is kept for text that is not JSON. Batches must
 * also agree with the sequence range they declare. Nothing is remembered between frames, so order
 * across messages is left to the caller.
 */
#include "client/room/server_messages.h"

#include "client/core/json_access.h"

namespace lumenfall::room {

using core::countOf;
using core::hasAllowedKeys;
using core::hasExactKeys;
using core::isBoundedText;
using core::isCleanToken;
using core::isCount;
using core::Json;
using core::member;
using core::textOf;

namespace {

// Does no checking itself. Readers call it on fields they have already checked; optionalText is
// the exception, and there the ok flag guards the result.
std::string text(const Json& record, std::string_view key) {
  return std::string(textOf(member(record, key)));
}

// An absent field is fine and gives nullopt. A malformed one clears ok but still returns a value,
// so the caller must test ok before using the result. The flag is never set back to true, which
// lets one flag serve several calls.
std::optional<std::string> optionalText(const Json& record, std::string_view key, std::size_t bound, bool& ok) {
  if (!record.contains(key)) return std::nullopt;
  if (!isBoundedText(member(record, key), bound)) ok = false;
  return text(record, key);
}

// Follows the same contract as optionalText: the number means something only while ok is still
// true.
std::optional<std::int64_t> optionalCount(const Json& record, std::string_view key, bool& ok) {
  if (!record.contains(key)) return std::nullopt;
  if (!isCount(member(record, key))) ok = false;
  return countOf(member(record, key));
}

std::optional<ServerMessage> readWelcome(const Json& value) {
  if (!hasAllowedKeys(value, {"type", "protocolVersion"}, {"session", "resumed"}) ||
      !isBoundedText(member(value, "protocolVersion"), 32)) {
    return std::nullopt;
  }
  Welcome welcome{text(value, "protocolVersion"), std::nullopt, std::nullopt};
  if (value.contains("session")) {
    welcome.session = readSessionRecord(member(value, "session"));
    // A session that is present but malformed rejects the whole welcome; treating it as absent
    // would hide the fault.
    if (!welcome.session) return std::nullopt;
  }
  // Absent and false stay distinct: without the key, resumed remains nullopt.
  if (value.contains("resumed")) {
    if (!member(value, "resumed").is_boolean()) return std::nullopt;
    welcome.resumed = member(value, "resumed").get<bool>();
  }
  return welcome;
}

std::optional<ServerMessage> readRoomUpdate(const Json& value) {
  if (!hasAllowedKeys(value, {"type", "room"})) return std::nullopt;
  auto room = readRoomRecord(member(value, "room"));
  if (!room) return std::nullopt;
  return RoomUpdate{std::move(*room)};
}

std::optional<ServerMessage> readRoomEvents(const Json& value) {
  if (!hasAllowedKeys(value, {"type", "roomId", "afterRoomEventSeq", "nextRoomEventSeq", "roomVersion", "events"}) ||
      !isBoundedText(member(value, "roomId"), 64) || !isCount(member(value, "afterRoomEventSeq")) ||
      !isCount(member(value, "nextRoomEventSeq")) || !isCount(member(value, "roomVersion")) ||
      !member(value, "events").is_array()) {
    return std::nullopt;
  }
  RoomEvents batch{text(value, "roomId"),
                   countOf(member(value, "afterRoomEventSeq")),
                   countOf(member(value, "nextRoomEventSeq")),
                   countOf(member(value, "roomVersion")),
                   {}};
  // Equal bounds are allowed; only a range that runs backwards is refused.
  if (batch.afterRoomEventSeq > batch.nextRoomEventSeq) return std::nullopt;
  std::vector<std::int64_t> seqs;
  for (const Json& entry : member(value, "events")) {
    auto event = readRoomEvent(entry);
    // Each event names its room as well, and a single one from another room rejects the entire
    // batch.
    if (!event || event->roomId != batch.roomId) return std::nullopt;
    seqs.push_back(event->seq);
    batch.events.push_back(std::move(*event));
  }
  // The numbers were gathered in arrival order, so the window is checked once over the full batch.
  if (!withinSequenceWindow(seqs, batch.afterRoomEventSeq, batch.nextRoomEventSeq)) return std::nullopt;
  return batch;
}

// The limit is inclusive: 2000 messages pass and 2001 are refused before any of them is read.
constexpr std::size_t kMaxChatBatch = 2000;

std::optional<ServerMessage> readRoomChat(const Json& value) {
  if (!hasExactKeys(value, {"type", "roomId", "afterChatSeq", "nextChatSeq", "messages"}) ||
      !isCleanToken(member(value, "roomId"), 64) || !isCount(member(value, "afterChatSeq")) ||
      !isCount(member(value, "nextChatSeq"))) {
    return std::nullopt;
  }
  RoomChat chat{
      text(value, "roomId"), countOf(member(value, "afterChatSeq")), countOf(member(value, "nextChatSeq")), {}};
  const Json& messages = member(value, "messages");
  // The count must fill the range exactly. With after 10 and next 13, three messages are needed,
  // numbered 11, 12 and 13; equal bounds need an empty list. The backwards range is ruled out
  // first.
  if (chat.nextChatSeq < chat.afterChatSeq || !messages.is_array() || messages.size() > kMaxChatBatch ||
      static_cast<std::int64_t>(messages.size()) != chat.nextChatSeq - chat.afterChatSeq) {
    return std::nullopt;
  }
  for (const Json& entry : messages) {
    auto message = readChatMessage(entry);
    // Chat sequence numbers are contiguous: the i-th message is after + i + 1.
    if (!message || message->seq != chat.afterChatSeq + static_cast<std::int64_t>(chat.messages.size()) + 1) {
      return std::nullopt;
    }
    // Added only after the number check, which uses the current size as the index of the message
    // being read.
    chat.messages.push_back(std::move(*message));
  }
  return chat;
}

std::optional<ServerMessage> readRoomChatAccepted(const Json& value) {
  // All keys are required here, so duplicate is a plain bool, whereas a request result may leave
  // it out.
  if (!hasExactKeys(value, {"type", "roomId", "requestId", "messageId", "seq", "duplicate"}) ||
      !isCleanToken(member(value, "roomId"), 64) || !isCleanToken(member(value, "requestId"), 128) ||
      !isCleanToken(member(value, "messageId"), 128) || !isCount(member(value, "seq"), 1) ||
      !member(value, "duplicate").is_boolean()) {
    return std::nullopt;
  }
  return RoomChatAccepted{text(value, "roomId"), text(value, "requestId"), text(value, "messageId"),
                          countOf(member(value, "seq")), member(value, "duplicate").get<bool>()};
}

std::optional<ServerMessage> readRequestResult(const Json& value) {
  // Only a literal true is accepted for ok; false or the number 1 makes the message unrecognised.
  if (!hasAllowedKeys(value, {"type", "requestId", "ok"},
                      {"commandId", "appliedVersion", "eventSeq", "roomVersion", "roomEventSeq", "duplicate"}) ||
      !isBoundedText(member(value, "requestId"), 128) || member(value, "ok") != Json(true)) {
    return std::nullopt;
  }
  bool ok = true;
  RequestResult result{text(value, "requestId"),
                       optionalText(value, "commandId", 128, ok),
                       optionalCount(value, "appliedVersion", ok),
                       optionalCount(value, "eventSeq", ok),
                       optionalCount(value, "roomVersion", ok),
                       optionalCount(value, "roomEventSeq", ok),
                       std::nullopt};
  if (value.contains("duplicate")) {
    if (!member(value, "duplicate").is_boolean()) return std::nullopt;
    result.duplicate = member(value, "duplicate").get<bool>();
  }
  // Tested once after all optional fields are read, so one malformed field discards the result
  // built above.
  if (!ok) return std::nullopt;
  return result;
}

std::optional<ServerMessage> readError(const Json& value) {
  // The code must be in the known list. An error with a new code is therefore not passed on as an
  // error but comes out as unrecognised.
  if (!hasAllowedKeys(value, {"type", "code", "message"}, {"requestId"}) ||
      !core::isOneOf(member(value, "code"), kErrorCodes) || !isBoundedText(member(value, "message"), 512)) {
    return std::nullopt;
  }
  bool ok = true;
  ErrorMessage error{text(value, "code"), text(value, "message"), optionalText(value, "requestId", 128, ok)};
  if (!ok) return std::nullopt;
  return error;
}

std::optional<ServerMessage> readPong(const Json& value) {
  // A pong has no content, and any key besides type rejects it.
  if (!hasAllowedKeys(value, {"type"})) return std::nullopt;
  return Pong{};
}

std::optional<ServerMessage> readProjection(const Json& value) {
  if (!hasAllowedKeys(value, {"type", "roomId", "projection"}) || !isBoundedText(member(value, "roomId"), 64)) {
    return std::nullopt;
  }
  auto projection = readFoundationProjection(member(value, "projection"));
  if (!projection) return std::nullopt;
  return ProjectionMessage{text(value, "roomId"), std::move(*projection)};
}

std::optional<ServerMessage> readEvents(const Json& value) {
  if (!hasAllowedKeys(value, {"type", "roomId", "afterEventSeq", "nextEventSeq", "version", "events"}) ||
      !isBoundedText(member(value, "roomId"), 64) || !isCount(member(value, "afterEventSeq")) ||
      !isCount(member(value, "nextEventSeq")) || !isCount(member(value, "version")) ||
      !member(value, "events").is_array()) {
    return std::nullopt;
  }
  EventsMessage batch{text(value, "roomId"),
                      countOf(member(value, "afterEventSeq")),
                      countOf(member(value, "nextEventSeq")),
                      countOf(member(value, "version")),
                      {}};
  // The same range rules as for room events apply, but match events are not compared with the room
  // id of the batch.
  if (batch.afterEventSeq > batch.nextEventSeq) return std::nullopt;
  std::vector<std::int64_t> seqs;
  for (const Json& entry : member(value, "events")) {
    auto event = readMatchEvent(entry);
    if (!event) return std::nullopt;
    seqs.push_back(event->seq);
    batch.events.push_back(std::move(*event));
  }
  if (!withinSequenceWindow(seqs, batch.afterEventSeq, batch.nextEventSeq)) return std::nullopt;
  return batch;
}

std::optional<ServerMessage> readDuelProjectionMessage(const Json& value) {
  // The room id needs only to be non-blank here; no length bound is applied, unlike in
  // readProjection.
  if (!hasAllowedKeys(value, {"type", "roomId", "projection"}) || !core::isNonBlank(member(value, "roomId"))) {
    return std::nullopt;
  }
  auto projection = duel::readDuelProjection(member(value, "projection"));
  if (!projection) return std::nullopt;
  // Carries the projection twice, typed and as received. The JSON copy is const and shared, so
  // copying the message does not copy it again.
  return DuelProjectionMessage{text(value, "roomId"), std::move(*projection),
                               std::make_shared<const Json>(member(value, "projection"))};
}

std::optional<ServerMessage> readOwnerDeckConfirmationMessage(const Json& value) {
  // The whole record is handed over, type included, so every check on this message lies with the
  // duel reader.
  auto confirmation = duel::readOwnerDeckConfirmation(value);
  if (!confirmation) return std::nullopt;
  return *confirmation;
}

using Reader = std::optional<ServerMessage> (*)(const Json&);
// Pairs a type name with its reader. All readers share one signature so that a single table can
// hold them.
struct TypeReader {
  std::string_view type;
  Reader read;
};
// A new message type needs a row here besides its reader; without one, readServerMessage reports
// it as unrecognised.
constexpr TypeReader kReaders[] = {
    {"welcome", readWelcome},
    {"room", readRoomUpdate},
    {"room-events", readRoomEvents},
    {"room-chat", readRoomChat},
    {"room-chat-accepted", readRoomChatAccepted},
    {"request-result", readRequestResult},
    {"error", readError},
    {"pong", readPong},
    {"projection", readProjection},
    {"events", readEvents},
    {"duel-projection", readDuelProjectionMessage},
    {"owner-deck-confirmation", readOwnerDeckConfirmationMessage},
};

}  // namespace

ServerMessageRead readServerMessage(const Json& value) {
  const auto unrecognised = core::fail(core::ReadProblem::Unrecognised);
  if (!core::isRecord(value)) return unrecognised;
  const Json& type = member(value, "type");
  if (!type.is_string()) return unrecognised;
  for (const auto& reader : kReaders) {
    if (reader.type != textOf(type)) continue;
    // The matching type settles the outcome: if its reader refuses the record, no further row is
    // tried.
    if (auto message = reader.read(value)) return std::move(*message);
    return unrecognised;
  }
  return unrecognised;
}

ServerMessageRead readServerMessage(std::string_view frame) {
  // The last argument turns parse exceptions off, so broken text comes back as a discarded value.
  // Valid JSON that is not a record, such as a bare 5, passes this step and is refused as
  // unrecognised in the other overload.
  const Json value = Json::parse(frame, nullptr, false);
  if (value.is_discarded()) return core::fail(core::ReadProblem::Unreadable);
  return readServerMessage(value);
}

}  // namespace lumenfall::room
