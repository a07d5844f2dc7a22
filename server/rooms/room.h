#pragma once
// One room: its players, versions, room event log, chat and match.
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/catalog/demo_catalog.h"
#include "server/duel/practice_duel.h"
#include "server/match/demo_match.h"
#include "server/rooms/room_chat.h"

namespace lumenfall::server {

using ConnectionId = std::uint64_t;

enum class RoomStatus { waiting, playing, ended };

// What an executed command id was answered with, so a resend gets the same answer instead of a second
// execution. Refused commands are not kept: their id stays free for a corrected command.
struct CommandRecord {
  std::string playerId;
  std::string command;
  std::int64_t appliedVersion = 0;
  std::int64_t eventSeq = 0;
};

struct RoomPlayer {
  std::string id;
  std::string name;
  std::string resumeToken;
  bool connected = false;
  bool ready = false;
  std::optional<DeckWire> deck;
  std::optional<ConnectionId> connection;
  // When the player's last connection went away; read only while `connected` is false.
  std::optional<std::chrono::steady_clock::time_point> awaySince;
  // This player's executed protocol v2 commands by id. Kept per player: v2 command ids are made from the
  // clock, so two clients can make the same id and must not be refused for each other's.
  std::unordered_map<std::string, CommandRecord> v2Commands;
};

// The practice opponent's part in a room: when it is due to join, its seat, and when it acts next.
struct RoomOpponent {
  std::optional<std::chrono::steady_clock::time_point> joinAt;
  std::string playerId;  // empty until it has joined
  std::chrono::steady_clock::time_point nextActAt;
  bool saidGoodGame = false;
};

class Room {
 public:
  Room(std::string id, std::string rulesetId, std::optional<EventRegion> region, std::size_t chatCapacity,
       std::size_t eventHistory);

  const std::string& id() const { return id_; }
  const std::string& rulesetId() const { return rulesetId_; }
  RoomStatus status() const { return status_; }
  std::int64_t roomVersion() const { return roomVersion_; }
  std::int64_t roomEventSeq() const { return roomEventSeq_; }
  const std::optional<EventRegion>& eventRegion() const { return region_; }
  const CatalogEdition& edition() const { return DemoCatalog::instance().edition(region_); }
  bool hasOwnerDeckConfirmations() const;

  std::vector<RoomPlayer>& players() { return players_; }
  const std::vector<RoomPlayer>& players() const { return players_; }
  RoomPlayer* player(const std::string& playerId);

  // Every change of the room's state moves its version; most also add a room event.
  void touch() { ++roomVersion_; }
  void addEvent(std::string_view type, const std::string& playerId, std::optional<bool> ready = std::nullopt);
  void addGameStarted();
  void setStatus(RoomStatus status);

  Json record() const;
  // Room events after a sequence number, as far back as the log reaches.
  Json eventsAfter(std::int64_t after) const;
  Json ownerDeckConfirmation(const RoomPlayer& player) const;

  RoomChat chat;
  std::unique_ptr<DemoMatch> match;
  // The practice duel of a "lumenfall-duel" room, once both players are ready.
  std::unique_ptr<duel::PracticeDuel> duel;
  std::unordered_map<std::string, CommandRecord> commands;
  std::chrono::steady_clock::time_point lastActivity;
  RoomOpponent opponent;

 private:
  void pushEvent(Json event);

  std::string id_;
  std::string rulesetId_;
  std::optional<EventRegion> region_;
  RoomStatus status_ = RoomStatus::waiting;
  std::int64_t roomVersion_ = 0;
  std::int64_t roomEventSeq_ = 0;
  std::size_t eventHistory_;
  std::vector<RoomPlayer> players_;
  std::deque<Json> events_;
};

std::string_view statusName(RoomStatus status);

}  // namespace lumenfall::server
