// The practice duel of a "lumenfall-duel" room over the room protocol: each player's projection and
// the `duel-command` requests.
#include "server/duel/duel_room_adapter.h"
#include "server/protocol/error_codes.h"
#include "server/protocol/error_texts.h"
#include "server/rooms/room_service.h"

namespace lumenfall::server {
namespace {

// The client shows its own payment hint for exactly this text when a play is refused mid-payment.
constexpr std::string_view kPaymentPending = "法术付款仍在等待资源";

}  // namespace

// Needs room.duel to be set, since it is dereferenced without a check. The projection is built for
// the seat of the connection's own player, so each player gets a separate one.
void RoomService::sendDuelTo(ConnectionId id, Room& room) {
  const auto connection = connections_.find(id);
  if (connection == connections_.end() || !connection->second.playerId) return;
  const duel::PracticeDuel& match = *room.duel;
  const auto& catalog = room.edition();
  const auto viewer = match.seatOf(*connection->second.playerId);
  send(id, {{"type", "duel-projection"},
            {"roomId", room.id()},
            {"projection", duel::duelProjectionFor(match, viewer, {catalog.dataVersion, catalog.digest})}});
}

// Sends the match to each connected player first, then moves the room to ended if the match is
// over. The status check makes that move happen once, however often this is called afterwards.
void RoomService::publishMatch(Room& room, std::int64_t afterEventSeq) {
  for (const auto& p : room.players()) {
    if (p.connection) sendMatchTo(*p.connection, room, afterEventSeq);
  }
  const bool ended = (room.duel && room.duel->ended()) || (room.match && room.match->ended());
  if (ended && room.status() != RoomStatus::ended) {
    // Read before the status change, so whatever room event the change adds falls inside the range
    // that publishRoom sends.
    const std::int64_t before = room.roomEventSeq();
    room.setStatus(RoomStatus::ended);
    publishRoom(room, before);
  }
}

void RoomService::onDuelCommand(ConnectionId id, Room& room, RoomPlayer& player, const DuelCommandMessage& message) {
  if (room.rulesetId() != kDuel) {
    sendError(id, codes::kCommandRejected, texts::kCommandUnknown, message.requestId);
    return;
  }
  if (!room.duel) {
    sendError(id, codes::kCommandRejected, texts::kMatchNotStarted, message.requestId);
    return;
  }
  duel::PracticeDuel& match = *room.duel;
  // Compact text of the command, kept to compare resends. The replace handler swaps invalid UTF-8
  // for a replacement character, where the default would throw.
  const std::string payload = message.command.dump(-1, ' ', false, Json::error_handler_t::replace);
  // Resends are answered before the ended and version checks. An accepted command has usually
  // moved the version on, so its resend would otherwise be refused as stale.
  if (const auto seen = room.commands.find(message.commandId); seen != room.commands.end()) {
    if (seen->second.playerId != player.id || seen->second.command != payload) {
      sendError(id, codes::kIdempotencyConflict, texts::kCommandIdReused, message.requestId);
      return;
    }
    // Repeats the version and event number recorded when the command was applied, not the current
    // ones. The final true marks the answer as a repeat; the first acknowledgement leaves that
    // field empty.
    send(id, requestResultMessage({message.requestId, message.commandId, seen->second.appliedVersion,
                                   seen->second.eventSeq, std::nullopt, std::nullopt, true}));
    return;
  }
  if (match.ended()) {
    sendError(id, codes::kGameEnded, texts::kMatchEnded, message.requestId);
    return;
  }
  if (message.commandProfile && *message.commandProfile != duel::kDuelCommandProfile) {
    sendError(id, codes::kProtocolError, texts::kCommandUnknown, message.requestId);
    return;
  }
  if (message.expectedVersion != match.stateVersion()) {
    sendError(id, codes::kStaleVersion, texts::kMatchStale, message.requestId);
    return;
  }
  // The command is read against the current match, so this comes after the version check has shown
  // that the client was looking at the same state.
  const auto command = duel::readRoomDuelCommand(message.command, match);
  const auto seat = match.seatOf(player.id);
  if (!command || !seat) {
    sendError(id, codes::kCommandRejected, texts::kActionUnavailable, message.requestId);
    return;
  }
  // These five kinds are accepted from a client that names no command profile; the rest need one.
  // For example, payPending without a profile passes, while playCard without one is refused just
  // below.
  const bool windowCommand =
      command->kind != duel::ActionKind::mulligan && command->kind != duel::ActionKind::runeEnergy &&
      command->kind != duel::ActionKind::runePower && command->kind != duel::ActionKind::goldPower &&
      command->kind != duel::ActionKind::payPending;
  if (windowCommand && !message.commandProfile) {
    sendError(id, codes::kCommandRejected, texts::kCommandUnknown, message.requestId);
    return;
  }
  // Concerns only the player who owes the payment; the other seat's playCard goes on to the
  // engine.
  if (command->kind == duel::ActionKind::playCard && match.pendingPayment() && match.pendingPayment()->payer == *seat) {
    sendError(id, codes::kCommandRejected, kPaymentPending, message.requestId);
    return;
  }
  const std::int64_t afterSeq = match.eventSeq();
  const auto outcome = match.apply(*seat, *command);
  if (!outcome.ok) {
    // The engine's reason is written for developers; the player is sent the sentence for every refusal.
    sendError(id, codes::kCommandRejected, texts::kActionUnavailable, message.requestId);
    return;
  }
  // Only applied commands are recorded, so an id whose command was refused can be sent again, even
  // with a different command.
  room.commands.emplace(message.commandId, CommandRecord{player.id, payload, match.stateVersion(), match.eventSeq()});
  // The acknowledgement goes first: a client takes its next action only from the projection after it.
  send(id, requestResultMessage({message.requestId, message.commandId, match.stateVersion(), match.eventSeq(),
                                 std::nullopt, std::nullopt, std::nullopt}));
  publishMatch(room, afterSeq);
}

}  // namespace lumenfall::server
