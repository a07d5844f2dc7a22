// What the session does with each frame the server sends.
#include "client/core/client_log.h"
#include "client/core/json_access.h"
#include "client/core/match_log.h"
#include "client/v2/event_checks.h"
#include "client/v2/projection_checks.h"
#include "client/v2/session.h"

namespace lumenfall::v2 {
namespace {

using core::member;

// Where event numbers are remembered when no match or room is known yet.
constexpr std::string_view kUnknownMatchKey = "unknown-match";

}  // namespace

std::string_view roomStatusName(V2RoomStatus status) {
  switch (status) {
    case V2RoomStatus::Waiting:
      return "waiting";
    case V2RoomStatus::Playing:
      return "playing";
    case V2RoomStatus::Ended:
      return "ended";
  }
  return "waiting";
}

namespace {

// handleServerError gives up the recovery seat on these codes, but only when the error names no
// request.
bool seatIsInvalid(std::string_view code) {
  return code == "invalid-token" || code == "room-not-found";
}

// The projection as the match log keeps it: its counters and position, the choice reduced to who
// must answer what.
Json projectionSummary(const Json& projection) {
  Json summary = Json::object();
  for (const char* key : {"stateVersion", "eventSeq", "phase", "turnNumber", "activePlayerId"}) {
    // A discarded lookup is stored as null, so the summary has all five keys whatever the
    // projection lacks.
    summary[key] = member(projection, key).is_discarded() ? Json() : member(projection, key);
  }
  const Json& choice = member(projection, "pendingChoice");
  Json reduced = Json::object();
  if (core::textEquals(member(choice, "status"), "pending")) {
    reduced["status"] = "pending";
    for (const char* key : {"choiceId", "kind", "ownerPlayerId"}) {
      // Unlike the counters above, an absent key is left out here instead of being written as
      // null.
      if (!member(choice, key).is_discarded()) reduced[key] = member(choice, key);
    }
  } else {
    reduced["status"] = "none";
  }
  summary["pendingChoice"] = std::move(reduced);
  return summary;
}

}  // namespace

void V2Session::handleFrame(const std::string& frame) {
  // The reader is given the seat as far as it is known: room and player from the session, only the
  // room before there is one, and empty fields before either.
  V2Seat seat;
  if (session_) {
    seat.roomId = session_->roomId;
    seat.playerId = session_->playerId;
  } else if (room_) {
    seat.roomId = room_->roomId;
  }
  V2ServerMessageRead read = readV2ServerMessage(frame, seat);
  if (read.unreadable()) {
    recordErrorText(kUnreadableFrameText);
    return;
  }
  if (read.unrecognised()) {
    recordErrorText(kUnrecognisedPacketText);
    return;
  }
  const V2ServerMessage& message = *read.message;
  if (const auto* welcome = std::get_if<V2Welcome>(&message)) {
    handleWelcome(*welcome);
  } else if (const auto* result = std::get_if<V2RequestResult>(&message)) {
    // completeRequest runs the caller's callback, which may end the session; publish() must then
    // not be reached.
    const std::weak_ptr<bool> alive = alive_;
    completeRequest(result->requestId, std::nullopt);
    if (!alive.expired()) publish();
  } else if (const auto* update = std::get_if<V2RoomUpdate>(&message)) {
    room_ = update->room;
    // Only a room being played is the active one for the match log; a waiting or ended room clears
    // it.
    setActiveRoom(room_->status == V2RoomStatus::Playing ? std::optional<std::string>(room_->roomId) : std::nullopt);
    Json payload = {{"status", roomStatusName(room_->status)}, {"roomVersion", room_->roomVersion}};
    writeMatchLog(core::match_log_kind::kStatus, std::move(payload), std::nullopt, std::nullopt, room_->roomId);
    publish();
  } else if (const auto* error = std::get_if<V2ServerError>(&message)) {
    handleServerError(*error);
  } else if (std::holds_alternative<V2OwnDeckConfirmation>(message)) {
    return;
  } else {
    // A receipt is used twice: it settles the command's waiters here and then goes to the store
    // with the other packets. A waiter may end the session, hence the check before the store is
    // touched.
    if (const auto* receipt = std::get_if<V2CommandReceipt>(&message)) {
      const std::weak_ptr<bool> alive = alive_;
      handleReceipt(*receipt);
      if (alive.expired()) return;
    }
    applyStorePacket(std::move(*read.value));
  }
}

void V2Session::handleWelcome(const V2Welcome& welcome) {
  if (welcome.session) {
    // Compared before session_ is overwritten. A welcome for the same player keeps the store and
    // its projection; a first seat or another player gets a new store.
    const bool otherPlayer = !session_ || session_->playerId != welcome.session->playerId;
    session_ = welcome.session;
    if (otherPlayer) replaceStore(session_->playerId);
  }
  // Set before flush(), because sendCommand and sendRoomRequest refuse everything while this is
  // false. The store has been replaced by now, so setStatus below writes to the new one.
  ready_ = true;
  reconnectAttempts_ = 0;
  error_.reset();
  setStatus(V2ConnectionStatus::Connected);
  const std::weak_ptr<bool> alive = alive_;
  flush();
  if (!alive.expired()) publish();
}

void V2Session::handleServerError(const V2ServerError& error) {
  Json data = {{"code", error.code}, {"requestId", error.requestId ? Json(*error.requestId) : Json()}};
  recordErrorText(error.message, data);
  // An error that names a request ends here even if that request is no longer pending, for
  // instance after its time-out, so it does not cost the player the seat.
  if (error.requestId) {
    if (findRequest(*error.requestId)) {
      const std::weak_ptr<bool> alive = alive_;
      completeRequest(*error.requestId, error.message);
      if (!alive.expired()) publish();
    }
    return;
  }
  if (session_ && seatIsInvalid(error.code)) {
    manuallyClosed_ = false;
    discardRecoverySession();
  }
}

void V2Session::handleReceipt(const V2CommandReceipt& receipt) {
  // The receipt is kept and logged even when its command is no longer pending; only the settling
  // below needs the pending entry.
  lastReceipt_ = receipt;
  Json receiptJson = {{"type", "command-receipt"},
                      {"commandId", receipt.commandId},
                      {"stateVersion", receipt.stateVersion},
                      {"eventSeq", receipt.eventSeq},
                      {"accepted", receipt.accepted},
                      {"duplicate", receipt.duplicate},
                      {"rejection", receipt.rejection ? Json(*receipt.rejection) : Json()}};
  writeMatchLog(core::match_log_kind::kReceipt, std::move(receiptJson), receipt.stateVersion, receipt.eventSeq);
  std::string rejectionText = receipt.rejection.value_or(std::string(kCommandRejectedText));
  if (!receipt.accepted) {
    error_ = rejectionText;
    core::clientLog().write(
        core::LogLevel::Error, kSessionLogSource, rejectionText,
        Json{{"commandId", receipt.commandId}, {"roomId", logRoomId() ? Json(*logRoomId()) : Json()}});
    Json payload = {{"commandId", receipt.commandId},
                    {"message", rejectionText},
                    {"rejection", receipt.rejection ? Json(*receipt.rejection) : Json()}};
    writeMatchLog(core::match_log_kind::kError, std::move(payload), receipt.stateVersion, receipt.eventSeq);
  }
  if (!findCommand(receipt.commandId)) return;
  // A duplicate counts as an answer: with accepted false and duplicate true the rejection is
  // logged above, yet the waiters receive the receipt and not a failure.
  if (receipt.accepted || receipt.duplicate) {
    settleCommand(receipt.commandId, receipt);
  } else {
    settleCommand(receipt.commandId, core::fail(std::move(rejectionText)));
  }
}

void V2Session::applyStorePacket(Json&& value) {
  // The log entries want the packet as it came, and the store may take it apart.
  const Json logged = value;
  const V2ApplyResult result = store_->apply(std::move(value), services_.timers.now());
  // Logged after apply(), so that the entry's match id comes from the projection just taken in.
  // Refused packets are logged too.
  logStorePacket(logged);
  // A stale projection is refused without an error text for the player; it goes on to publish()
  // like an accepted packet.
  if (!result.accepted && result.reason && *result.reason != reasons::kStaleProjection) {
    recordErrorText(*result.reason);
    return;
  }
  publish();
}

void V2Session::logStorePacket(const Json& value) {
  const Json& type = member(value, "type");
  if (core::textEquals(type, "projection")) {
    const Json& projection = member(value, "projection");
    // The store may have refused this packet, so its shape is checked again before its fields are
    // read.
    if (!isV2Projection(projection)) return;
    const std::string matchKey(core::textOf(member(projection, "matchId")));
    writeMatchLog(core::match_log_kind::kProjection, projectionSummary(projection),
                  core::countOf(member(projection, "stateVersion")), core::countOf(member(projection, "eventSeq")));
    for (const Json& event : core::itemsOf(member(projection, "events"))) logEventOnce(matchKey, event);
  } else if (core::textEquals(type, "event")) {
    const Json& event = member(value, "event");
    if (!isV2Event(event)) return;
    // Tries the match id, then the room id, then the fixed key. Event numbers are remembered per
    // key, so the same number in two matches counts as two events.
    std::string matchKey(kUnknownMatchKey);
    if (const auto id = matchId()) {
      matchKey = *id;
    } else if (room_) {
      matchKey = room_->roomId;
    }
    logEventOnce(matchKey, event);
  }
}

void V2Session::logEventOnce(const std::string& matchKey, const Json& event) {
  // Tested before the number is remembered: without a room writeMatchLog would drop the entry, and
  // a later copy of the event would then be skipped as already recorded.
  if (!logRoomId()) return;
  const std::int64_t eventSeq = core::countOf(member(event, "eventSeq"));
  // The same event can come alone and again inside a projection. If event 12 was logged under this
  // key, the second insert reports false and nothing is written.
  if (!recordedProjectionEvents_[matchKey].insert(eventSeq).second) return;
  writeMatchLog(core::match_log_kind::kEvent, event, core::countOf(member(event, "stateVersion")), eventSeq);
}

}  // namespace lumenfall::v2
