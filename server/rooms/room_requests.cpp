// The requests of a seated player: deck, readiness, resynchronisation, chat and match commands, and
// how their results reach the room's players.
#include "server/catalog/deck_validation.h"
#include "server/protocol/error_codes.h"
#include "server/protocol/error_texts.h"
#include "server/rooms/room_service.h"

namespace lumenfall::server {
namespace {

// The refusal of a deck names its first problem in the words the deck pages use.
std::string deckRefusal(const Json& validation) {
  // The lists are tried in this order, and only the first entry of each is looked at. If that
  // entry has no text message, the next list gets its turn, and the general sentence is used when
  // neither yields one.
  for (const char* list : {"issues", "printingIssues"}) {
    const auto found = validation.find(list);
    if (found == validation.end() || !found->is_array() || found->empty()) continue;
    const Json& first = found->front();
    if (!first.contains("message") || !first["message"].is_string()) continue;
    std::string problem = first["message"].get<std::string>();
    // The closing mark is dropped because the problem is placed inside brackets in the middle of a
    // longer sentence. It takes several bytes, so the trim goes by its size and not by one
    // character.
    const std::string_view stop = "。";
    if (problem.ends_with(stop)) problem.resize(problem.size() - stop.size());
    return "卡组未通过校验（" + problem + "），请修正卡组后重新提交。";
  }
  return std::string(texts::kDeckInvalid);
}

}  // namespace

// Sends one connection the room's state, then the events after the given number, then the deck
// confirmation of its own seat if the room has such confirmations.
void RoomService::sendRoomTo(ConnectionId id, Room& room, std::int64_t afterRoomEventSeq) {
  send(id, roomMessage(room.record()));
  // A negative number means the whole history, and one beyond the latest event means no events.
  // Callers that want to send just the state pass the current roomEventSeq.
  const std::int64_t after = std::clamp<std::int64_t>(afterRoomEventSeq, 0, room.roomEventSeq());
  // Protocol v2 has no room event stream: its `room` message is the whole state.
  if (after < room.roomEventSeq() && !isV2(id)) {
    send(id, roomEventsMessage(room.id(), after, room.roomEventSeq(), room.roomVersion(), room.eventsAfter(after)));
  }
  if (room.hasOwnerDeckConfirmations()) {
    for (const auto& player : room.players()) {
      // Compared with the receiving connection so that a confirmation goes to the deck's owner and
      // not to the opponent.
      if (player.connection == id) send(id, room.ownerDeckConfirmation(player));
    }
  }
}

// Each connected player gets the events after `after`, except the one named by fullHistoryFor, who
// is sent them from the start; onJoinRoom uses this for the newcomer.
void RoomService::publishRoom(Room& room, std::int64_t after, std::optional<ConnectionId> fullHistoryFor) {
  for (const auto& player : room.players()) {
    // Also keeps the comparison below honest: an empty connection would equal an empty
    // fullHistoryFor.
    if (!player.connection) continue;
    sendRoomTo(*player.connection, room, player.connection == fullHistoryFor ? 0 : after);
  }
}

// For connections not on v2, the room must already hold a duel or a match, because room.match is
// dereferenced when there is no duel. Callers test for this first.
void RoomService::sendMatchTo(ConnectionId id, Room& room, std::int64_t afterEventSeq) {
  // Protocol v2 speaks only of duels; a seat it resumed in another kind of match is sent no match.
  if (isV2(id)) {
    if (room.duel) sendV2MatchTo(id, room, afterEventSeq);
    return;
  }
  if (room.duel) {
    sendDuelTo(id, room);
    return;
  }
  const DemoMatch& match = *room.match;
  // A number outside the match's range is pulled into it, so a client claiming 50 events in a
  // match of 12 gets an empty range from 12 to 12.
  const std::int64_t after = std::clamp<std::int64_t>(afterEventSeq, 0, match.eventSeq());
  const auto connection = connections_.find(id);
  if (connection == connections_.end() || !connection->second.playerId) return;
  send(id, eventsMessage(room.id(), after, match.eventSeq(), match.version(), match.eventsAfter(after)));
  send(id, projectionMessage(room.id(), match.projectionFor(*connection->second.playerId)));
}

// Starts the match once two players are both ready with a deck, and returns true only for the call
// that started it. Setting the status to playing makes later calls return false. It sends nothing:
// the caller must publish the room and then the match.
bool RoomService::maybeStartMatch(Room& room) {
  if (room.status() != RoomStatus::waiting || room.players().size() != 2) return false;
  for (const auto& player : room.players()) {
    if (!player.ready || !player.deck) return false;
  }
  room.addGameStarted();
  room.setStatus(RoomStatus::playing);
  if (room.rulesetId() == kDuel) {
    // Seats follow the order of room.players(), so the room's creator takes index 0 and whoever
    // joined takes index 1.
    std::array<duel::DuelSeatInput, 2> seats;
    for (std::size_t i = 0; i < 2; ++i) {
      const auto& player = room.players()[i];
      seats[i] = {player.id, player.name, *player.deck};
    }
    // A configured duelSeed replaces the random seed, which makes the seed repeatable. The random
    // number is drawn either way, because value_or evaluates its argument first.
    room.duel = std::make_unique<duel::PracticeDuel>(
        "duel-" + random_.hexToken(8), seats, limits_.duelSeed.value_or(random_.next()), limits_.duelVictoryScore);
    return true;
  }
  std::array<MatchSeat, 2> seats;
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& player = room.players()[i];
    seats[i] = {player.id, player.name, *player.deck};
  }
  const auto form = room.rulesetId() == kFoundation ? DemoMatch::Form::foundation : DemoMatch::Form::syntheticDemo;
  room.match = std::make_unique<DemoMatch>(form, seats, random_.next());
  return true;
}

