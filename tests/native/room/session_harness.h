// A room session wired to the scripted socket, the manual clock and in-memory storage, with every
// notification recorded, and the few server messages the session tests exchange.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/platform/fake/manual_timers.h"
#include "client/platform/fake/memory_storage.h"
#include "client/platform/fake/scripted_socket.h"
#include "client/platform/fake/seeded_random.h"
#include "client/room/room_session_client.h"

namespace lumenfall::room::testing {

using core::Json;

inline constexpr const char* kServer = "ws://127.0.0.1:9000/ws";

inline Json sessionJson(const std::string& roomId = "r1", const std::string& playerId = "p1",
                        const std::string& token = "t1") {
  return {{"roomId", roomId}, {"playerId", playerId}, {"resumeToken", token}};
}

// A null session leaves the key out altogether instead of sending null, which gives the plain
// two-field welcome.
inline Json welcomeJson(const Json& session = Json()) {
  Json message = {{"type", "welcome"}, {"protocolVersion", "0.2.1"}};
  if (!session.is_null()) message["session"] = session;
  return message;
}

// roomVersion and roomEventSeq order the updates, while the inner version stays 1 throughout.
// selfDeckSubmitted affects p1, the player the session belongs to; p2 stays without a deck.
inline Json roomJson(const std::string& status = "waiting", std::int64_t roomVersion = 1, std::int64_t roomEventSeq = 1,
                     const std::string& ruleset = "synthetic-demo", bool selfDeckSubmitted = false) {
  Json players = Json::array();
  for (const char* id : {"p1", "p2"}) {
    players.push_back({{"id", id},
                       {"name", std::string("name-") + id},
                       {"connected", true},
                       {"ready", false},
                       {"deckSubmitted", std::string(id) == "p1" && selfDeckSubmitted}});
  }
  return {{"type", "room"},
          {"room",
           {{"roomId", "r1"},
            {"status", status},
            {"rulesetId", ruleset},
            {"version", 1},
            {"roomVersion", roomVersion},
            {"roomEventSeq", roomEventSeq},
            {"players", players}}}};
}

// Id and default text derive from seq, so calling this twice with 3 yields equal messages, a true
// redelivery. Passing a text keeps seq and id and changes the content, which makes a conflicting
// one.
inline Json chatMessageJson(std::int64_t seq, const std::string& text = "") {
  return {{"seq", seq},
          {"messageId", "m-" + std::to_string(seq)},
          {"playerId", "p2"},
          {"playerName", "name-p2"},
          {"text", text.empty() ? "hello " + std::to_string(seq) : text}};
}

// nextChatSeq is after plus the number of messages: after 2 with two messages gives 4, and an
// empty batch gives after itself. Callers pass messages numbered from after + 1, which is not
// checked here.
inline Json chatBatchJson(std::int64_t after, std::vector<Json> messages) {
  Json list = Json::array();
  for (auto& message : messages) list.push_back(std::move(message));
  return {{"type", "room-chat"},
          {"roomId", "r1"},
          {"afterChatSeq", after},
          {"nextChatSeq", after + static_cast<std::int64_t>(list.size())},
          {"messages", list}};
}

// An empty requestId leaves the field out, so the error concerns no particular request; with an id
// it is tied to the request that carried it.
inline Json errorJson(const std::string& code, const std::string& requestId = "",
                      const std::string& message = "refused") {
  Json error = {{"type", "error"}, {"code", code}, {"message", message}};
  if (!requestId.empty()) error["requestId"] = requestId;
  return error;
}

// A synthetic-demo projection at `version` and `eventSeq` (no events listed).
inline Json demoProjectionJson(std::int64_t version, std::int64_t eventSeq) {
  // p1 is the active player and no prompt is open, and the player ids match roomJson(). The two
  // counters are filled in below because tests vary them.
  Json projection = Json::parse(R"({
    "phase": "main", "turnNumber": 1, "activePlayerId": "p1",
    "winnerPlayerId": null, "prompt": null, "waitingForPlayerId": null,
    "players": [
      {"id": "p1", "name": "name-p1", "handCount": 1, "hand": [{"instanceId": "h1", "cardId": "ember-001"}],
       "life": 20, "mana": 3},
      {"id": "p2", "name": "name-p2", "handCount": 0, "hand": [], "life": 20, "mana": 0}
    ],
    "events": []
  })");
  projection["version"] = version;
  projection["eventSeq"] = eventSeq;
  return {{"type", "projection"}, {"roomId", "r1"}, {"projection", projection}};
}

