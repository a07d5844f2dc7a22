// Protocol v2 on the practice service's /ws, in the order a v2 client relies on: the room before the
// result of the request that changed it, a command's events and projection before its one receipt, a
// repeated command id answered by a duplicate receipt alone, and a resumed seat sent what it missed.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "tests/native/server/practice_server_harness.h"

namespace lumenfall::server::testing {
namespace {

// Carries neither roomId nor resumeToken, so it opens a connection without a seat; the resume test
// writes its own hello with those fields. Sent a second time on one connection, it is refused as a
// protocol-error.
Json v2Hello() {
  return {{"type", "hello"}, {"protocolVersion", "2.0.0"}};
}

// Gives the position of the first message of the type. The result is signed so that -1 can mean
// absent: callers check presence with >= 0 and order by comparing two positions.
std::ptrdiff_t indexOfType(const std::vector<Json>& messages, const std::string& type) {
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (messages[i]["type"] == type) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

// One client as the tests see it. `session` stays null until a welcome carrying one is read in
// request(), and `room` holds the newest room taken in. The unique_ptr makes a seat move-only, so
// helpers pass it by reference or pointer and tell the two seats apart by address.
struct V2Seat {
  std::unique_ptr<WsClient> ws;
  Json session;
  Json room;
};

// GoogleTest builds a new fixture for each test, so each has its own server, seats and
// projections. The stored projections are the working state: mulligan() and
// playUntilATargetIsToBeChosen() decide the next command from them, so every executed command must
// be followed by storing both seats' new ones.
class PracticeServerV2 : public ::testing::Test {
 protected:
  // Sends a room request and checks that a room came before its result; returns the messages.
  std::vector<Json> request(V2Seat& seat, Json message, const std::string& requestId) {
    // `message` is taken by value, so the id goes into this copy and the caller's record is
    // unchanged.
    message["requestId"] = requestId;
    seat.ws->send(message);
    const auto messages = seat.ws->until("request-result");
    const auto result = indexOfType(messages, "request-result");
    const auto room = indexOfType(messages, "room");
    // An absent room gives -1, which would pass the order check below, so its presence is checked
    // separately.
    EXPECT_GE(room, 0) << message["type"] << " answered without a room";
    EXPECT_LT(room, result) << message["type"];
    EXPECT_EQ(messages.back()["requestId"], requestId);
    // Walks the messages in the order received, so the last room wins. The welcome that answers
    // create-room or join-room brings the session with the playerId, roomId and resumeToken used
    // later.
    for (const auto& m : messages) {
      if (m["type"] == "room") seat.room = m["room"];
      if (m["type"] == "welcome" && m.contains("session")) seat.session = m["session"];
    }
    return messages;
  }

  // Reads the hello's welcome without storing anything from it; the seat gets its session from its
  // first create-room or join-room request.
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
    // This must come before the join, because b takes the room id from the session that a receives
    // here.
    request(a, {{"type", "create-room"}, {"playerName", "甲"}, {"rulesetId", "lumenfall-duel"}}, "create-1");
    ASSERT_TRUE(a.session.is_object());
    request(b, {{"type", "join-room"}, {"roomId", a.session["roomId"]}, {"playerName", "乙"}}, "join-1");
    ASSERT_TRUE(b.session.is_object());
    int n = 0;
    // `n` runs on through both loops, which gives the request ids submit-1, submit-2, ready-3 and
    // ready-4, with no id used twice.
    for (V2Seat* seat : {&a, &b}) {
      // The other seat's last request changed the room, so its new version has to be taken in
      // first; a wrong expectedRoomVersion is refused as stale-version.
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
    // request() has already consumed b's messages up to the result of its ready, so the first
    // projections are looked for in what follows. Both seats need one before any helper below can
    // pick a command.
    projectionA = lastOfType(a.ws->drain(), "projection");
    projectionB = lastOfType(b.ws->drain(), "projection");
    ASSERT_TRUE(projectionA.is_object());
    ASSERT_TRUE(projectionB.is_object());
  }

  // Takes in what both seats were sent meanwhile.
  void sync() {
    // Draining discards every message but the newest room, so this belongs to the setup phase,
    // before there are events or projections to keep. A seat that was sent no room keeps the one
    // it had.
    for (V2Seat* seat : {&a, &b}) {
      const Json room = lastOfType(seat->ws->drain(), "room");
      if (room.is_object()) seat->room = room["room"];
    }
  }

  // The newest room version either seat has seen.
  Json roomVersion() const {
    // Taking the larger version makes it irrelevant which of the two seats heard of the last
    // change first. Both must have a room by now, since get() throws on a null value.
    return std::max(a.room["roomVersion"].get<std::int64_t>(), b.room["roomVersion"].get<std::int64_t>());
  }

  // The seat on move in setup, with the mulligan it may send.
  std::pair<V2Seat*, Json> mulligan(const std::string& commandId) {
    // Either projection names the active player, so a's is enough to find the mover, but the
    // command's stateVersion comes from the mover's own. An empty selectedObjectIds keeps the
    // whole hand. Calling this again gives the other seat only after both projections have been
    // replaced.
    const Json& projection = projectionA["projection"];
    V2Seat* mover = projection["activePlayerId"] == a.session["playerId"] ? &a : &b;
    const Json& own = mover == &a ? projectionA : projectionB;
    Json command = {{"type", "mulligan"},
                    {"commandId", commandId},
                    {"stateVersion", own["projection"]["stateVersion"]},
                    {"selectedObjectIds", Json::array()}};
    return {mover, Json{{"type", "command"}, {"protocolVersion", "2.0.0"}, {"command", command}}};
  }

  // Compares addresses, so `seat` must be the fixture's own a or b; any other object would be
  // given b's projection.
  Json& projectionOf(const V2Seat& seat) { return &seat == &a ? projectionA : projectionB; }

  // Sends one command record of `seat` and returns its receipt; when it ran, both seats' new projections
  // are taken in.
  Json command(V2Seat& seat, const Json& record) {
    seat.ws->send({{"type", "command"}, {"protocolVersion", "2.0.0"}, {"command", record}});
    const auto answered = seat.ws->until("command-receipt");
    const Json receipt = answered.back();
    // A refused or repeated command changes nothing, so there is no new projection to wait for and
    // the stored ones stay valid.
    if (receipt["accepted"] == true && receipt["duplicate"] == false) {
      projectionOf(seat) = lastOfType(answered, "projection");
      V2Seat& other = &seat == &a ? b : a;
      // The other seat has no receipt to read up to, so this waits for its projection. Leaving it
      // unread would give the next command an outdated state.
      projectionOf(other) = lastOfType(other.ws->until("projection"), "projection");
    }
    return receipt;
  }

  // Plays on from the start (both keep, then units first, a targeted play as soon as one is offered)
  // until a seat has a target to choose; that seat, or nothing when the match never got there.
  V2Seat* playUntilATargetIsToBeChosen() {
    // Counts attempts, including those where a seat had nothing to do, so the command ids may skip
    // numbers but do not repeat.
    int n = 0;
    for (int step = 0; step < 300; ++step) {
      bool acted = false;
      for (V2Seat* seat : {&a, &b}) {
        // `view`, `choice` and `options` refer into the stored projection, which command()
        // overwrites. Whatever is needed from them has to be copied into the record before that
        // call, and they must not be read after it.
        const Json& view = projectionOf(*seat)["projection"];
        const Json& choice = view["pendingChoice"];
        const Json record = {{"commandId", "step-" + std::to_string(++n)}, {"stateVersion", view["stateVersion"]}};
        if (choice["status"] == "pending" && choice["ownerPlayerId"] == seat->session["playerId"]) {
          // The opening-hand exchange is also a select-objects choice, so the phase tells it from
          // a real target choice. Another kind of choice after setup ends the search, since this
          // helper has no answer for it.
          if (view["phase"] != "setup") return choice["kind"] == "select-objects" ? seat : nullptr;
          Json keep = record;
          keep.update({{"type", "mulligan"}, {"selectedObjectIds", Json::array()}});
          acted = command(*seat, keep)["accepted"] == true;
        } else if (view.contains("actionOptions")) {
          const Json& options = view["actionOptions"];
          Json next = record;
          const auto& plays = options["plays"];
          // A play that lists targetRequirements goes first because it leads to the wanted choice.
          // The record names no target, which leaves the target to be asked for as a pendingChoice
          // that a later step finds.
          const auto targeted = std::find_if(plays.begin(), plays.end(),
                                             [](const Json& play) { return play.contains("targetRequirements"); });
          if (targeted != plays.end()) {
            next.update({{"type", "play"}, {"cardObjectId", (*targeted)["cardObjectId"]}});
          } else if (!plays.empty()) {
            next.update({{"type", "play"}, {"cardObjectId", plays[0]["cardObjectId"]}});
          } else if (options.value("canPass", false)) {
            // Passing is tried before ending the turn, and either only when there is no play to
            // make.
            next["type"] = "pass";
          } else if (options["canEndTurn"] == true) {
            next["type"] = "end-turn";
          } else {
            // Nothing to do for this seat, so the loop looks at the other one.
            continue;
          }
          const Json receipt = command(*seat, next);
          EXPECT_EQ(receipt["accepted"], true) << next.dump() << " " << receipt.dump();
          acted = receipt["accepted"] == true;
        }
        // One command per step: both projections are new now, so the next step starts again from
        // a.
        if (acted) break;
      }
      // Neither seat could act or a keep was refused; trying again from the same projections would
      // not change that, so the search gives up.
      if (!acted) return nullptr;
    }
    return nullptr;
  }

  // Declared before the seats because members are destroyed in reverse order: the clients go first
  // and the server last.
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
  // Reading stops at the first receipt, so all that the command sent ahead of it is in `answered`;
  // a second receipt could only show up in the drain further down.
  const auto answered = mover->ws->until("command-receipt");
  const Json& receipt = answered.back();
  EXPECT_TRUE(receipt["accepted"].get<bool>()) << receipt.dump();
  EXPECT_FALSE(receipt["duplicate"].get<bool>());
  const auto projection = indexOfType(answered, "projection");
  ASSERT_GE(projection, 0) << "the new projection comes before the receipt";
  // Equal sequence numbers show that the projection already includes the last event of this
  // command. The ASSERT above keeps -1 from being used as an index.
  EXPECT_EQ(answered[projection]["projection"]["eventSeq"], receipt["eventSeq"]);
  EXPECT_GE(indexOfType(answered, "event"), 0);
  EXPECT_EQ(indexOfType(mover->ws->drain(), "command-receipt"), -1) << "one receipt per command";

  // The same command id again: the answer is repeated, nothing runs.
  mover->ws->send(message);
  const auto repeated = mover->ws->until("command-receipt");
  // A size of one means that nothing came before the receipt. The message was resent unchanged,
  // with the stateVersion from before it ran, and still gets the first answer back instead of a
  // refusal for its old state.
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
    // The projections stored at the end of the first pass name the other seat as active, so the
    // two passes cover both players.
    auto [mover, message] = mulligan(commandId);
    const Json& own = (mover == &a ? projectionA : projectionB)["projection"];
    const Json& other = (mover == &a ? projectionB : projectionA)["projection"];
    const Json& choice = own["pendingChoice"];
    EXPECT_EQ(choice["status"], "pending") << commandId;
    EXPECT_EQ(choice["kind"], "select-objects");
    EXPECT_EQ(choice["ownerPlayerId"], mover->session["playerId"]);
    EXPECT_EQ(choice["stateVersion"], own["stateVersion"]);
    // A minimum of 0 is what makes the empty selection in mulligan() a valid answer; at most 2 of
    // the 4 cards may be exchanged.
    EXPECT_EQ(choice["min"], 0);
    EXPECT_EQ(choice["max"], 2);
    std::vector<Json> hand;
    for (const auto& object : own["objects"]) {
      if (object["zone"] == "hand") hand.push_back(object["objectId"]);
    }
    std::vector<Json> offered;
    for (const auto& option : choice["options"]) offered.push_back(option["objectRef"]["objectId"]);
    // Comparing vectors checks the order too: the options must follow the order of the hand cards
    // in the projection's objects.
    EXPECT_EQ(offered, hand) << "every hand card, and only those";
    EXPECT_EQ(hand.size(), 4u);
    const Json& seen = other["pendingChoice"];
    EXPECT_EQ(seen["status"], "pending");
    EXPECT_EQ(seen["ownerPlayerId"], mover->session["playerId"]);
    // The options would tell this seat which cards its opponent holds, so they must be absent and
    // not merely empty.
    EXPECT_FALSE(seen.contains("options"));
    EXPECT_FALSE(seen.contains("prompt"));

    mover->ws->send(message);
    const auto answered = mover->ws->until("command-receipt");
    ASSERT_TRUE(answered.back()["accepted"].get<bool>()) << answered.back().dump();
    Json& ownNext = mover == &a ? projectionA : projectionB;
    Json& otherNext = mover == &a ? projectionB : projectionA;
    // Assigned only after the checks, because `own`, `other` and `choice` refer into the
    // projections that are replaced here.
    ownNext = lastOfType(answered, "projection");
    otherNext = lastOfType((mover == &a ? b : a).ws->until("projection"), "projection");
  }
  // Both have kept: the match is under way and no choice is left open.
  EXPECT_NE(projectionA["projection"]["phase"], "setup");
  // Compares the whole object, so no id, owner or option of the finished choice may remain beside
  // the status.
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
    // Each receipt carries the position its command reached, so after the loop `last` is the
    // newest event of the match.
    last = answered.back()["eventSeq"];
    Json& own = seat == &a ? projectionA : projectionB;
    Json& other = seat == &a ? projectionB : projectionA;
    own = lastOfType(answered, "projection");
    other = lastOfType((seat == &a ? b : a).ws->until("projection"), "projection");
  }
  // Makes sure that the replay has something to show: with last = 3, the events expected after
  // position 1 are 2 and 3.
  ASSERT_GT(last, 2);

