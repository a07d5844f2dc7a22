#pragma once
// The room protocol as the service runs it: connections, the handshake, rooms and their players, chat
// and matches. It sees each connection only through a ClientLink, so it runs without sockets in tests.
// All calls come from the one event thread of the service.
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "server/core/random_source.h"
#include "server/opponent/duel_opponent.h"
#include "server/protocol/client_messages.h"
#include "server/protocol/server_messages.h"
#include "server/rooms/room.h"

namespace lumenfall::server {

class ClientLink {
 public:
  virtual ~ClientLink() = default;
  virtual void send(Frame frame) = 0;
  // Closes the connection once the frames sent before are written.
  virtual void close() = 0;
};

// The practice opponent: a seat the service fills itself when a player is ready alone.
struct OpponentSettings {
  bool enabled = false;
  // How long a player waits, ready and alone, before the opponent joins.
  std::chrono::milliseconds joinDelay{5000};
  // The pause before each of its commands, so that a player can follow its turn.
  std::chrono::milliseconds thinkDelay{500};
  opponent::SearchSettings search;
};

struct RoomServiceLimits {
  std::size_t maxRooms = 1000;
  std::size_t chatCapacity = 1000;
  std::size_t roomEventHistory = 512;
  std::size_t chatBatch = 2000;  // messages per room-chat message, the most a client reads at once
  std::chrono::seconds idleRoomLifetime{30 * 60};
  OpponentSettings opponent;
  // Points that win a "lumenfall-duel" match; lowered (--duel-victory-score) for short practice games.
  int duelVictoryScore = duel::kVictoryScore;
  // Deals every duel from this seed (--duel-seed) instead of a random one, so that a test meets the same
  // battlefields and hands every run. Tokens and room codes stay random.
  std::optional<std::uint64_t> duelSeed;
  // A player away this long from a running foundation or synthetic-demo match forfeits it, so that the
  // one still at the table is not left waiting for ever. Checked when the service sweeps.
  std::chrono::seconds matchForfeitAfter{60};
};

class RoomService {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RoomService(RoomServiceLimits limits);
  ~RoomService();

  ConnectionId connect(std::shared_ptr<ClientLink> link);
  void receive(ConnectionId connection, std::string_view frame, Clock::time_point now);
  void disconnect(ConnectionId connection, Clock::time_point now);
  // Ends running matches for a player away longer than the forfeit time (the other one wins), then
  // forgets rooms whose players have all been away longer than the idle lifetime.
  void sweep(Clock::time_point now);
  // Lets the practice opponent join the rooms that wait for it and take its due turns; called often by the
  // event loop. Each call takes at most one command per room.
  void tick(Clock::time_point now);

  std::size_t roomCount() const { return rooms_.size(); }
  std::size_t connectionCount() const { return connections_.size(); }

 private:
  struct Connection {
    std::shared_ptr<ClientLink> link;
    bool greeted = false;
    std::optional<std::string> roomId;
    std::optional<std::string> playerId;
    bool v2 = false;  // the hello asked for protocol v2
  };
  struct SeatRef {
    std::string roomId;
    std::string playerId;
  };

  void handle(ConnectionId id, Connection& connection, const ClientMessage& message, Clock::time_point now);
  void onHello(ConnectionId id, Connection& connection, const HelloMessage& hello);
  void onCreateRoom(ConnectionId id, Connection& connection, const CreateRoomMessage& create, Clock::time_point now);
  void onJoinRoom(ConnectionId id, Connection& connection, const JoinRoomMessage& join);
  void onSubmitDeck(ConnectionId id, Room& room, RoomPlayer& player, const SubmitDeckMessage& submit);
  void onSetReady(ConnectionId id, Room& room, RoomPlayer& player, const SetReadyMessage& ready);
  void onSyncEvents(ConnectionId id, Room& room, const SyncEventsMessage& sync);
  void onChatSend(ConnectionId id, Room& room, RoomPlayer& player, const ChatSendMessage& chat);
  void onChatSync(ConnectionId id, Room& room, std::int64_t afterChatSeq);
  void onCommand(ConnectionId id, Room& room, RoomPlayer& player, const CommandMessage& command);
  void onDuelCommand(ConnectionId id, Room& room, RoomPlayer& player, const DuelCommandMessage& command);
  void sendDuelTo(ConnectionId id, Room& room);
  bool isV2(ConnectionId id) const;
  Json welcomeFor(ConnectionId id, const std::optional<SessionGrant>& grant, std::optional<bool> resumed) const;
  // Protocol v2 frames: `command` is read here, everything else by the room protocol's reader.
  void receiveV2(ConnectionId id, Connection& connection, std::string_view frame, Clock::time_point now);
  void onV2Command(ConnectionId id, Connection& connection, const Json& message);
  void sendV2MatchTo(ConnectionId id, Room& room, std::int64_t afterEventSeq);
  // After a match changed: every seated player's view, and the room when the match has ended.
  void publishMatch(Room& room, std::int64_t afterEventSeq);

  void seatOpponent(Room& room, Clock::time_point now);
  void opponentActs(Room& room, Clock::time_point now);
  bool opponentDuelCommand(Room& room, const std::string& playerId);
  bool opponentDemoCommand(Room& room, const std::string& playerId);
  // Sends the chat record `seq` to every member of the room.
  void sendChatRecord(Room& room, std::int64_t seq);

  void send(ConnectionId id, const Json& message);
  void sendError(ConnectionId id, std::string_view code, std::string_view message,
                 const std::optional<std::string>& requestId);
  Room* seatedRoom(const Connection& connection);
  RoomPlayer* seatedPlayer(const Connection& connection);

  // Sends the room, the room events since `after` (per connection) and, in rooms that confirm decks, each
  // player's owner deck confirmation.
  void publishRoom(Room& room, std::int64_t after, std::optional<ConnectionId> fullHistoryFor = std::nullopt);
  void sendRoomTo(ConnectionId id, Room& room, std::int64_t afterRoomEventSeq);
  void sendMatchTo(ConnectionId id, Room& room, std::int64_t afterEventSeq);
  bool maybeStartMatch(Room& room);
  void forfeitAbandonedMatch(Room& room, Clock::time_point now);
  std::optional<SessionGrant> seat(ConnectionId id, Connection& connection, Room& room, const std::string& name);

  RoomServiceLimits limits_;
  RandomSource random_;
  ConnectionId nextConnection_ = 0;
  std::unordered_map<ConnectionId, Connection> connections_;
  std::map<std::string, std::unique_ptr<Room>> rooms_;
  std::unordered_map<std::string, SeatRef> tokens_;
};

}  // namespace lumenfall::server