// Storage, clock, socket factory and recorded lists belong to the fixture, not to the client, so a
// test can call make() again to play a restart and still see what was stored and reported before.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override { make(); }

  void make() {
    RoomSessionHandlers handlers;
    handlers.onStatus = [this](SessionStatus status) { statuses.push_back(status); };
    handlers.onError = [this](const std::string& text) { errors.push_back(text); };
    handlers.onChatError = [this](const std::optional<std::string>& text) {
      if (text) chatErrors.push_back(*text);
    };
    // Replaced on each call, so chat holds the latest list and not a history of batches.
    handlers.onChatMessages = [this](const std::vector<ChatMessage>& messages) { chat = messages; };
    handlers.onRoomRequestFailure = [this](const RoomRequestFailure& failure) { failures.push_back(failure); };
    handlers.onRoomRequestResult = [this](const RoomRequestReceipt& receipt) { receipts.push_back(receipt); };
    handlers.onRoomView = [this](const RoomRecord* room) { roomViews.push_back(room != nullptr); };
    // A null projection is not recorded, so the list's size counts accepted ones; room views and
    // confirmations do record null, as false.
    handlers.onDuelProjection = [this](const duel::DuelProjection* projection) {
      if (projection) duelProjections.push_back(projection->match.stateVersion);
    };
    handlers.onOwnerDeckConfirmation = [this](const AcceptedDeckConfirmation* accepted) {
      confirmations.push_back(accepted != nullptr);
    };
    client = std::make_unique<RoomSessionClient>(
        RoomSessionServices{storage, timers, random, sockets, "ws://default.test/ws"}, std::move(handlers));
  }

  // Returns the newest socket, so after a reconnect or a second connect() the helpers built on it
  // look at the new connection. A connect() has to come first.
  platform::ScriptedSocketPeer& socket() { return sockets.last(); }
  void deliver(const Json& message) { socket().pushMessage(message.dump()); }

  // Every frame the current socket sent whose type is `type`.
  std::vector<Json> sentOfType(const std::string& type) {
    std::vector<Json> found;
    for (const auto& text : socket().sent()) {
      Json frame = Json::parse(text);
      if (frame["type"] == type) found.push_back(std::move(frame));
    }
    return found;
  }
  // Null when nothing was sent, so a comparison fails instead of back() being called on an empty
  // list.
  Json lastSent() { return socket().sent().empty() ? Json() : Json::parse(socket().sent().back()); }

  // Connects, opens the socket and lets the server grant {r1, p1, t1}, then the room.
  void enterRoom(const Json& room = roomJson()) {
    // The session comes with the first welcome on the socket, which needs no room request; in a
    // later welcome it would be ignored without one.
    ASSERT_TRUE(client->connect(kServer));
    socket().pushOpen();
    deliver(welcomeJson(sessionJson()));
    deliver(room);
  }

  platform::MemoryStorage storage;
  platform::ManualTimers timers;
  platform::SeededRandom random;
  platform::ScriptedSocketFactory sockets;
  // Declared after the services it is given, so it is destroyed before them.
  std::unique_ptr<RoomSessionClient> client;

  std::vector<SessionStatus> statuses;
  std::vector<std::string> errors;
  std::vector<std::string> chatErrors;
  std::vector<ChatMessage> chat;
  std::vector<RoomRequestFailure> failures;
  std::vector<RoomRequestReceipt> receipts;
  std::vector<bool> roomViews;
  std::vector<std::int64_t> duelProjections;  // state versions of the projections accepted
  std::vector<bool> confirmations;
};

}  // namespace lumenfall::room::testing