  // The seat that kept first goes away; `mover` is still the one whose command ran last.
  V2Seat& away = mover == &a ? b : a;
  // The seat outlives its connection: the new one takes it over with the room id and resume token
  // from the old session.
  away.ws->closeAbruptly();
  auto again = WsClient::open(server.port());
  again->send({{"type", "hello"},
               {"protocolVersion", "2.0.0"},
               {"roomId", away.session["roomId"]},
               {"resumeToken", away.session["resumeToken"]},
               {"afterEventSeq", 1}});
  // The missed events have to arrive between the welcome and the projection, since reading stops
  // at the projection.
  const auto messages = again->until("projection");
  ASSERT_EQ(messages.front()["type"], "welcome");
  EXPECT_EQ(messages.front()["session"]["playerId"], away.session["playerId"]);
  std::vector<std::int64_t> replayed;
  for (const auto& m : messages) {
    if (m["type"] == "event") replayed.push_back(m["event"]["eventSeq"]);
  }
  std::vector<std::int64_t> expected;
  for (std::int64_t seq = 2; seq <= last; ++seq) expected.push_back(seq);  // after position 1
  // A gap, a repeated event or a wrong order would each make the lists differ.
  EXPECT_EQ(replayed, expected);
  EXPECT_EQ(messages.back()["projection"]["eventSeq"], last);
}

// Command ids of the desktop client are made from the clock, so two clients can make the same one.
TEST_F(PracticeServerV2, TwoPlayersCommandsWithOneIdAreEachExecuted) {
  startMatch();
  const std::string sharedId = "desktop-v2-mulligan-1765000000000-1";
  std::vector<Json> receipts;
  // command() replaces both projections after the first keep, so mulligan() returns the other
  // player in the second round, with the same id.
  for (int n = 0; n < 2; ++n) {
    auto [mover, message] = mulligan(sharedId);
    Json record = message["command"];
    record["stateVersion"] = projectionOf(*mover)["projection"]["stateVersion"];
    receipts.push_back(command(*mover, record));
    EXPECT_EQ(indexOfType(mover->ws->drain(), "error"), -1) << "no idempotency conflict";
  }
  for (const auto& receipt : receipts) {
    EXPECT_EQ(receipt["accepted"], true) << receipt.dump();
    EXPECT_EQ(receipt["duplicate"], false) << receipt.dump();
  }
  // A higher stateVersion shows that the second command ran on its own and was not answered with
  // the first one's outcome.
  EXPECT_GT(receipts[1]["stateVersion"].get<std::int64_t>(), receipts[0]["stateVersion"].get<std::int64_t>());
  EXPECT_NE(projectionA["projection"]["phase"], "setup") << "both opening hands were kept";
}

// A choice is answered under one fixed id per choice and state: after a refused answer, the corrected
// answer under that id must run, and only an executed answer is repeated instead of run again.
TEST_F(PracticeServerV2, ARefusedAnswerLeavesItsIdFreeAndAnExecutedOneIsNotRunTwice) {
  startMatch();
  V2Seat* chooser = playUntilATargetIsToBeChosen();
  ASSERT_NE(chooser, nullptr) << "the match never offered a target to choose";
  // A copy, because command() overwrites the projection it comes from once an answer is executed.
  const Json choice = projectionOf(*chooser)["projection"]["pendingChoice"];
  ASSERT_TRUE(choice.contains("options")) << choice.dump();
  // A choiceId of "c7" at stateVersion 12, for example, gives "desktop-v2-choose-c7-12", so a
  // corrected answer to the same choice necessarily reuses the id.
  const std::string commandId = "desktop-v2-choose-" + choice["choiceId"].get<std::string>() + "-" +
                                std::to_string(choice["stateVersion"].get<std::int64_t>());
  Json answer = {{"type", "choose"},
                 {"commandId", commandId},
                 {"stateVersion", choice["stateVersion"]},
                 {"choiceId", choice["choiceId"]},
                 {"answer", Json::array({{{"objectId", "not-an-option"}, {"zoneEntryId", 0}}})}};
  const Json refused = command(*chooser, answer);
  EXPECT_EQ(refused["accepted"], false) << refused.dump();
  EXPECT_EQ(refused["duplicate"], false);
  EXPECT_TRUE(refused["rejection"].is_string());

  // Only the answer changes. The refusal did not move the state, so the same id and stateVersion
  // still fit.
  answer["answer"] = Json::array({choice["options"][0]["objectRef"]});
  const Json executed = command(*chooser, answer);
  EXPECT_EQ(executed["accepted"], true) << executed.dump();
  EXPECT_EQ(executed["duplicate"], false) << "the refusal was not kept as this id's outcome";
  EXPECT_GT(executed["stateVersion"].get<std::int64_t>(), refused["stateVersion"].get<std::int64_t>());
  // The default "" covers a projection with no open choice, which has no choiceId at all.
  EXPECT_NE(projectionOf(*chooser)["projection"]["pendingChoice"].value("choiceId", ""), choice["choiceId"])
      << "the answered choice is closed";

  const Json repeated = command(*chooser, answer);
  EXPECT_EQ(repeated["accepted"], true);
  EXPECT_EQ(repeated["duplicate"], true);
  EXPECT_EQ(repeated["stateVersion"], executed["stateVersion"]);
  const auto after = chooser->ws->drain();
  EXPECT_EQ(indexOfType(after, "projection"), -1) << "a repeat is not run again";
  EXPECT_EQ(indexOfType(after, "event"), -1);
}

// A protocol v2 connection reads only v2's messages; anything else stops its client's table with an
// unrecognised-packet error. The practice opponent's greeting and good-game chat are the room protocol's.
TEST(PracticeServerV2Opponent, AV2PlayerBesideThePracticeOpponentIsSentOnlyV2Messages) {
  // The complete list of types this client may be sent. Everything received is collected first and
  // checked against it at the end.
  const std::set<std::string> v2Types = {"welcome", "request-result",          "room",
                                         "error",   "owner-deck-confirmation", "projection",
                                         "event",   "command-receipt"};
  // Stands outside the fixture because the opponent must be configured before the server starts,
  // and the fixture builds its server with the defaults. The short delays keep the match quick.
  PracticeServerOptions options = RunningServer::quietOptions();
  options.rooms.opponent.enabled = true;
  options.rooms.opponent.joinDelay = std::chrono::milliseconds(50);
  options.rooms.opponent.thinkDelay = std::chrono::milliseconds(10);
  RunningServer server(options);
  auto ws = WsClient::open(server.port());
  ASSERT_TRUE(ws);
  std::vector<Json> received;
  // Records the messages and hands them back, so a read can be stored and searched in one
  // expression. A read that bypasses both this and the push_back in the loop would escape the
  // final check.
  const auto take = [&](std::vector<Json> messages) {
    received.insert(received.end(), messages.begin(), messages.end());
    return messages;
  };
  ws->send(v2Hello());
  take({ws->expect("welcome")});
  ws->send({{"type", "create-room"}, {"requestId", "create-1"}, {"playerName", "甲"}, {"rulesetId", "lumenfall-duel"}});
  const auto created = take(ws->until("request-result"));
  const std::string self = lastOfType(created, "welcome")["session"]["playerId"];
  ws->send({{"type", "submit-deck"},
            {"requestId", "submit-1"},
            {"expectedRoomVersion", lastOfType(created, "room")["room"]["roomVersion"]},
            {"deck", starterDeckWire(0)}});
  const auto submitted = take(ws->until("request-result"));
  ws->send({{"type", "set-ready"},
            {"requestId", "ready-1"},
            {"expectedRoomVersion", lastOfType(submitted, "room")["room"]["roomVersion"]},
            {"ready", true}});
  take(ws->until("request-result"));

  // The opponent joins, greets and plays; this player keeps its hand, passes and ends its turns, and
  // concedes in its third turn.
  std::int64_t actedAt = -1;
  int commands = 0;
  bool ended = false;
  for (int reads = 0; reads < 2000 && !ended; ++reads) {
    const auto message = ws->next();
    ASSERT_TRUE(message) << "the match stalled";
    received.push_back(*message);
    // The end is taken from the room's status, so the loop reads on past a projection whose phase
    // is already ended.
    if ((*message)["type"] == "room" && (*message)["room"]["status"] == "ended") ended = true;
    if ((*message)["type"] != "projection") continue;
    const Json& view = (*message)["projection"];
    const std::int64_t version = view["stateVersion"];
    if (version <= actedAt || view["phase"] == "ended") continue;
    Json record = {{"commandId", "cmd-" + std::to_string(++commands)}, {"stateVersion", version}};
    const Json& choice = view["pendingChoice"];
    const Json options = view.value("actionOptions", Json::object());
    if (view["phase"] == "setup" && choice["status"] == "pending" && choice["ownerPlayerId"] == self) {
      record.update({{"type", "mulligan"}, {"selectedObjectIds", Json::array()}});
    } else if (options.value("canPass", false)) {
      record["type"] = "pass";
    } else if (options.value("canEndTurn", false)) {
      // Turns are counted over both players: the starter has turns 1, 3 and 5, the other 2, 4 and
      // 6, so 5 or more is the third turn for either.
      record["type"] = view["turnNumber"].get<std::int64_t>() >= 5 ? "concede" : "end-turn";
    } else {
      // Skips without setting actedAt, so a later projection of the same version that does offer
      // something is still answered.
      continue;
    }
    actedAt = version;
    ws->send({{"type", "command"}, {"protocolVersion", "2.0.0"}, {"command", record}});
  }
  ASSERT_TRUE(ended) << "the match did not end";
  // The opponent says good game on its next look at the room; give it a few.
  for (int look = 0; look < 10; ++look) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    take(ws->drain());
  }