// Accepts a deck only while the room waits, only from a client that has seen the latest room
// version, and only when validation passes. A refused deck leaves the player's earlier one in
// place.
void RoomService::onSubmitDeck(ConnectionId id, Room& room, RoomPlayer& player, const SubmitDeckMessage& submit) {
  if (room.status() != RoomStatus::waiting) {
    sendError(id, codes::kCommandRejected, texts::kDeckAfterStart, submit.requestId);
    return;
  }
  if (submit.expectedRoomVersion != room.roomVersion()) {
    sendError(id, codes::kStaleVersion, texts::kRoomStale, submit.requestId);
    return;
  }
  const auto& catalog = DemoCatalog::instance();
  // The demo rulesets play with whatever cards are submitted; a duel needs a whole deck.
  const auto validation = validateDeck(submit.deck, catalog, room.edition(),
                                       room.rulesetId() == kDuel ? DeckRules::whole : DeckRules::cardsOnly);
  if (!validation.valid) {
    sendError(id, codes::kInvalidDeck, deckRefusal(validation.result), submit.requestId);
    return;
  }
  // Marks where this request's events begin. Both the submission and a possible game start come
  // after it, so the single publishRoom below covers them.
  const std::int64_t before = room.roomEventSeq();
  // Readiness is left as it was, so a ready player who replaces a deck stays ready, and this
  // submission can itself start the match.
  player.deck = submit.deck;
  room.addEvent("deck-submitted", player.id);
  // A v2 client gets the room before the result that completes its request, the same order as when
  // creating or joining a room.
  if (isV2(id)) sendRoomTo(id, room, room.roomEventSeq());
  send(id, requestResultMessage({submit.requestId, {}, {}, {}, room.roomVersion(), room.roomEventSeq(), std::nullopt}));
  // Comes after the result is sent, so the result carries the version produced by the deck alone;
  // the start reaches the player through the room message that follows.
  const bool started = maybeStartMatch(room);
  publishRoom(room, before);
  // The room goes out before the match, so clients learn that play has begun before they receive
  // its contents. The 0 asks for the match's events from the beginning.
  if (started && (room.match || room.duel)) {
    for (const auto& p : room.players()) {
      if (p.connection) sendMatchTo(*p.connection, room, 0);
    }
  }
}

