// Rooms over real sockets: two players, versions, deck submission and readiness, resume and replacement.
#include <gtest/gtest.h>

#include "tests/native/server/practice_server_harness.h"

namespace lumenfall::server::testing {
namespace {

// Plays the room protocol from the players' side against a server that the fixture starts anew for
// each test. createRoom and joinRoom hand out seated connections, request sends one message and
// gathers all that comes back, and lastOfType picks the newest message of a kind from that list. A
// change to the room carries the version the sender last saw, so tests pass the version from one
// reply into the next request. Messages caused by the other player wait on a socket until it is
// read, which makes the order of the drain calls matter.
std::int64_t roomVersionIn(const std::vector<Json>& messages) {
  const Json room = lastOfType(messages, "room");
  return room.is_null() ? -1 : room["room"]["roomVersion"].get<std::int64_t>();
}

// The expected version goes out as given, so a test can pass a wrong one on purpose. Each call
// takes a new request id; a test that compares ids must keep the returned message.
Json submitDeck(std::int64_t expected, Json deck) {
  return {{"type", "submit-deck"},
          {"requestId", nextRequestId("submit-deck")},
          {"expectedRoomVersion", expected},
          {"deck", std::move(deck)}};
}

Json setReady(std::int64_t expected, bool ready) {
  return {{"type", "set-ready"},
          {"requestId", nextRequestId("set-ready")},
          {"expectedRoomVersion", expected},
          {"ready", ready}};
}

class PracticeServerRoom : public ::testing::Test {
 protected:
  // Sends a request and returns everything it caused for the sender.
  static std::vector<Json> request(Seat& seat, const Json& message) {
    seat.ws->send(message);
    // The drain's ping follows the message on the same connection, so the replies sent before its
    // pong end up in this list.
    return seat.ws->drain();
  }