  bool metOpponent = false;
  for (const auto& message : received) {
    // A message without a type reads as "", which is not in the set and so fails as well.
    EXPECT_TRUE(v2Types.contains(message.value("type", ""))) << message.dump();
    if (message["type"] == "room" && message["room"]["players"].size() == 2) metOpponent = true;
    if (message["type"] == "command-receipt") {
      EXPECT_EQ(message["accepted"], true) << message.dump();
    }
  }
  // Without a second player in the room there would have been no greeting to hold back, and the
  // type check would prove nothing.
  EXPECT_TRUE(metOpponent);
}

// Room-protocol requests that v2 does not have are refused, never answered in the room protocol.
TEST_F(PracticeServerV2, RoomProtocolRequestsOnAV2ConnectionAreRefusedWithAnError) {
  a = connect();
  request(a, {{"type", "create-room"}, {"playerName", "甲"}, {"rulesetId", "lumenfall-duel"}}, "create-1");
  // Each one carries a requestId, which the error has to repeat so that the client can match it to
  // its request.
  const std::vector<Json> requests = {
      {{"type", "room-chat-send"}, {"requestId", "chat-1"}, {"messageId", "m-1"}, {"text", "你好"}},
      {{"type", "room-chat-sync"}, {"requestId", "chat-2"}, {"afterChatSeq", 0}},
      {{"type", "sync-events"}, {"requestId", "sync-1"}},
      {{"type", "duel-command"},
       {"requestId", "duel-1"},
       {"commandId", "c-1"},
       {"expectedVersion", 0},
       {"command", {{"type", "pass"}}}},
  };
  for (const auto& message : requests) {
    a.ws->send(message);
    const auto answer = a.ws->drain();
    // Exactly one message: an answer in the room protocol beside the error would fail here too.
    ASSERT_EQ(answer.size(), 1u) << message.dump();
    EXPECT_EQ(answer[0]["type"], "error");
    EXPECT_EQ(answer[0]["code"], "protocol-error");
    EXPECT_EQ(answer[0]["requestId"], message["requestId"]);
  }
  // Needs a connection without a room, since a second create-room from a seated one is refused as
  // already-in-room. Here it is the ruleset that v2 does not accept.
  auto other = connect();
  other.ws->send(
      {{"type", "create-room"}, {"requestId", "create-2"}, {"playerName", "乙"}, {"rulesetId", "synthetic-demo"}});
  const Json refused = other.ws->expect("error");
  EXPECT_EQ(refused["code"], "protocol-error");
  EXPECT_EQ(refused["requestId"], "create-2");
}

