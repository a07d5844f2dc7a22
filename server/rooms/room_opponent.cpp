// The practice opponent as a seat of the room: it joins a room whose player waits ready and alone,
// submits a starter deck, marks ready, greets, plays its turns from its own view and says good game.
#include "server/catalog/starter_decks.h"
#include "server/opponent/demo_opponent.h"
#include "server/opponent/duel_opponent.h"
#include "server/rooms/room_service.h"

namespace lumenfall::server {
namespace {

constexpr const char* kOpponentName = "练习对手";
constexpr const char* kHello = "你好！我是练习对手，准备好了就开始吧。请多指教！";
constexpr const char* kGoodGame = "打得好，谢谢你的对局！";

bool waitsAlone(const Room& room) {
  if (room.status() != RoomStatus::waiting || room.players().size() != 1) return false;
  const RoomPlayer& creator = room.players().front();
  return creator.ready && creator.deck.has_value();
}

bool sameLegend(const DeckWire& a, const DeckWire& b) {
  const auto canonical = [](const DeckWire& deck) -> std::string {
    const auto& legend = deck.zone(DeckZone::legend);
    const DemoCard* card = legend.empty() ? nullptr : DemoCatalog::instance().find(legend.front().cardId);
    return card ? card->canonicalCardId : std::string();
  };
  return canonical(a) == canonical(b);
}

}  // namespace

void RoomService::tick(Clock::time_point now) {
  const OpponentSettings& settings = limits_.opponent;
  if (!settings.enabled) return;
  for (auto& [id, owned] : rooms_) {
    Room& room = *owned;
    RoomOpponent& opponent = room.opponent;
    if (opponent.playerId.empty()) {
      // The wait starts over whenever the player is no longer ready and alone.
      if (!waitsAlone(room)) {
        opponent.joinAt.reset();
      } else if (!opponent.joinAt) {
        opponent.joinAt = now + settings.joinDelay;
      } else if (now >= *opponent.joinAt) {
        seatOpponent(room, now);
      }
      continue;
    }
    if (room.status() == RoomStatus::playing && now >= opponent.nextActAt) opponentActs(room, now);
    if (room.status() == RoomStatus::ended && !opponent.saidGoodGame) {
      opponent.saidGoodGame = true;
      if (const RoomPlayer* self = room.player(opponent.playerId)) {
        const auto posted = room.chat.append("opponent-gg", self->id, self->name, kGoodGame);
        if (posted.outcome == RoomChat::Outcome::accepted) sendChatRecord(room, posted.seq);
      }
    }
  }
}

void RoomService::seatOpponent(Room& room, Clock::time_point now) {
  const auto& catalog = DemoCatalog::instance();
  const auto decks = starterDecks(catalog);
  if (decks.empty()) return;
  RoomPlayer self;
  self.id = "p-" + random_.hexToken(8);
  self.name = kOpponentName;
  // Nobody can resume this seat: its token is never handed out or registered.
  self.resumeToken = random_.hexToken(24);
  self.connected = true;
  self.ready = true;
  // The starter deck the player did not bring, when it brought one.
  const RoomPlayer& creator = room.players().front();
  const DeckWire first = starterDeckPrintings(decks.front(), catalog);
  self.deck = decks.size() > 1 && creator.deck && sameLegend(*creator.deck, first)
                  ? starterDeckPrintings(decks[1], catalog)
                  : first;
  const std::int64_t before = room.roomEventSeq();
  room.players().push_back(self);
  room.addEvent("player-joined", self.id);
  room.addEvent("deck-submitted", self.id);
  room.addEvent("player-ready", self.id, true);
  room.opponent.playerId = self.id;
  room.opponent.nextActAt = now + limits_.opponent.thinkDelay;
  room.lastActivity = now;
  const auto hello = room.chat.append("opponent-hello", self.id, self.name, kHello);
  const bool started = maybeStartMatch(room);
  publishRoom(room, before);
  if (hello.outcome == RoomChat::Outcome::accepted) sendChatRecord(room, hello.seq);
  if (started && (room.match || room.duel)) {
    for (const auto& p : room.players()) {
      if (p.connection) sendMatchTo(*p.connection, room, 0);
    }
  }
}

void RoomService::opponentActs(Room& room, Clock::time_point now) {
  const std::string playerId = room.opponent.playerId;
  const std::int64_t afterSeq = room.duel ? room.duel->eventSeq() : room.match ? room.match->eventSeq() : 0;
  const bool acted =
      room.duel ? opponentDuelCommand(room, playerId) : room.match && opponentDemoCommand(room, playerId);
  if (!acted) return;
  room.lastActivity = now;
  // Paying is quick bookkeeping; only real decisions get the pause a player can follow.
  const bool paying =
      room.duel && room.duel->pendingPayment() && room.duel->seatOf(playerId) == room.duel->pendingPayment()->payer;
  room.opponent.nextActAt = now + (paying ? limits_.opponent.thinkDelay / 4 : limits_.opponent.thinkDelay);
  publishMatch(room, afterSeq);
}

bool RoomService::opponentDuelCommand(Room& room, const std::string& playerId) {
  duel::PracticeDuel& match = *room.duel;
  const auto seat = match.seatOf(playerId);
  if (!seat || match.ended()) return false;
  const std::uint64_t seed =
      std::hash<std::string>{}(match.matchId()) ^ static_cast<std::uint64_t>(match.stateVersion());
  const auto choice = opponent::chooseDuelCommand(match, *seat, limits_.opponent.search, seed);
  if (!choice) return false;
  if (match.apply(*seat, *choice).ok) return true;
  // A choice the rules refuse must not leave the match waiting on this seat: any other offer will do,
  // and as the very last resort the seat concedes.
  for (const auto& command : opponent::candidateCommands(match, *seat)) {
    if (match.apply(*seat, command).ok) return true;
  }
  return match.concede(*seat).ok;
}

bool RoomService::opponentDemoCommand(Room& room, const std::string& playerId) {
  DemoMatch& match = *room.match;
  if (match.ended()) return false;
  const auto command = opponent::chooseDemoCommand(match.projectionFor(playerId), playerId);
  if (!command) return false;
  if (match.apply(playerId, *command).applied) return true;
  if (match.apply(playerId, Json{{"type", "pass"}}).applied) return true;
  return match.apply(playerId, Json{{"type", "concede"}}).applied;
}

}  // namespace lumenfall::server
