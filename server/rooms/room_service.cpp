// Connections, the handshake, and creating and joining rooms.
#include "server/rooms/room_service.h"

#include "server/protocol/error_codes.h"
#include "server/protocol/error_texts.h"
#include "server/v2/v2_adapter.h"

namespace lumenfall::server {

RoomService::RoomService(RoomServiceLimits limits) : limits_(limits) {}

RoomService::~RoomService() = default;

// Registers a connection that has not greeted and has no seat. The id comes from a growing
// counter, so a late call with an old id cannot reach a newer connection.
ConnectionId RoomService::connect(std::shared_ptr<ClientLink> link) {
  const ConnectionId id = ++nextConnection_;
  connections_.emplace(id, Connection{std::move(link), false, std::nullopt, std::nullopt});
  return id;
}

// A message to a connection that is already gone is dropped, so handlers need not check whether
// the recipient left in the meantime.
void RoomService::send(ConnectionId id, const Json& message) {
  const auto it = connections_.find(id);
  if (it != connections_.end()) it->second.link->send(toFrame(message));
}

void RoomService::sendError(ConnectionId id, std::string_view code, std::string_view message,
                            const std::optional<std::string>& requestId) {
  send(id, errorMessage(code, message, requestId));
}

// Goes through the room id and not a stored pointer, because sweep may have removed the room
// since; the result is then null.
Room* RoomService::seatedRoom(const Connection& connection) {
  if (!connection.roomId) return nullptr;
  const auto it = rooms_.find(*connection.roomId);
  return it == rooms_.end() ? nullptr : it->second.get();
}

RoomPlayer* RoomService::seatedPlayer(const Connection& connection) {
  Room* room = seatedRoom(connection);
  return room && connection.playerId ? room->player(*connection.playerId) : nullptr;
}

// Entry point for each incoming frame. The v2 flag is set by onHello, so a connection's hello is
// read by the code below whichever version it speaks, and later v2 frames take the other path.
void RoomService::receive(ConnectionId id, std::string_view frame, Clock::time_point now) {
  const auto it = connections_.find(id);
  if (it == connections_.end()) return;
  if (it->second.v2) {
    receiveV2(id, it->second, frame, now);
    return;
  }
  const auto read = readClientMessage(frame);
  if (!read.message) {
    sendError(id, read.rejection.code, read.rejection.message, read.rejection.requestId);
    return;
  }
  // Reached only by readable messages, pings included, so rejected frames do not keep an idle room
  // alive.
  if (Room* room = seatedRoom(it->second)) room->lastActivity = now;
  handle(id, it->second, *read.message, now);
}

// Checks in stages: ping works at any time, hello comes next, everything else needs a completed
// hello, and everything except creating or joining a room also needs a seat. A new message type
// must be placed at the stage it requires.
void RoomService::handle(ConnectionId id, Connection& connection, const ClientMessage& message, Clock::time_point now) {
  if (std::holds_alternative<PingMessage>(message)) {
    send(id, pongMessage());
    return;
  }
  if (const auto* hello = std::get_if<HelloMessage>(&message)) {
    onHello(id, connection, *hello);
    return;
  }
  // Every other message names its request; errors echo it.
  const std::string requestId = std::visit(
      [](const auto& m) -> std::string {
        // Picks the field at compile time, so message types without a requestId still compile and
        // give an empty string.
        if constexpr (requires { m.requestId; }) return m.requestId;
        return {};
      },
      message);
  if (!connection.greeted) {
    sendError(id, codes::kHandshakeRequired, texts::kHelloFirst, requestId);
    return;
  }
  if (const auto* create = std::get_if<CreateRoomMessage>(&message)) {
    onCreateRoom(id, connection, *create, now);
    return;
  }
  if (const auto* join = std::get_if<JoinRoomMessage>(&message)) {
    onJoinRoom(id, connection, *join);
    return;
  }
  // The handlers below take references, so both pointers are settled here. Either is null when no
  // seat was taken or the room has been swept.
  Room* room = seatedRoom(connection);
  RoomPlayer* player = seatedPlayer(connection);
  if (!room || !player) {
    sendError(id, codes::kCommandRejected, texts::kSeatFirst, requestId);
    return;
  }
  if (const auto* submit = std::get_if<SubmitDeckMessage>(&message)) {
    onSubmitDeck(id, *room, *player, *submit);
  } else if (const auto* ready = std::get_if<SetReadyMessage>(&message)) {
    onSetReady(id, *room, *player, *ready);
  } else if (const auto* sync = std::get_if<SyncEventsMessage>(&message)) {
    onSyncEvents(id, *room, *sync);
  } else if (const auto* chat = std::get_if<ChatSendMessage>(&message)) {
    onChatSend(id, *room, *player, *chat);
  } else if (const auto* chatSync = std::get_if<ChatSyncMessage>(&message)) {
    onChatSync(id, *room, chatSync->afterChatSeq);
  } else if (const auto* command = std::get_if<CommandMessage>(&message)) {
    onCommand(id, *room, *player, *command);
  } else if (const auto* duel = std::get_if<DuelCommandMessage>(&message)) {
    onDuelCommand(id, *room, *player, *duel);
  }
}

// Completes the handshake and, when a room is named, puts the connection back into its old seat.
void RoomService::onHello(ConnectionId id, Connection& connection, const HelloMessage& hello) {
  if (connection.greeted) {
    sendError(id, codes::kProtocolError, texts::kHelloRepeated, std::nullopt);
    return;
  }
  connection.v2 = hello.protocolVersion == v2::kProtocolVersion;
  if (hello.protocolVersion != kProtocolVersion && !connection.v2) {
    // Our version in a welcome lets a client of another version see the mismatch and stop retrying.
    send(id, welcomeMessage(std::nullopt, std::nullopt));
    connection.link->close();
    return;
  }
  // Set before the resume is checked, so a client whose room or token is refused can go on to
  // create or join a room without a second hello, which would be rejected.
  connection.greeted = true;
  if (!hello.roomId) {
    send(id, welcomeFor(id, std::nullopt, std::nullopt));
    return;
  }
  const auto roomIt = rooms_.find(*hello.roomId);
  if (roomIt == rooms_.end()) {
    sendError(id, codes::kRoomNotFound, texts::kResumeRoomGone, std::nullopt);
    return;
  }
  const auto token = tokens_.find(*hello.resumeToken);
  // The token must belong to the room the client names; one issued for another room is refused
  // just like an unknown one.
  if (token == tokens_.end() || token->second.roomId != *hello.roomId) {
    sendError(id, codes::kInvalidToken, texts::kResumeTokenInvalid, std::nullopt);
    return;
  }
  Room& room = *roomIt->second;
  RoomPlayer* player = room.player(token->second.playerId);
  if (!player) {
    sendError(id, codes::kInvalidToken, texts::kResumeTokenInvalid, std::nullopt);
    return;
  }
  // A seat has one connection at a time, and the newest wins. The old one is told why, and its
  // room and player are cleared before it closes, so its later disconnect finds no seat and does
  // not mark the player as away.
  if (player->connection && *player->connection != id) {
    const ConnectionId previous = *player->connection;
    const auto old = connections_.find(previous);
    if (old != connections_.end()) {
      sendError(previous, codes::kSessionReplaced, texts::kSeatResumedElsewhere, std::nullopt);
      old->second.roomId.reset();
      old->second.playerId.reset();
      old->second.link->close();
    }
  }
  const std::int64_t before = room.roomEventSeq();
  player->connection = id;
  connection.roomId = room.id();
  connection.playerId = player->id;
  // False when the seat was taken over from a live connection: the player never left, so no
  // reconnection event is added.
  if (!player->connected) {
    player->connected = true;
    room.addEvent("player-reconnected", player->id);
  }
  // The resume token stays the same across resumes, so the client can use it again after the next
  // drop.
  send(id, welcomeFor(id, SessionGrant{room.id(), player->id, player->resumeToken}, true));
  // The resumed player gets everything after what it last saw; the others only what is new.
  for (const auto& other : room.players()) {
    if (other.connection && *other.connection != id) {
      sendRoomTo(*other.connection, room, before);
    }
  }
  sendRoomTo(id, room, hello.afterRoomEventSeq.value_or(0));
  if (room.match || room.duel) sendMatchTo(id, room, hello.afterEventSeq.value_or(0));
}

// Creates the player and ties the three records together: the token points to the seat, the
// connection to the room and player, and the player back to the connection. Callers check that
// there is space and add the room event themselves.
std::optional<SessionGrant> RoomService::seat(ConnectionId id, Connection& connection, Room& room,
                                              const std::string& name) {
  RoomPlayer player;
  player.id = "p-" + random_.hexToken(8);
  player.name = name;
  player.resumeToken = random_.hexToken(24);
  player.connected = true;
  player.connection = id;
  // This entry is what lets onHello find the seat again; it lasts until sweep removes the room.
  tokens_.emplace(player.resumeToken, SeatRef{room.id(), player.id});
  connection.roomId = room.id();
  connection.playerId = player.id;
  room.players().push_back(player);
  return SessionGrant{room.id(), player.id, player.resumeToken};
}

void RoomService::onCreateRoom(ConnectionId id, Connection& connection, const CreateRoomMessage& create,
                               Clock::time_point now) {
  if (connection.roomId) {
    sendError(id, codes::kAlreadyInRoom, texts::kAlreadyInRoom, create.requestId);
    return;
  }
  // Rooms leave this count only when sweep erases them, so finished rooms take up space until
  // then.
  if (rooms_.size() >= limits_.maxRooms) {
    sendError(id, codes::kCapacityExceeded, texts::kNoRoomSpace, create.requestId);
    return;
  }
  if (connection.v2 && create.rulesetId != kDuel) {
    sendError(id, codes::kProtocolError, texts::kDuelRoomsOnly, create.requestId);
    return;
  }
  // Drawn again while a current room has the same code, since the code is the key in rooms_ and
  // emplace would not replace an existing entry.
  std::string roomId = random_.roomCode();
  while (rooms_.contains(roomId)) roomId = random_.roomCode();
  auto room = std::make_unique<Room>(roomId, create.rulesetId, create.constructedRegion, limits_.chatCapacity,
                                     limits_.roomEventHistory);
  room->lastActivity = now;
  // Taken before the pointer moves into the map. The room itself stays at the same heap address,
  // so the reference remains valid.
  Room& ref = *room;
  rooms_.emplace(roomId, std::move(room));
  const auto grant = seat(id, connection, ref, create.playerName);
  ref.addEvent("room-created", grant->playerId);
  // The welcome goes first because it tells the client its player id and resume token, before the
  // room message that lists that player.
  send(id, welcomeFor(id, grant, std::nullopt));
  sendRoomTo(id, ref, 0);
  // Protocol v2 completes a room request only after the room it changed.
  if (connection.v2) send(id, requestResultMessage({create.requestId, {}, {}, {}, ref.roomVersion(), {}, {}}));
}

void RoomService::onJoinRoom(ConnectionId id, Connection& connection, const JoinRoomMessage& join) {
  if (connection.roomId) {
    sendError(id, codes::kAlreadyInRoom, texts::kAlreadyInRoom, join.requestId);
    return;
  }
  std::string roomId = join.roomId;
  // Makes the lookup independent of how the player typed the code: "ab3k" and "AB3K" look for the
  // same room. The cast to unsigned char is needed because toupper is undefined for negative
  // values.
  for (auto& c : roomId) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto it = rooms_.find(roomId);
  if (it == rooms_.end()) {
    sendError(id, codes::kRoomNotFound, texts::kNoSuchRoom, join.requestId);
    return;
  }
  Room& room = *it->second;
  // The status matters as well as the number of seats, since a room that has left waiting takes no
  // newcomers.
  if (room.players().size() >= 2 || room.status() != RoomStatus::waiting) {
    sendError(id, codes::kRoomFull, texts::kRoomFull, join.requestId);
    return;
  }
  if (connection.v2 && room.rulesetId() != kDuel) {
    sendError(id, codes::kProtocolError, texts::kDuelRoomsOnly, join.requestId);
    return;
  }
  const std::int64_t before = room.roomEventSeq();
  const auto grant = seat(id, connection, room, join.playerName);
  room.addEvent("player-joined", grant->playerId);
  send(id, welcomeFor(id, grant, std::nullopt));
  // The newcomer gets the room's events from the start, while the player already there gets just
  // those after `before`.
  publishRoom(room, before, id);
  if (connection.v2) send(id, requestResultMessage({join.requestId, {}, {}, {}, room.roomVersion(), {}, {}}));
}

// Drops the connection but keeps the seat and its token, so the player can resume later. The other
// player is sent the change.
void RoomService::disconnect(ConnectionId id, Clock::time_point now) {
  const auto it = connections_.find(id);
  if (it == connections_.end()) return;
  // Copied because the erase on the next line destroys the entry, and its room and player ids are
  // still needed.
  const Connection connection = it->second;
  connections_.erase(it);
  Room* room = seatedRoom(connection);
  RoomPlayer* player = room ? room->player(*connection.playerId) : nullptr;
  // The seat may already belong to a newer connection, in which case the old one's end must not
  // mark the player as away.
  if (!player || player->connection != id) return;
  const std::int64_t before = room->roomEventSeq();
  player->connection.reset();
  player->connected = false;
  // Starts the clock that forfeitAbandonedMatch measures against.
  player->awaySince = now;
  room->addEvent("player-disconnected", player->id);
  room->lastActivity = now;
  publishRoom(*room, before);
}

// Concedes a running demo match for a player who has been away too long while the other is still
// connected. Duel rooms hold no room.match, so they return at the first check.
void RoomService::forfeitAbandonedMatch(Room& room, Clock::time_point now) {
  if (room.status() != RoomStatus::playing || !room.match || room.match->ended()) return;
  const RoomPlayer* leaver = nullptr;
  std::size_t away = 0;
  for (const auto& player : room.players()) {
    if (player.connected) continue;
    // Counts each absent player, even one who left a moment ago, while leaver needs the full
    // waiting time. With a limit of 60 seconds, one player gone for 70 and the other for 5 gives a
    // leaver but two away, so nothing is conceded.
    ++away;
    if (player.awaySince && now - *player.awaySince >= limits_.matchForfeitAfter) leaver = &player;
  }
  // With both players gone there is nobody to tell; the idle sweep forgets the room in time.
  if (!leaver || away != 1) return;
  const std::int64_t before = room.match->eventSeq();
  const auto outcome = room.match->apply(leaver->id, Json{{"type", "concede"}});
  // publishMatch also moves the room to ended, so later sweeps skip this match.
  if (outcome.applied) publishMatch(room, before);
}

// Forfeits come first, then idle rooms are removed. A room goes only when no seat has a connection
// and its last activity is older than the lifetime.
void RoomService::sweep(Clock::time_point now) {
  for (auto& entry : rooms_) forfeitAbandonedMatch(*entry.second, now);
  for (auto it = rooms_.begin(); it != rooms_.end();) {
    Room& room = *it->second;
    bool anyoneHere = false;
    // Tests the connection and not the connected flag, because the practice opponent is marked
    // connected without having a connection and must not keep a deserted room alive.
    for (const auto& player : room.players()) anyoneHere = anyoneHere || player.connection.has_value();
    if (!anyoneHere && now - room.lastActivity > limits_.idleRoomLifetime) {
      // Tokens live in a separate map, so they are erased while the room can still list its
      // players.
      for (const auto& player : room.players()) tokens_.erase(player.resumeToken);
      // erase returns the next entry; advancing the old iterator after the erase would be invalid.
      it = rooms_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace lumenfall::server