// A v2 client shows an error's message to its player as it stands; programs read the code.
TEST_F(PracticeServerV2, ErrorsCarryTheirCodeAndAChineseSentenceSayingWhatToDo) {
  a = connect();
  struct Case {
    const char* why;
    Json message;
    const char* code;
  };
  // All of these go over one connection in turn, so each refusal must also leave it open for the
  // next. The second hello has no requestId, which is why this loop does not compare ids as the
  // later one does.
  const std::vector<Case> beforeSeat = {
      {"a room id nobody has",
       {{"type", "join-room"}, {"requestId", "join-1"}, {"roomId", "ZZZZZZ"}, {"playerName", "甲"}},
       "room-not-found"},
      {"a command before taking a seat",
       {{"type", "command"}, {"protocolVersion", "2.0.0"}, {"command", {{"type", "pass"}, {"commandId", "c-1"}}}},
       "command-rejected"},
      {"a second hello", v2Hello(), "protocol-error"},
      {"a request with a field it does not have",
       {{"type", "set-ready"}, {"requestId", "ready-1"}, {"expectedRoomVersion", 0}, {"ready", true}, {"extra", 1}},
       "protocol-error"},
  };
  const auto check = [](const Case& c, const Json& error) {
    EXPECT_EQ(error["code"], c.code) << c.why;
    const std::string text = error.value("message", "");
    EXPECT_TRUE(text.ends_with("。")) << c.why << ": " << text;
    // A first byte of 0x80 or more is not ASCII, so the sentence cannot start with an English word
    // or a code: 没 begins with 0xE6 in UTF-8. The cast is needed because a signed char would make
    // that byte negative.
    EXPECT_TRUE(!text.empty() && static_cast<unsigned char>(text.front()) >= 0x80) << c.why << ": " << text;
  };
  for (const auto& c : beforeSeat) {
    a.ws->send(c.message);
    check(c, a.ws->expect("error"));
  }
  a.ws->send({{"type", "join-room"}, {"requestId", "join-2"}, {"roomId", "ZZZZZZ"}, {"playerName", "甲"}});
  EXPECT_EQ(a.ws->expect("error")["message"], "没有这个房间号的房间，请检查房间号。");

  request(a, {{"type", "create-room"}, {"playerName", "甲"}, {"rulesetId", "lumenfall-duel"}}, "create-1");
  // Built after the room exists, because two cases copy its current version. Refusals leave that
  // version as it is, so the empty deck is still judged as a deck and not as stale; the 999 case
  // sends a proper deck so that only its version is wrong.
  const std::vector<Case> seated = {
      {"ready without a deck",
       {{"type", "set-ready"},
        {"requestId", "ready-2"},
        {"expectedRoomVersion", a.room["roomVersion"]},
        {"ready", true}},
       "command-rejected"},
      {"an old room version",
       {{"type", "submit-deck"}, {"requestId", "submit-1"}, {"expectedRoomVersion", 999}, {"deck", starterDeckWire(0)}},
       "stale-version"},
      {"a deck the duel cannot start with",
       {{"type", "submit-deck"},
        {"requestId", "submit-2"},
        {"expectedRoomVersion", a.room["roomVersion"]},
        {"deck", Json::object()}},
       "invalid-deck"},
      {"a second room",
       {{"type", "create-room"}, {"requestId", "create-2"}, {"playerName", "甲"}, {"rulesetId", "lumenfall-duel"}},
       "already-in-room"},
  };
  for (const auto& c : seated) {
    a.ws->send(c.message);
    const Json error = a.ws->expect("error");
    check(c, error);
    EXPECT_EQ(error["requestId"], c.message["requestId"]) << c.why;
  }
}

}  // namespace
}  // namespace lumenfall::server::testing
