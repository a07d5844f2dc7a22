// Protocol v2 on the practice service's /ws, in the order a v2 client relies on: the room before the
// result of the request that changed it, a command's events and projection before its one receipt, a
// repeated command id answered by a duplicate receipt alone, and a resumed seat sent what it missed.
#include <gtest/gtest.h>

#include "tests/native/server/practice_server_harness.h"

namespace lumenfall::server::testing {
namespace {

Json v2Hello() {
  return {{"type", "hello"}, {"protocolVersion", "2.0.0"}};
}

std::ptrdiff_t indexOfType(const std::vector<Json>& messages, const std::string& type) {
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (messages[i]["type"] == type) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

struct V2Seat {
  std::unique_ptr<WsClient> ws;
  Json session;
  Json room;
};

class PracticeServerV2 : public ::testing::Test {
 protected:
  // Sends a room request and checks that a room came before its result; returns the messages.
  std::vector<Json> request(V2Seat& seat, Json message, const std::string& requestId) {
    message["requestId"] = requestId;
    seat.ws->send(message);
    const auto messages = seat.ws->until("request-result");
    const auto result = indexOfType(messages, "request-result");
    const auto room = indexOfType(messages, "room");
    EXPECT_GE(room, 0) << message["type"] << " answered without a room";
    EXPECT_LT(room, result) << message["type"];
    EXPECT_EQ(messages.back()["requestId"], requestId);
    for (const auto& m : messages) {
      if (m["type"] == "room") seat.room = m["room"];
      if (m["type"] == "welcome" && m.contains("session")) seat.session = m["session"];
    }
    return messages;
  }

  V2Seat connect() {
    V2Seat seat{WsClient::open(server.port()), Json(), Json()};
    seat.ws->send(v2Hello());
    seat.ws->expect("welcome");
    return seat;
  }

  // Two seats in a "lumenfall-duel" room, decks in and ready: the match has begun.
  void startMatch() {
    a = connect();
    b = connect();
    request(a, {{"type", "create-room"}, {"playerName", "甲"}, {"rulesetId", "lumenfall-duel"}}, "create-1");
    ASSERT_TRUE(a.session.is_object());
    request(b, {{"type", "join-room"}, {"roomId", a.session["roomId"]}, {"playerName", "乙"}}, "join-1");
    ASSERT_TRUE(b.session.is_object());
    int n = 0;
    for (V2Seat* seat : {&a, &b}) {
      sync();
      request(*seat,
              {{"type", "submit-deck"}, {"expectedRoomVersion", roomVersion()}, {"deck", starterDeckWire(n % 2)}},
              "submit-" + std::to_string(++n));
    }
    for (V2Seat* seat : {&a, &b}) {
      sync();
      request(*seat, {{"type", "set-ready"}, {"expectedRoomVersion", roomVersion()}, {"ready", true}},
              "ready-" + std::to_string(++n));
    }
    projectionA = lastOfType(a.ws->drain(), "projection");
    projectionB = lastOfType(b.ws->drain(), "projection");
    ASSERT_TRUE(projectionA.is_object());
    ASSERT_TRUE(projectionB.is_object());
  }

  // Takes in what both seats were sent meanwhile.
  void sync() {
    for (V2Seat* seat : {&a, &b}) {
      const Json room = lastOfType(seat->ws->drain(), "room");
      if (room.is_object()) seat->room = room["room"];
    }
  }

  // The newest room version either seat has seen.
  Json roomVersion() const {
    return std::max(a.room["roomVersion"].get<std::int64_t>(), b.room["roomVersion"].get<std::int64_t>());
  }

  // The seat on move in setup, with the mulligan it may send.
  std::pair<V2Seat*, Json> mulligan(const std::string& commandId) {
    const Json& projection = projectionA["projection"];
    V2Seat* mover = projection["activePlayerId"] == a.session["playerId"] ? &a : &b;
    const Json& own = mover == &a ? projectionA : projectionB;
    Json command = {{"type", "mulligan"},
                    {"commandId", commandId},
                    {"stateVersion", own["projection"]["stateVersion"]},
                    {"selectedObjectIds", Json::array()}};
    return {mover, Json{{"type", "command"}, {"protocolVersion", "2.0.0"}, {"command", command}}};
  }

  RunningServer server;
  V2Seat a;
  V2Seat b;
  Json projectionA;
  Json projectionB;
};

TEST_F(PracticeServerV2, ACommandsEventsAndProjectionComeBeforeItsOneReceipt) {
  startMatch();
  auto [mover, message] = mulligan("cmd-1");
  mover->ws->send(message);
  const auto answered = mover->ws->until("command-receipt");
  const Json& receipt = answered.back();
  EXPECT_TRUE(receipt["accepted"].get<bool>()) << receipt.dump();
  EXPECT_FALSE(receipt["duplicate"].get<bool>());
  const auto projection = indexOfType(answered, "projection");
  ASSERT_GE(projection, 0) << "the new projection comes before the receipt";
  EXPECT_EQ(answered[projection]["projection"]["eventSeq"], receipt["eventSeq"]);
  EXPECT_GE(indexOfType(answered, "event"), 0);
  EXPECT_EQ(indexOfType(mover->ws->drain(), "command-receipt"), -1) << "one receipt per command";

  // The same command id again: the answer is repeated, nothing runs.
  mover->ws->send(message);
  const auto repeated = mover->ws->until("command-receipt");
  ASSERT_EQ(repeated.size(), 1u) << repeated.front().dump();
  EXPECT_TRUE(repeated[0]["duplicate"].get<bool>());
  EXPECT_EQ(repeated[0]["stateVersion"], receipt["stateVersion"]);
  EXPECT_EQ(repeated[0]["eventSeq"], receipt["eventSeq"]);
  const auto after = mover->ws->drain();
  EXPECT_EQ(indexOfType(after, "projection"), -1);
  EXPECT_EQ(indexOfType(after, "event"), -1);
}

// The opening-hand exchange is offered as the setup's pending choice: the seat on move sees its hand
// cards as options, the other seat only that a choice is being made; after the first keeps, the
// exchange passes to the other seat.
TEST_F(PracticeServerV2, TheOpeningHandExchangeIsThePendingChoiceOfTheSeatOnMove) {
  startMatch();
  for (const char* commandId : {"keep-1", "keep-2"}) {
    auto [mover, message] = mulligan(commandId);
    const Json& own = (mover == &a ? projectionA : projectionB)["projection"];
    const Json& other = (mover == &a ? projectionB : projectionA)["projection"];
    const Json& choice = own["pendingChoice"];
    EXPECT_EQ(choice["status"], "pending") << commandId;
    EXPECT_EQ(choice["kind"], "select-objects");
    EXPECT_EQ(choice["ownerPlayerId"], mover->session["playerId"]);
    EXPECT_EQ(choice["stateVersion"], own["stateVersion"]);
    EXPECT_EQ(choice["min"], 0);
    EXPECT_EQ(choice["max"], 2);
    std::vector<Json> hand;
    for (const auto& object : own["objects"]) {
      if (object["zone"] == "hand") hand.push_back(object["objectId"]);
    }
    std::vector<Json> offered;
    for (const auto& option : choice["options"]) offered.push_back(option["objectRef"]["objectId"]);
    EXPECT_EQ(offered, hand) << "every hand card, and only those";
    EXPECT_EQ(hand.size(), 4u);
    const Json& seen = other["pendingChoice"];
    EXPECT_EQ(seen["status"], "pending");
    EXPECT_EQ(seen["ownerPlayerId"], mover->session["playerId"]);
    EXPECT_FALSE(seen.contains("options"));
    EXPECT_FALSE(seen.contains("prompt"));

    mover->ws->send(message);
    const auto answered = mover->ws->until("command-receipt");
    ASSERT_TRUE(answered.back()["accepted"].get<bool>()) << answered.back().dump();
    Json& ownNext = mover == &a ? projectionA : projectionB;
    Json& otherNext = mover == &a ? projectionB : projectionA;
    ownNext = lastOfType(answered, "projection");
    otherNext = lastOfType((mover == &a ? b : a).ws->until("projection"), "projection");
  }
  // Both have kept: the match is under way and no choice is left open.
  EXPECT_NE(projectionA["projection"]["phase"], "setup");
  EXPECT_EQ(projectionA["projection"]["pendingChoice"], Json({{"status", "none"}}));
  EXPECT_EQ(projectionB["projection"]["pendingChoice"], Json({{"status", "none"}}));
}

TEST_F(PracticeServerV2, AResumedSeatIsSentTheEventsAfterItsPosition) {
  startMatch();
  // Both keep their opening hands, so that the match has moved a few events on.
  std::int64_t last = 0;
  V2Seat* mover = nullptr;
  for (const char* commandId : {"keep-1", "keep-2"}) {
    auto [seat, message] = mulligan(commandId);
    mover = seat;
    seat->ws->send(message);
    const auto answered = seat->ws->until("command-receipt");
    ASSERT_TRUE(answered.back()["accepted"].get<bool>()) << answered.back().dump();
    last = answered.back()["eventSeq"];
    Json& own = seat == &a ? projectionA : projectionB;
    Json& other = seat == &a ? projectionB : projectionA;
    own = lastOfType(answered, "projection");
    other = lastOfType((seat == &a ? b : a).ws->until("projection"), "projection");
  }
  ASSERT_GT(last, 2);

  V2Seat& away = mover == &a ? b : a;
  away.ws->closeAbruptly();
  auto again = WsClient::open(server.port());
  again->send({{"type", "hello"},
               {"protocolVersion", "2.0.0"},
               {"roomId", away.session["roomId"]},
               {"resumeToken", away.session["resumeToken"]},
               {"afterEventSeq", 1}});
  const auto messages = again->until("projection");
  ASSERT_EQ(messages.front()["type"], "welcome");
  EXPECT_EQ(messages.front()["session"]["playerId"], away.session["playerId"]);
  std::vector<std::int64_t> replayed;
  for (const auto& m : messages) {
    if (m["type"] == "event") replayed.push_back(m["event"]["eventSeq"]);
  }
  std::vector<std::int64_t> expected;
  for (std::int64_t seq = 2; seq <= last; ++seq) expected.push_back(seq);  // after position 1
  EXPECT_EQ(replayed, expected);
  EXPECT_EQ(messages.back()["projection"]["eventSeq"], last);
}

}  // namespace
}  // namespace lumenfall::server::testing