  // Built anew for each test, so no room carries over. The seats are locals of the test body and
  // are gone before this server stops.
  RunningServer server;
};

TEST_F(PracticeServerRoom, TwoPlayersSubmitAndReadyAndTheMatchStarts) {
  Seat a = createRoom(server.port(), "Ada", "synthetic-demo");
  Seat b = joinRoom(server.port(), "Bo", a.roomId);
  ASSERT_FALSE(a.roomId.empty());
  EXPECT_EQ(b.roomId, a.roomId);
  EXPECT_NE(b.playerId, a.playerId);

  // Holds the room version A sees after the join, after its own ready and at the start of the
  // match. The three must rise strictly, without a repeat.
  std::vector<std::int64_t> seenByA;
  // The news of Bo's join is still unread on A's socket, because joinRoom drains only Bo's.
  auto joined = a.ws->drain();
  const Json room = lastOfType(joined, "room")["room"];
  ASSERT_EQ(room["players"].size(), 2u);
  EXPECT_EQ(room["players"][1]["id"], b.playerId);
  EXPECT_EQ(lastOfType(joined, "room-events")["events"].back()["type"], "player-joined");
  std::int64_t version = room["roomVersion"];
  seenByA.push_back(version);

  // B submits against the version that A's submission produced. Without the update inside the
  // loop, B's request would be stale. The other player's socket is emptied at the end of each
  // round so that later reads see only later messages.
  for (Seat* seat : {&a, &b}) {
    const auto messages = request(*seat, submitDeck(version, starterDeckWire(seat == &a ? 0 : 1)));
    const Json result = lastOfType(messages, "request-result");
    ASSERT_FALSE(result.is_null()) << messages.size();
    EXPECT_GT(result["roomVersion"].get<std::int64_t>(), version);
    version = roomVersionIn(messages);
    EXPECT_EQ(version, result["roomVersion"]);
    (seat == &a ? b : a).ws->drain();
  }
  // One ready player is not enough: the room stays "waiting" until B is ready too.
  auto readyA = request(a, setReady(version, true));
  EXPECT_EQ(lastOfType(readyA, "room")["room"]["status"], "waiting");
  version = roomVersionIn(readyA);
  seenByA.push_back(version);
  b.ws->drain();
  request(b, setReady(version, true));

  // The start is watched from A's socket, although B's request caused it, which shows that both
  // players are told.
  const auto started = a.ws->drain();
  const Json playing = lastOfType(started, "room")["room"];
  EXPECT_EQ(playing["status"], "playing");
  seenByA.push_back(playing["roomVersion"]);
  EXPECT_TRUE(std::is_sorted(seenByA.begin(), seenByA.end(), std::less_equal<>()) &&
              std::adjacent_find(seenByA.begin(), seenByA.end()) == seenByA.end());
  EXPECT_EQ(lastOfType(started, "room-events")["events"].back()["type"], "game-started");
  const Json projection = lastOfType(started, "projection")["projection"];
  ASSERT_TRUE(projection.is_object());
  // A's view holds the cards of its own hand, while for the opponent the hand is empty and only
  // the count is given.
  EXPECT_FALSE(projection["players"][0]["hand"].empty());
  EXPECT_TRUE(projection["players"][1]["hand"].empty());
  EXPECT_GT(projection["players"][1]["handCount"].get<int>(), 0);
}

TEST_F(PracticeServerRoom, JoinAnswersRoomFullAndRoomNotFound) {
  Seat a = createRoom(server.port(), "Ada", "synthetic-demo");
  Seat b = joinRoom(server.port(), "Bo", a.roomId);
  const std::vector<std::pair<std::string, std::string>> cases = {{a.roomId, "room-full"},
                                                                  {"NOSUCH", "room-not-found"}};
  for (const auto& [roomId, code] : cases) {
    // The handshake is done by hand because joinRoom would report the expected refusal as a test
    // failure.
    auto ws = WsClient::open(server.port());
    ws->send(helloMessage());
    ws->expect("welcome");
    const std::string requestId = nextRequestId("join");
    ws->send({{"type", "join-room"}, {"requestId", requestId}, {"roomId", roomId}, {"playerName", "Cy"}});
    const Json error = ws->expect("error");
    EXPECT_EQ(error["code"], code);
    EXPECT_EQ(error["requestId"], requestId);
  }
}

TEST_F(PracticeServerRoom, RoomRequestsAreCheckedAgainstTheRoomVersion) {
  Seat a = createRoom(server.port(), "Ada", "synthetic-demo");
  Seat b = joinRoom(server.port(), "Bo", a.roomId);
  const std::int64_t current = roomVersionIn(a.ws->drain());
  // One version is behind and the other ahead. Both are refused as stale, so the expected version
  // must equal the current one and not merely reach it.
  const std::vector<Json> stale = {submitDeck(current - 1, starterDeckWire(0)), setReady(current + 1, false)};
  for (const Json& message : stale) {
    const Json error = lastOfType(request(a, message), "error");
    EXPECT_EQ(error["code"], "stale-version") << message["type"];
    EXPECT_EQ(error["requestId"], message["requestId"]);
  }
}

TEST_F(PracticeServerRoom, DecksAreCheckedAgainstTheCatalogue) {
  Seat a = createRoom(server.port(), "Ada", "lumenfall-foundation");
  const std::int64_t version = a.room["roomVersion"];
  Json tooMany = starterDeckWire(0);
  // Only the quantity of one entry changes, so the deck keeps its wire shape and is refused for
  // its content.
  tooMany["mainDeck"][1]["quantity"] = 4;
  // Two kinds of refusal are told apart. A well-formed deck with an unknown card or too many
  // copies is an invalid deck, while a quantity of 0 or an unexpected section breaks the message
  // format.
  const std::vector<std::pair<Json, std::string>> cases = {
      {Json{{"mainDeck", {{{"cardId", "no-such-card"}, {"quantity", 1}}}}}, "invalid-deck"},
      {tooMany, "invalid-deck"},
      {Json{{"mainDeck", {{{"cardId", "kvt-001"}, {"quantity", 0}}}}}, "protocol-error"},
      {Json{{"graveyard", Json::array()}}, "protocol-error"},
  };
  // All rows reuse one version, since a refused deck must not raise it.
  for (const auto& [deck, code] : cases) {
    EXPECT_EQ(lastOfType(request(a, submitDeck(version, deck)), "error")["code"], code) << deck.dump();
  }
  // The version is still current here; the request is rejected because no deck has been accepted
  // for this seat.
  EXPECT_EQ(lastOfType(request(a, setReady(version, true)), "error")["code"], "command-rejected");
}

TEST_F(PracticeServerRoom, ResumeRestoresTheSeatAndReplacesAnOlderConnection) {
  Seat a = createRoom(server.port(), "Ada", "synthetic-demo");
  Seat b = joinRoom(server.port(), "Bo", a.roomId);
  a.ws->drain();
  // No close frame is sent, so the server has to notice the lost socket itself.
  b.ws->closeAbruptly();
  // Waits for the event instead of draining, because A's pong could arrive before the server has
  // noticed the loss. The room update comes before the events, so it is in the list as well.
  const auto away = a.ws->until("room-events");
  EXPECT_FALSE(lastOfType(away, "room")["room"]["players"][1]["connected"].get<bool>());
  EXPECT_EQ(away.back()["events"].back()["type"], "player-disconnected");

  // Both calls use the token from Bo's first seat, so a resume must leave that token valid. Events
  // up to number 2 count as already seen.
  auto resume = [&] {
    auto ws = WsClient::open(server.port());
    ws->send({{"type", "hello"},
              {"protocolVersion", "0.2.1"},
              {"roomId", b.roomId},
              {"resumeToken", b.resumeToken},
              {"afterRoomEventSeq", 2}});
    return ws;
  };
  auto second = resume();
  const Json welcome = second->expect("welcome");
  // The seat keeps its player id and token; a resume does not create a new player.
  EXPECT_EQ(welcome["session"], Json({{"roomId", b.roomId}, {"playerId", b.playerId}, {"resumeToken", b.resumeToken}}));
  EXPECT_EQ(welcome["resumed"], true);
  const auto caughtUp = second->drain();
  EXPECT_TRUE(lastOfType(caughtUp, "room")["room"]["players"][1]["connected"].get<bool>());
  EXPECT_EQ(lastOfType(caughtUp, "room-events")["afterRoomEventSeq"], 2);
  EXPECT_EQ(a.ws->until("room-events").back()["events"].back()["type"], "player-reconnected");

  // The second connection is still open here, so the same seat is claimed twice and the newer
  // claim wins.
  auto third = resume();
  third->expect("welcome");
  const Json replaced = second->expect("error");
  EXPECT_EQ(replaced["code"], "session-replaced");
  // The error answers no request of the older connection, so it carries no request id.
  EXPECT_FALSE(replaced.contains("requestId"));
  EXPECT_TRUE(second->closeCode().has_value());
  third->send({{"type", "ping"}});
  // The resume's own room messages may come before the pong, so they are skipped here.
  third->until("pong");
}

TEST_F(PracticeServerRoom, ResumeFailuresNameTheirCause) {
  Seat a = createRoom(server.port(), "Ada", "synthetic-demo");
  Seat other = createRoom(server.port(), "Oz", "synthetic-demo");
  // The last token is genuine but belongs to the other room, so a token counts only together with
  // its room. An unknown room is reported as such whatever token comes with it.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"ZZZZZZ", a.resumeToken, "room-not-found"},
      {a.roomId, "0000", "invalid-token"},
      {a.roomId, other.resumeToken, "invalid-token"},
  };
  for (const auto& [roomId, token, code] : cases) {
    auto ws = WsClient::open(server.port());
    ws->send({{"type", "hello"}, {"protocolVersion", "0.2.1"}, {"roomId", roomId}, {"resumeToken", token}});
    EXPECT_EQ(ws->expect("error")["code"], code) << roomId << " " << token;
  }
}

TEST_F(PracticeServerRoom, EachRulesetCreatesItsRoom) {
  const Json region = {{"regionCode", "EU-WEST"}, {"eventDate", "2025-06-14"}};
  // Each row gives the ruleset, the optional region and whether the owner gets deck confirmations.
  // Only the synthetic demo goes without them.
  const std::vector<std::tuple<std::string, std::optional<Json>, bool>> cases = {
      {"synthetic-demo", std::nullopt, false},
      {"lumenfall-foundation", std::nullopt, true},
      {"lumenfall-duel", std::nullopt, true},
      {"lumenfall-duel", region, true},
  };
  for (const auto& [ruleset, constructed, confirms] : cases) {
    auto ws = WsClient::open(server.port());
    ws->send(helloMessage());
    ws->expect("welcome");
    Json create = {
        {"type", "create-room"}, {"requestId", nextRequestId("create")}, {"playerName", "Ada"}, {"rulesetId", ruleset}};
    if (constructed) create["constructedRegion"] = *constructed;
    ws->send(create);
    const Json welcome = ws->expect("welcome");
    const auto messages = ws->drain();
    const Json room = lastOfType(messages, "room")["room"];
    EXPECT_EQ(room["rulesetId"], ruleset);
    EXPECT_EQ(room["status"], "waiting");
    EXPECT_EQ(room["roomId"], welcome["session"]["roomId"]);
    const Json confirmation = lastOfType(messages, "owner-deck-confirmation");
    EXPECT_EQ(!confirmation.is_null(), confirms) << ruleset;
    if (confirms) {
      // The confirmation is sent even before a deck exists, and its deck is then null.
      EXPECT_TRUE(confirmation["deck"].is_null());
      EXPECT_EQ(confirmation["roomVersion"], room["roomVersion"]);
    }
    EXPECT_EQ(room.contains("constructedRegion"), constructed.has_value());
    if (constructed) {
      EXPECT_EQ(room["constructedRegion"]["regionCode"], "EU-WEST");
      // The client sent two fields. The room answers with five, among them a digest of the
      // schedule.
      EXPECT_EQ(room["constructedRegion"].size(), 5u);
      // Searching backwards from position 0 can match only there, so this tests for the prefix.
      EXPECT_EQ(room["constructedRegion"]["scheduleDigest"].get<std::string>().rfind("sha256:", 0), 0u);
    }
  }
}

TEST_F(PracticeServerRoom, OwnerDeckConfirmationFollowsEveryRoomUpdate) {
  Seat a = createRoom(server.port(), "Ada", "lumenfall-foundation");
  const std::int64_t version = a.room["roomVersion"];
  const Json deck = starterDeckWire(0);
  const auto submitted = request(a, submitDeck(version, deck));
  const Json room = lastOfType(submitted, "room")["room"];
  const Json confirmation = lastOfType(submitted, "owner-deck-confirmation");
  EXPECT_EQ(confirmation["deck"], deck);
  // Version and event number must match the room update of the same batch, so a client can pair
  // the two messages.
  EXPECT_EQ(confirmation["roomVersion"], room["roomVersion"]);
  EXPECT_EQ(confirmation["roomEventSeq"], room["roomEventSeq"]);

  // Bo's join changes the room but not Ada's deck, and the confirmation must still come again with
  // the new version. Keeping the seat in a variable holds Bo's connection open while Ada's
  // messages are read.
  Seat b = joinRoom(server.port(), "Bo", a.roomId);
  const auto afterJoin = a.ws->drain();
  EXPECT_EQ(lastOfType(afterJoin, "owner-deck-confirmation")["roomVersion"],
            lastOfType(afterJoin, "room")["room"]["roomVersion"]);
  EXPECT_EQ(lastOfType(afterJoin, "owner-deck-confirmation")["deck"], deck);
}

TEST_F(PracticeServerRoom, SyncEventsResendsTheRoomWindow) {
  Seat a = createRoom(server.port(), "Ada", "synthetic-demo");
  Seat b = joinRoom(server.port(), "Bo", a.roomId);
  const auto before = a.ws->drain();
  // The number of the newest event in the room, which is where the resent window must end.
  const std::int64_t seq = lastOfType(before, "room")["room"]["roomEventSeq"];
  const auto synced =
      request(a, {{"type", "sync-events"}, {"requestId", nextRequestId("sync-events")}, {"afterRoomEventSeq", 1}});
  const Json events = lastOfType(synced, "room-events");
  EXPECT_EQ(events["afterRoomEventSeq"], 1);
  EXPECT_EQ(events["nextRoomEventSeq"], seq);
  // Events after 1 run from 2 up to and including seq. With seq at 3, that makes two events,
  // numbers 2 and 3.
  ASSERT_EQ(events["events"].size(), static_cast<std::size_t>(seq - 1));
  EXPECT_EQ(events["events"][0]["seq"], 2);
}

}  // namespace
}  // namespace lumenfall::server::testing
