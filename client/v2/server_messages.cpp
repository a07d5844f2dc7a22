/*
 * Turns one text frame from the service into a typed message, or says why it cannot be used.
 * readV2ServerMessage parses the text and classifyV2ServerMessage tries the rules in turn, passing
 * the value on when one does not match. Projections and events come back as empty markers, and
 * their content stays in the parsed value. v2MessageRefusal runs the same reading and adds the
 * envelope and addressing checks, so both entry points share one classification.
 */
#include "client/v2/server_messages.h"

#include "client/core/json_access.h"
#include "client/duel/owner_deck_confirmation.h"
#include "client/v2/event_checks.h"
#include "client/v2/match_state.h"
#include "client/v2/projection_checks.h"

namespace lumenfall::v2 {
namespace {

using core::member;

bool isTypeOf(const Json& value, std::string_view type) {
  return core::textEquals(member(value, "type"), type);
}

// Callers check that the member is a string before they take its text here.
std::string textAt(const Json& record, std::string_view key) {
  return std::string(core::textOf(member(record, key)));
}

std::optional<V2SessionInfo> sessionInfoOf(const Json& value) {
  const Json& roomId = member(value, "roomId");
  const Json& playerId = member(value, "playerId");
  const Json& resumeToken = member(value, "resumeToken");
  // One missing or mistyped member refuses the whole seat; empty strings pass.
  if (!roomId.is_string() || !playerId.is_string() || !resumeToken.is_string()) return std::nullopt;
  return V2SessionInfo{textAt(value, "roomId"), textAt(value, "playerId"), textAt(value, "resumeToken")};
}

std::optional<V2Welcome> welcomeOf(const Json& value) {
  if (!isTypeOf(value, "welcome") || !core::textEquals(member(value, "protocolVersion"), kProtocolVersion)) {
    return std::nullopt;
  }
  const Json& session = member(value, "session");
  // A missing member reads as a discarded value. A welcome without a session is accepted and
  // carries none, but a malformed session refuses the whole welcome instead of passing for an
  // absent one.
  if (session.is_discarded()) return V2Welcome{};
  std::optional<V2SessionInfo> info = sessionInfoOf(session);
  if (!info) return std::nullopt;
  return V2Welcome{std::move(info)};
}

std::optional<V2RequestResult> requestResultOf(const Json& value) {
  const Json& ok = member(value, "ok");
  // A result with ok false is not accepted. The boolean test comes before get, which throws on
  // another type.
  if (!isTypeOf(value, "request-result") || !member(value, "requestId").is_string() || !ok.is_boolean() ||
      !ok.get<bool>()) {
    return std::nullopt;
  }
  return V2RequestResult{textAt(value, "requestId")};
}

std::optional<V2ServerError> errorOf(const Json& value) {
  const Json& requestId = member(value, "requestId");
  // requestId may be absent, but one that is present and not a string refuses the error.
  if (!isTypeOf(value, "error") || !member(value, "code").is_string() || !member(value, "message").is_string() ||
      (!requestId.is_discarded() && !requestId.is_string())) {
    return std::nullopt;
  }
  V2ServerError error{textAt(value, "code"), textAt(value, "message"), std::nullopt};
  if (requestId.is_string()) error.requestId = std::string(core::textOf(requestId));
  return error;
}

// While the seat lacks a room or a player, no confirmation counts as its own.
bool isOwnDeckConfirmation(const Json& value, const V2Seat& seat) {
  return isTypeOf(value, "owner-deck-confirmation") && seat.roomId && seat.playerId &&
         duel::isOwnerDeckConfirmation(value) && core::textEquals(member(value, "roomId"), *seat.roomId) &&
         core::textEquals(member(value, "playerId"), *seat.playerId);
}

// Serves as check and conversion in one: isV2Room asks whether there is a status, and readV2Room
// takes it.
std::optional<V2RoomStatus> roomStatusOf(const Json& value) {
  if (core::textEquals(value, "waiting")) return V2RoomStatus::Waiting;
  if (core::textEquals(value, "playing")) return V2RoomStatus::Playing;
  if (core::textEquals(value, "ended")) return V2RoomStatus::Ended;
  return std::nullopt;
}

bool isRoomPlayer(const Json& value) {
  return member(value, "id").is_string() && member(value, "name").is_string() &&
         member(value, "connected").is_boolean() && member(value, "ready").is_boolean() &&
         member(value, "deckSubmitted").is_boolean();
}

}  // namespace

bool isV2Room(const Json& value) {
  return member(value, "roomId").is_string() && roomStatusOf(member(value, "status")).has_value() &&
         member(value, "rulesetId").is_string() && member(value, "roomVersion").is_number() &&
         isArrayOf(member(value, "players"), isRoomPlayer);
}

std::optional<V2Room> readV2Room(const Json& value) {
  // This gate lets the code below dereference the status and take booleans without testing again,
  // so a member newly read here needs its check in isV2Room or isRoomPlayer.
  if (!isV2Room(value)) return std::nullopt;
  V2Room room;
  room.roomId = textAt(value, "roomId");
  room.status = *roomStatusOf(member(value, "status"));
  room.rulesetId = textAt(value, "rulesetId");
  room.roomVersion = core::numberOf(member(value, "roomVersion"));
  for (const Json& player : core::itemsOf(member(value, "players"))) {
    room.players.push_back({textAt(player, "id"), textAt(player, "name"), member(player, "connected").get<bool>(),
                            member(player, "ready").get<bool>(), member(player, "deckSubmitted").get<bool>()});
  }
  return room;
}

std::optional<V2ServerMessage> classifyV2ServerMessage(const Json& value, const V2Seat& seat) {
  if (!core::isRecord(value)) return std::nullopt;
  if (auto welcome = welcomeOf(value)) return V2ServerMessage(std::move(*welcome));
  if (auto result = requestResultOf(value)) return V2ServerMessage(std::move(*result));
  // A room with a failing shape does not return here but runs on through the later rules.
  if (isTypeOf(value, "room")) {
    if (auto room = readV2Room(member(value, "room"))) return V2ServerMessage(V2RoomUpdate{std::move(*room)});
  }
  if (auto error = errorOf(value)) return V2ServerMessage(std::move(*error));
  if (isOwnDeckConfirmation(value, seat)) return V2ServerMessage(V2OwnDeckConfirmation{});
  if (isTypeOf(value, "projection") && isV2Projection(member(value, "projection"))) {
    return V2ServerMessage(V2ProjectionPacket{});
  }
  if (isTypeOf(value, "event") && isV2Event(member(value, "event"))) return V2ServerMessage(V2EventPacket{});
  // No type test stands before this one; the receipt reader gets whatever the other rules left.
  if (auto receipt = readV2CommandReceipt(value)) return V2ServerMessage(std::move(*receipt));
  return std::nullopt;
}

V2ServerMessageRead readV2ServerMessage(std::string_view frame, const V2Seat& seat) {
  V2ServerMessageRead read;
  // Broken text comes back as a discarded value, which keeps it apart from valid JSON of an
  // unknown kind: the text [1] parses, is no record and so stays unrecognised.
  Json value = Json::parse(frame, nullptr, false);
  if (value.is_discarded()) {
    read.message = core::fail(core::ReadProblem::Unreadable);
    return read;
  }
  // The message starts out as unrecognised and is replaced on a match. Classifying must come
  // before the move, since it reads value.
  if (auto message = classifyV2ServerMessage(value, seat)) read.message = std::move(*message);
  read.value = std::move(value);
  return read;
}

std::optional<std::string> v2MessageRefusal(std::string_view frame, const V2Seat& seat) {
  const V2ServerMessageRead read = readV2ServerMessage(frame, seat);
  // This test goes first because the later branches dereference read.value, which an unreadable
  // frame leaves empty.
  if (read.unreadable()) return std::string(kUnreadableFrameText);
  if (read.unrecognised()) {
    // Name the failing part when the frame is plainly a projection or an event.
    if (isTypeOf(*read.value, "projection")) return std::string(reasons::kProjectionGuard);
    if (isTypeOf(*read.value, "event")) return std::string(reasons::kEventGuard);
    return std::string(kUnrecognisedPacketText);
  }
  // Classifying looked at the body of these packets; their envelope is tested here.
  const bool storePacket =
      std::holds_alternative<V2ProjectionPacket>(*read.message) || std::holds_alternative<V2EventPacket>(*read.message);
  if (storePacket && !isV2StorePacket(*read.value)) return std::string(reasons::kPacketGuard);
  if (std::holds_alternative<V2EventPacket>(*read.message)) {
    // A seat without a player gives an empty viewer, and the addressing check still runs with it.
    const Viewer viewer = seat.playerId ? Viewer(*seat.playerId) : std::nullopt;
    if (!isAddressedToViewer(member(*read.value, "event"), viewer)) return std::string(reasons::kEventNotAddressed);
  }
  return std::nullopt;
}

}  // namespace lumenfall::v2