void RoomService::onSetReady(ConnectionId id, Room& room, RoomPlayer& player, const SetReadyMessage& ready) {
  if (room.status() != RoomStatus::waiting) {
    sendError(id, codes::kCommandRejected, texts::kReadyAfterStart, ready.requestId);
    return;
  }
  if (ready.expectedRoomVersion != room.roomVersion()) {
    sendError(id, codes::kStaleVersion, texts::kRoomStale, ready.requestId);
    return;
  }
  // Only becoming ready needs a deck; withdrawing readiness is allowed without one.
  if (ready.ready && !player.deck) {
    sendError(id, codes::kCommandRejected, texts::kDeckBeforeReady, ready.requestId);
    return;
  }
  const std::int64_t before = room.roomEventSeq();
  // Asking for the state already held adds no event. The sender still gets a result, with its last
  // field set to true, and the other player is sent nothing unless a match starts.
  const bool changed = player.ready != ready.ready;
  if (changed) {
    player.ready = ready.ready;
    room.addEvent("player-ready", player.id, ready.ready);
  }
  if (isV2(id)) sendRoomTo(id, room, room.roomEventSeq());
  send(id, requestResultMessage({ready.requestId,
                                 {},
                                 {},
                                 {},
                                 room.roomVersion(),
                                 room.roomEventSeq(),
                                 changed ? std::nullopt : std::optional<bool>(true)}));
  const bool started = maybeStartMatch(room);
  if (changed || started) publishRoom(room, before);
  if (started && (room.match || room.duel)) {
    for (const auto& p : room.players()) {
      if (p.connection) sendMatchTo(*p.connection, room, 0);
    }
  }
}

// A client that leaves out its last seen numbers is treated as having seen nothing and gets the
// history from 0.
void RoomService::onSyncEvents(ConnectionId id, Room& room, const SyncEventsMessage& sync) {
  sendRoomTo(id, room, sync.afterRoomEventSeq.value_or(0));
  if (room.match || room.duel) sendMatchTo(id, room, sync.afterEventSeq.value_or(0));
}

// Only a newly accepted message reaches the room. A duplicate is answered to the sender alone with
// the number it got the first time, so resending after a lost reply is harmless.
void RoomService::onChatSend(ConnectionId id, Room& room, RoomPlayer& player, const ChatSendMessage& chat) {
  const auto result = room.chat.append(chat.messageId, player.id, player.name, chat.text);
  switch (result.outcome) {
    case RoomChat::Outcome::full:
      sendError(id, codes::kCapacityExceeded, texts::kChatFull, chat.requestId);
      return;
    case RoomChat::Outcome::conflict:
      sendError(id, codes::kIdempotencyConflict, texts::kChatIdReused, chat.requestId);
      return;
    case RoomChat::Outcome::duplicate:
      send(id, roomChatAcceptedMessage(room.id(), chat.requestId, chat.messageId, result.seq, true));
      return;
    case RoomChat::Outcome::accepted:
      break;
  }
  // Members get the message before the sender's acceptance, so the sender never sees a gap.
  sendChatRecord(room, result.seq);
  send(id, roomChatAcceptedMessage(room.id(), chat.requestId, chat.messageId, result.seq, false));
}

void RoomService::sendChatRecord(Room& room, std::int64_t seq) {
  // Covers the range from seq - 1 to seq, which is one record: for message 7, recordsAfter(6, 1)
  // yields number 7.
  const Json batch = roomChatMessage(room.id(), seq - 1, seq, room.chat.recordsAfter(seq - 1, 1));
  // Encoded once and shared by the recipients, which is why the loop uses the links directly and
  // not send().
  const Frame frame = toFrame(batch);
  // Protocol v2 has no chat: its players are not sent the room's messages.
  for (const auto& member : room.players()) {
    if (!member.connection) continue;
    const auto it = connections_.find(*member.connection);
    if (it != connections_.end() && !it->second.v2) it->second.link->send(frame);
  }
}

