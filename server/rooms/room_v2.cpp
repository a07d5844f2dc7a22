// Protocol v2 on the same /ws: a connection whose hello asks for "2.0.0" shares rooms, seats and
// resumption with the room protocol, but speaks v2's welcome, projections, events and command receipts.
#include "server/protocol/error_codes.h"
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
    sendError(id, codes::kHandshakeRequired, "send hello first", std::nullopt);
    return;
  }
  const auto command = message.find("command");
  const bool wellFormed = message.size() == 3 && message.contains("protocolVersion") &&
                          message["protocolVersion"] == v2::kProtocolVersion && command != message.end() &&
                          command->is_object() && command->contains("commandId") &&
                          isBoundedText((*command)["commandId"], 256);
  if (!wellFormed) {
    sendError(id, codes::kProtocolError, "command needs protocolVersion 2.0.0 and a command with a commandId",
              std::nullopt);
    return;
  }
  Room* room = seatedRoom(connection);
  RoomPlayer* player = seatedPlayer(connection);
  if (!room || !player) {
    sendError(id, codes::kCommandRejected, "create or join a room first", std::nullopt);
    return;
  }
  const std::string commandId = (*command)["commandId"];
  if (!room->duel) {
    send(id, v2::receiptMessage(commandId, 0, 0, false, false, "对局尚未开始。"));
    return;
  }
  duel::PracticeDuel& match = *room->duel;
  if (const auto seen = room->commands.find(commandId); seen != room->commands.end()) {
    if (seen->second.playerId != player->id) {
      sendError(id, codes::kIdempotencyConflict, "that command id belongs to another player", std::nullopt);
      return;
    }
    // The command already ran: its answer is repeated, it is not run again.
    const CommandRecord& record = seen->second;
    send(id, v2::receiptMessage(commandId, record.appliedVersion, record.eventSeq, record.accepted, true,
                                record.accepted ? std::nullopt : std::optional<std::string>(record.rejection)));
    return;
  }
  const std::int64_t afterSeq = match.eventSeq();
  const auto verdict = v2::applyCommand(match, *match.seatOf(player->id), *command);
  room->commands.emplace(commandId, CommandRecord{player->id, command->dump(), match.stateVersion(), match.eventSeq(),
                                                  verdict.accepted, verdict.rejection});
  const Json receipt =
      v2::receiptMessage(commandId, match.stateVersion(), match.eventSeq(), verdict.accepted, false,
                         verdict.accepted ? std::nullopt : std::optional<std::string>(verdict.rejection));
  // The events and the projection go first: a receipt raises the client's event position to its own,
  // so events arriving after it would read as duplicates.
  if (verdict.accepted) publishMatch(*room, afterSeq);
  send(id, receipt);
}

}  // namespace lumenfall::server
