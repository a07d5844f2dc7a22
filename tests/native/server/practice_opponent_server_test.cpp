// The practice opponent in a running service over real sockets: with --opponent's settings the event
// loop seats it in a room whose player waits ready and alone, and the player sees it join and greet.
#include <gtest/gtest.h>

#include "tests/native/server/practice_server_harness.h"

namespace lumenfall::server::testing {
namespace {

std::int64_t versionIn(const std::vector<Json>& messages) {
  return lastOfType(messages, "room")["room"]["roomVersion"].get<std::int64_t>();
}

TEST(PracticeOpponentServer, TheEventLoopSeatsTheOpponentBesideAPlayerReadyAlone) {
  PracticeServerOptions options = RunningServer::quietOptions();
  options.rooms.opponent.enabled = true;
  options.rooms.opponent.joinDelay = std::chrono::milliseconds(200);
  RunningServer server(options);
  Seat seat = createRoom(server.port(), "Ada", "lumenfall-foundation");
  seat.ws->send({{"type", "submit-deck"},
                 {"requestId", nextRequestId("submit-deck")},
                 {"expectedRoomVersion", seat.room["roomVersion"]},
                 {"deck", starterDeckWire(0)}});
  const std::int64_t version = versionIn(seat.ws->drain());
  seat.ws->send({{"type", "set-ready"},
                 {"requestId", nextRequestId("set-ready")},
                 {"expectedRoomVersion", version},
                 {"ready", true}});
  // Everything up to the opponent's greeting: the room with both seats comes first, then the chat.
  const auto messages = seat.ws->until("room-chat");
  const Json room = lastOfType(messages, "room")["room"];
  ASSERT_EQ(room["players"].size(), 2u);
  EXPECT_EQ(room["players"][1]["name"], "练习对手");
  EXPECT_EQ(room["status"], "playing");
  const Json chat = lastOfType(messages, "room-chat");
  ASSERT_EQ(chat["messages"].size(), 1u);
  EXPECT_EQ(chat["messages"][0]["playerName"], "练习对手");
}

}  // namespace
}  // namespace lumenfall::server::testing
