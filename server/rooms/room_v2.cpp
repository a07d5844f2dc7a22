// Protocol v2 on the same /ws: a connection whose hello asks for "2.0.0" shares rooms, seats and
// resumption with the room protocol, but speaks v2's welcome, projections, events and command receipts.
#include "server/protocol/error_codes.h"
#include "server/protocol/error_texts.h"
#include "server/rooms/room_service.h"
#include "server/v2/v2_adapter.h"

namespace lumenfall::server {

bool RoomService::isV2(ConnectionId id) const {
  const auto it = connections_.find(id);
  return it != connections_.end() && it->second.v2;
}

Json RoomService::welcomeFor(ConnectionId id, const std::optional<SessionGrant>& grant,
                             std::optional<bool> resumed) const {
  if (!isV2(id)) return welcomeMessage(grant, resumed);
  Json out = {{"type", "welcome"}, {"protocolVersion", v2::kProtocolVersion}};
  if (grant)
    out["session"] = {{"roomId", grant->roomId}, {"playerId", grant->playerId}, {"resumeToken", grant->resumeToken}};
  return out;
}

void RoomService::receiveV2(ConnectionId id, Connection& connection, std::string_view frame, Clock::time_point now) {
  const Json value = Json::parse(frame, nullptr, false);
  if (Room* room = seatedRoom(connection)) room->lastActivity = now;
  if (value.is_object() && value.contains("type") && value["type"] == "command") {
    onV2Command(id, connection, value);
    return;
  }
  const auto read = readClientMessage(frame);
  if (!read.message) {
    sendError(id, read.rejection.code, read.rejection.message, read.rejection.requestId);
    return;
  }
  // Protocol v2 has no chat, room event stream or room-protocol match commands: answering one would
  // send this connection messages it cannot read. A ping still gets its pong, which only a client that
  // pings itself ever sees.
  const bool v2Message = std::holds_alternative<HelloMessage>(*read.message) ||
                         std::holds_alternative<PingMessage>(*read.message) ||
                         std::holds_alternative<CreateRoomMessage>(*read.message) ||
                         std::holds_alternative<JoinRoomMessage>(*read.message) ||
                         std::holds_alternative<SubmitDeckMessage>(*read.message) ||
                         std::holds_alternative<SetReadyMessage>(*read.message);
  if (!v2Message) {
    const std::optional<std::string> requestId = std::visit(
        [](const auto& m) -> std::optional<std::string> {
          if constexpr (requires { m.requestId; }) return m.requestId;
          return std::nullopt;
        },
        *read.message);
    sendError(id, codes::kProtocolError, texts::kNotThisProtocol, requestId);
    return;
  }
  handle(id, connection, *read.message, now);
}

void RoomService::sendV2MatchTo(ConnectionId id, Room& room, std::int64_t afterEventSeq) {
  const auto connection = connections_.find(id);
  if (connection == connections_.end() || !connection->second.playerId) return;
  const duel::PracticeDuel& match = *room.duel;
  const auto viewer = match.seatOf(*connection->second.playerId);
  const auto& events = match.events();
  const std::int64_t after = std::clamp<std::int64_t>(afterEventSeq, 0, match.eventSeq());
  // Every viewer gets every event number; what a viewer may not see is hidden inside the event.
  for (auto i = static_cast<std::size_t>(after); i < events.size(); ++i) {
    send(id, v2::eventMessage(v2::eventFor(match, events[i], viewer)));
  }
  send(id, v2::projectionMessage(v2::projectionFor(match, viewer)));
}

void RoomService::onV2Command(ConnectionId id, Connection& connection, const Json& message) {
  if (!connection.greeted) {
    sendError(id, codes::kHandshakeRequired, texts::kHelloFirst, std::nullopt);
    return;
  }
  const auto command = message.find("command");
  const bool wellFormed = message.size() == 3 && message.contains("protocolVersion") &&
                          message["protocolVersion"] == v2::kProtocolVersion && command != message.end() &&
                          command->is_object() && command->contains("commandId") &&
                          isBoundedText((*command)["commandId"], 256);
  if (!wellFormed) {
    sendError(id, codes::kProtocolError, texts::kMalformedCommand, std::nullopt);
    return;
  }
  Room* room = seatedRoom(connection);
  RoomPlayer* player = seatedPlayer(connection);
  if (!room || !player) {
    sendError(id, codes::kCommandRejected, texts::kSeatFirst, std::nullopt);
    return;
  }
  const std::string commandId = (*command)["commandId"];
  if (!room->duel) {
    send(id, v2::receiptMessage(commandId, 0, 0, false, false, std::string(texts::kMatchNotStarted)));
    return;
  }
  duel::PracticeDuel& match = *room->duel;
  // Only this player's own executed commands make a repeat: another player may make the same id.
  if (const auto seen = player->v2Commands.find(commandId); seen != player->v2Commands.end()) {
    send(id,
         v2::receiptMessage(commandId, seen->second.appliedVersion, seen->second.eventSeq, true, true, std::nullopt));
    return;
  }
  const std::int64_t afterSeq = match.eventSeq();
  const auto verdict = v2::applyCommand(match, *match.seatOf(player->id), *command);
  if (!verdict.accepted) {
    // A refusal is not that id's outcome: a choice is answered again under the same id, and the
    // corrected answer must run.
    send(id, v2::receiptMessage(commandId, match.stateVersion(), match.eventSeq(), false, false, verdict.rejection));
    return;
  }
  player->v2Commands.emplace(commandId,
                             CommandRecord{player->id, command->dump(), match.stateVersion(), match.eventSeq()});
  const Json receipt = v2::receiptMessage(commandId, match.stateVersion(), match.eventSeq(), true, false, std::nullopt);
  // The events and the projection go first: a receipt raises the client's event position to its own,
  // so events arriving after it would read as duplicates.
  publishMatch(*room, afterSeq);
  send(id, receipt);
}

}  // namespace lumenfall::server
