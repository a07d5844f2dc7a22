// A player who leaves a running foundation match and stays away forfeits it, and the one still at the
// table is told the match ended in their favour; a player who comes back in time keeps playing.
#include <gtest/gtest.h>

#include "client/room/foundation_records.h"
#include "server/rooms/room_service.h"
#include "tests/native/server/practice_server_harness.h"

namespace lumenfall::server::testing {
namespace {

using Clock = RoomService::Clock;

// Drives a RoomService directly, without sockets. RecordingLink keeps the frames sent to it as
// parsed JSON, and a test looks up the newest record of a type among them. FoundationTable seats
// Ada and Bo and brings their room to a running match; the tests then disconnect players, call
// sweep and read the frames. No test waits: the service is handed the time with each receive,
// disconnect and sweep, as an offset from one shared start.
struct RecordingLink : ClientLink {
  std::vector<Json> frames;
  void send(Frame frame) override { frames.push_back(Json::parse(*frame)); }
  void close() override {}
};

// The link is shared with the service through connect, and its frames stay readable after a
// disconnect because the Player keeps its own reference. playerId and resumeToken are empty until
// session() has read a welcome.
struct Player {
  std::shared_ptr<RecordingLink> link = std::make_shared<RecordingLink>();
  ConnectionId id{};
  std::string playerId;
  std::string resumeToken;
};

struct FoundationTable {
  explicit FoundationTable(std::chrono::seconds forfeitAfter) : service(limits(forfeitAfter)) {
    for (Player* player : {&ada, &bo}) {
      player->id = service.connect(player->link);
      send(*player, helloMessage());
    }
    send(ada, {{"type", "create-room"},
               {"requestId", nextRequestId("create")},
               {"playerName", "Ada"},
               {"rulesetId", "lumenfall-foundation"}});
    // Must follow Ada's create-room, as her welcome is where the room id for Bo's join comes from.
    const std::string roomId = session(ada);
    send(bo, {{"type", "join-room"}, {"requestId", nextRequestId("join")}, {"roomId", roomId}, {"playerName", "Bo"}});
    session(bo);
    for (Player* player : {&ada, &bo}) {
      // roomVersion() is read afresh for each message, so that Bo's request names the version left
      // behind by Ada's.
      send(*player, {{"type", "submit-deck"},
                     {"requestId", nextRequestId("submit-deck")},
                     {"expectedRoomVersion", roomVersion()},
                     {"deck", starterDeckWire(player == &ada ? 0 : 1)}});
    }
    for (Player* player : {&ada, &bo}) {
      send(*player, {{"type", "set-ready"},
                     {"requestId", nextRequestId("set-ready")},
                     {"expectedRoomVersion", roomVersion()},
                     {"ready", true}});
    }
  }

  static RoomServiceLimits limits(std::chrono::seconds forfeitAfter) {
    RoomServiceLimits limits;
    limits.matchForfeitAfter = forfeitAfter;
    return limits;
  }

  void send(Player& player, const Json& message, Clock::time_point at = start) {
    service.receive(player.id, message.dump(), at);
  }

  // Stores the player's id and token on the way and returns the room id; for Bo only the storing
  // matters.
  std::string session(Player& player) {
    const Json welcome = lastOfType(player.link->frames, "welcome");
    player.playerId = welcome["session"].value("playerId", "");
    player.resumeToken = welcome["session"].value("resumeToken", "");
    return welcome["session"].value("roomId", "");
  }

  // Ada's link serves for both players, so she has to be sent a room record after Bo's changes
  // too.
  std::int64_t roomVersion() const { return lastOfType(ada.link->frames, "room")["room"]["roomVersion"]; }
  Json projection(const Player& player) const { return lastOfType(player.link->frames, "projection")["projection"]; }

  static inline const Clock::time_point start = Clock::now();
  RoomService service;
  Player ada;
  Player bo;
};

TEST(PracticeServerForfeit, APlayerAwayPastTheForfeitTimeLosesAndTheOtherIsToldAtOnce) {
  FoundationTable table(std::chrono::seconds(30));
  ASSERT_EQ(table.projection(table.ada)["phase"], "main");
  // Bo is gone from second 1, so the 30 seconds run out at second 31. The sweeps at 30 and 32 lie
  // one second either side: 29 seconds away keeps the match going, 31 ends it.
  table.service.disconnect(table.bo.id, FoundationTable::start + std::chrono::seconds(1));

  // Still within the forfeit time: the match waits for the player to come back.
  table.service.sweep(FoundationTable::start + std::chrono::seconds(30));
  EXPECT_EQ(table.projection(table.ada)["phase"], "main");

  table.service.sweep(FoundationTable::start + std::chrono::seconds(32));
  const Json ended = table.projection(table.ada);
  ASSERT_TRUE(room::readFoundationProjection(ended)) << ended.dump();
  EXPECT_EQ(ended["phase"], "ended");
  EXPECT_EQ(ended["winnerPlayerId"], table.ada.playerId);
  const Json room = lastOfType(table.ada.link->frames, "room")["room"];
  EXPECT_EQ(room["status"], "ended");
  for (const auto& player : room["players"]) {
    EXPECT_EQ(player["connected"], player["id"] == table.ada.playerId) << player.dump();
  }

  // A later sweep changes nothing more.
  const std::size_t frames = table.ada.link->frames.size();
  table.service.sweep(FoundationTable::start + std::chrono::seconds(600));
  EXPECT_EQ(table.ada.link->frames.size(), frames);
}

TEST(PracticeServerForfeit, APlayerBackInTimeOrBothGoneForfeitsNothing) {
  {
    FoundationTable table(std::chrono::seconds(30));
    table.service.disconnect(table.bo.id, FoundationTable::start + std::chrono::seconds(1));
    // Bo returns on a new connection, 9 seconds after leaving, with the room id and his token. The
    // sweep at 120 is far past second 31 and would end the match if his absence were still being
    // counted.
    Player back;
    back.id = table.service.connect(back.link);
    Json hello = helloMessage();
    hello["roomId"] = lastOfType(table.ada.link->frames, "room")["room"]["roomId"];
    hello["resumeToken"] = table.bo.resumeToken;
    table.send(back, hello, FoundationTable::start + std::chrono::seconds(10));
    table.service.sweep(FoundationTable::start + std::chrono::seconds(120));
    EXPECT_EQ(table.projection(table.ada)["phase"], "main");
    EXPECT_EQ(table.projection(back)["phase"], "main");
  }
  {
    FoundationTable table(std::chrono::seconds(30));
    table.service.disconnect(table.ada.id, FoundationTable::start + std::chrono::seconds(1));
    // At the sweep each has been away for 119 seconds, and nobody is left at the table to be given
    // the win.
    table.service.disconnect(table.bo.id, FoundationTable::start + std::chrono::seconds(1));
    table.service.sweep(FoundationTable::start + std::chrono::seconds(120));
    // Whoever comes back first finds the match still running.
    Player back;
    back.id = table.service.connect(back.link);
    Json hello = helloMessage();
    hello["roomId"] = lastOfType(table.ada.link->frames, "room")["room"]["roomId"];
    hello["resumeToken"] = table.ada.resumeToken;
    table.send(back, hello, FoundationTable::start + std::chrono::seconds(121));
    EXPECT_EQ(table.projection(back)["phase"], "main");
  }
}

}  // namespace
}  // namespace lumenfall::server::testing