void RoomService::onChatSync(ConnectionId id, Room& room, std::int64_t afterChatSeq) {
  std::int64_t after = std::clamp<std::int64_t>(afterChatSeq, 0, room.chat.count());
  // Runs at least once, so a client that is already up to date gets an empty batch as its answer.
  // With 120 messages and a batch of 50, a client at 0 gets the ranges 0 to 50, 50 to 100 and 100
  // to 120. The batch limit must be above zero, or `after` would not advance.
  do {
    Json messages = room.chat.recordsAfter(after, limits_.chatBatch);
    const std::int64_t next = after + static_cast<std::int64_t>(messages.size());
    send(id, roomChatMessage(room.id(), after, next, std::move(messages)));
    after = next;
  } while (after < room.chat.count());
}

// The demo match's counterpart of onDuelCommand, with the same order: resend, ended, version,
// apply, record, acknowledge, publish.
void RoomService::onCommand(ConnectionId id, Room& room, RoomPlayer& player, const CommandMessage& command) {
  if (room.rulesetId() == kDuel) {
    sendError(id, codes::kCommandRejected, texts::kCommandUnknown, command.requestId);
    return;
  }
  if (!room.match) {
    sendError(id, codes::kCommandRejected, texts::kMatchNotStarted, command.requestId);
    return;
  }
  DemoMatch& match = *room.match;
  const std::string payload = command.command.dump(-1, ' ', false, Json::error_handler_t::replace);
  // An id belongs to the player and the exact command that first used it. The same player
  // repeating the same command gets the recorded result without a second apply; another player or
  // other content is a conflict.
  if (const auto seen = room.commands.find(command.commandId); seen != room.commands.end()) {
    if (seen->second.playerId != player.id || seen->second.command != payload) {
      sendError(id, codes::kIdempotencyConflict, texts::kCommandIdReused, command.requestId);
      return;
    }
    send(id, requestResultMessage({command.requestId, command.commandId, seen->second.appliedVersion,
                                   seen->second.eventSeq, std::nullopt, std::nullopt, true}));
    return;
  }
  if (match.ended()) {
    sendError(id, codes::kGameEnded, texts::kMatchEnded, command.requestId);
    return;
  }
  if (command.expectedVersion != match.version()) {
    sendError(id, codes::kStaleVersion, texts::kMatchStale, command.requestId);
    return;
  }
  // Taken before apply, so that the events the command causes are the ones sent to the players
  // below.
  const std::int64_t afterSeq = match.eventSeq();
  const auto outcome = match.apply(player.id, command.command);
  if (!outcome.applied) {
    // Here the engine's own code and message go to the player, unlike in a duel, where a single
    // sentence stands for each refusal.
    sendError(id, outcome.errorCode, outcome.errorMessage, command.requestId);
    return;
  }
  room.commands.emplace(command.commandId, CommandRecord{player.id, payload, match.version(), match.eventSeq()});
  // The acknowledgement goes first: a client takes its next action only from the projection after it.
  send(id, requestResultMessage({command.requestId, command.commandId, match.version(), match.eventSeq(), std::nullopt,
                                 std::nullopt, std::nullopt}));
  for (const auto& p : room.players()) {
    if (p.connection) sendMatchTo(*p.connection, room, afterSeq);
  }
  // Players receive the final match state before the room is reported as ended.
  if (match.ended()) {
    const std::int64_t before = room.roomEventSeq();
    room.setStatus(RoomStatus::ended);
    publishRoom(room, before);
  }
}

}  // namespace lumenfall::server
