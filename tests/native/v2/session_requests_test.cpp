// The protocol v2 session's handshake, room requests and match commands over a scripted socket.
#include <gtest/gtest.h>

#include "client/v2/client_messages.h"
#include "tests/native/v2/session_rig.h"
#include "tests/native/v2/v2_fixtures.h"

namespace lumenfall::v2::testing {
namespace {

// Drives a protocol v2 session from the outside: each test pushes server frames into a scripted
// socket, moves the clock by hand, and checks the packets sent, the snapshot and the callbacks. A
// typical path is start, open, hello, welcome, then a request or command that stays pending until
// a result, receipt, error, timeout or stop ends it. Room requests share one parameterised suite,
// while commands have their own tests because they are retried and deduplicated by id. Nothing
// moves unless the test pushes a frame or advances the timers, so the order of those calls is the
// scenario itself.
cards::DeckWire smallDeck() {
  cards::DeckWire deck;
  deck.zones[static_cast<std::size_t>(cards::DeckZone::MainDeck)].push_back({"c-ember-1", 3});
  return deck;
}

TEST(V2SessionHandshake, HelloCarriesTheSeatAndTheEventPositionOnlyWhenResuming) {
  SessionRig fresh;
  fresh.session->start();
  EXPECT_EQ(fresh.status(), V2ConnectionStatus::Connecting);
  EXPECT_EQ(fresh.socket().url(), "ws://127.0.0.1:9100/ws");
  fresh.socket().pushOpen();
  EXPECT_EQ(fresh.lastSent(), Json::parse(R"({"type":"hello","protocolVersion":"2.0.0"})"));
  fresh.push(welcomeFrame(kSeat));
  EXPECT_EQ(fresh.status(), V2ConnectionStatus::Connected);
  EXPECT_EQ(fresh.snapshot().session, kSeat);
  EXPECT_EQ(fresh.snapshot().state.viewerPlayerId, "p1");

  // The rig is given a seat up front, and the projection pushed after the welcome sets the event
  // position to 5. The second hello must therefore name the room, the token and afterEventSeq 5,
  // where the fresh session above sent only the type and version.
  SessionRig resumed({}, kSeat);
  resumed.connect();
  resumed.push(projectionPacket(baseProjection()));
  ASSERT_EQ(resumed.snapshot().state.eventSeq, 5);
  resumed.socket().pushClose();
  EXPECT_EQ(resumed.status(), V2ConnectionStatus::Reconnecting);
  // The reconnect runs from a timer, so the clock must move before a new socket exists. From here
  // on socket() means that new one.
  resumed.timers.advance(250);
  resumed.socket().pushOpen();
  EXPECT_EQ(resumed.lastSent(), Json::parse(R"({"type":"hello","protocolVersion":"2.0.0","roomId":"room-1",
                                                "resumeToken":"token-secret-1","afterEventSeq":5})"));
}

TEST(V2SessionHandshake, AWelcomeForAnotherPlayerStartsAFreshMatchState) {
  SessionRig rig({}, kSeat);
  rig.connect();
  rig.push(projectionPacket(baseProjection()));
  ASSERT_TRUE(rig.snapshot().state.projection);

  rig.socket().pushClose();
  rig.timers.advance(250);
  rig.socket().pushOpen();
  // The resumed seat was p1, but the server now answers with p2. Keeping the held projection would
  // show p2 what only p1 may see, so it has to be gone before any new projection arrives.
  rig.push(welcomeFrame(V2SessionInfo{"room-1", "p2", "token-2"}));
  EXPECT_FALSE(rig.snapshot().state.projection);
  EXPECT_EQ(rig.snapshot().state.viewerPlayerId, "p2");

  // The earlier viewer's projections are now someone else's.
  rig.push(projectionPacket(baseProjection()));
  EXPECT_EQ(rig.snapshot().error, "Projection belongs to a different viewer");
}

// Each room request: what the server answers and what the caller gets.
struct RequestCase {
  // Becomes the suffix of the generated test name, which gtest requires to be unique and made of
  // plain alphanumeric characters.
  const char* name;
  // The packet type expected on the wire. It is also part of the request id, as in
  // "desktop-v2-set-ready-...".
  std::string type;
  std::function<void(V2Session&, V2RoomDone)> start;
};

class V2SessionRoomRequest : public ::testing::TestWithParam<RequestCase> {};

// The inputs are untidy on purpose: the padded player name and room id must go out trimmed, and
// the empty name given to join must be replaced by the default one.
const RequestCase kRequests[] = {
    {"create", "create-room", [](V2Session& s, V2RoomDone done) { s.createRoom("  晨星 ", std::move(done)); }},
    {"join", "join-room", [](V2Session& s, V2RoomDone done) { s.joinRoom(" room-1 ", "", std::move(done)); }},
    {"submit", "submit-deck", [](V2Session& s, V2RoomDone done) { s.submitDeck(smallDeck(), std::move(done)); }},
    {"ready", "set-ready", [](V2Session& s, V2RoomDone done) { s.setReady(true, std::move(done)); }},
};

// Connected, with a room already known so that deck and ready requests can go out.
void prepare(SessionRig& rig) {
  rig.connect();
  // Version 4 is what later deck and ready packets must quote as expectedRoomVersion.
  rig.push(roomFrame("room-1", "waiting", 4));
}

TEST_P(V2SessionRoomRequest, SucceedsWithTheRoomSentBeforeTheResult) {
  SessionRig rig;
  prepare(rig);
  Outcome<V2Room> outcome;
  GetParam().start(*rig.session, outcome.callback());
  const Json sent = rig.lastSent();
  EXPECT_EQ(sent["type"], GetParam().type);
  const std::string requestId = sent["requestId"];
  EXPECT_TRUE(requestId.starts_with("desktop-v2-" + GetParam().type + "-1700000000000-")) << requestId;
  // One body serves all four requests, so a field is checked only where the packet carries it. A
  // request that dropped its version altogether would not be noticed here.
  if (sent.contains("expectedRoomVersion")) EXPECT_EQ(sent["expectedRoomVersion"], 4);
  if (sent.contains("playerName")) EXPECT_TRUE(sent["playerName"] == "晨星" || sent["playerName"] == "玩家");
  if (sent.contains("roomId")) EXPECT_EQ(sent["roomId"], "room-1");

  // The result frame holds no room, so the caller's value comes from the room the session knows at
  // that moment. With the room moved from 4 to 5 first, the caller must get 5.
  rig.push(roomFrame("room-1", "waiting", 5));
  rig.push(resultFrame(requestId));
  ASSERT_TRUE(outcome.succeeded());
  EXPECT_EQ(outcome.value->value().roomVersion, 5);
  // Runs the clock past the request timeout: a timer left behind by the finished request would
  // complete it a second time and raise calls to 2.
  rig.timers.advance(10000);
  EXPECT_EQ(outcome.calls, 1);
}

TEST_P(V2SessionRoomRequest, FailsWithTheServerErrorThatNamesIt) {
  SessionRig rig;
  prepare(rig);
  Outcome<V2Room> outcome;
  GetParam().start(*rig.session, outcome.callback());
  // The error quotes the request id, which ties it to this caller. The same text reaches both the
  // callback and the snapshot.
  rig.push(errorFrame("room-full", "房间已满。", rig.lastSent()["requestId"].get<std::string>()));
  EXPECT_EQ(outcome.failure(), "房间已满。");
  EXPECT_EQ(rig.snapshot().error, "房间已满。");
  EXPECT_TRUE(rig.snapshot().session) << "an error naming a request keeps the seat";
}

TEST_P(V2SessionRoomRequest, TimesOutAfterTheRequestTimeOut) {
  SessionRig rig;
  prepare(rig);
  Outcome<V2Room> outcome;
  GetParam().start(*rig.session, outcome.callback());
  const std::string requestId = rig.lastSent()["requestId"];
  // The limit is exactly 10000 ms: nothing at 9999, failure on the next millisecond.
  rig.timers.advance(9999);
  EXPECT_EQ(outcome.calls, 0);
  rig.timers.advance(1);
  EXPECT_EQ(outcome.failure(), "V2 请求 " + requestId + " 超时。");
  // A result that arrives after the timeout finds no waiting request, so the caller is not called
  // twice.
  rig.push(resultFrame(requestId));
  EXPECT_EQ(outcome.calls, 1);
}

TEST_P(V2SessionRoomRequest, FailsAtOnceBeforeTheHandshake) {
  SessionRig rig;
  rig.session->start();
  // The socket is open and the hello is out, but no welcome has come, so requests must be refused
  // locally instead of being queued.
  rig.socket().pushOpen();
  Outcome<V2Room> outcome;
  GetParam().start(*rig.session, outcome.callback());
  // Deck and ready requests need a room first; the others need the handshake.
  const bool needsRoom = GetParam().type == "submit-deck" || GetParam().type == "set-ready";
  EXPECT_EQ(outcome.failure(), needsRoom ? "服务端尚未返回房间状态。" : "V2 握手尚未完成。");
  EXPECT_EQ(rig.sent().size(), 1u) << "only the hello went out";
}

INSTANTIATE_TEST_SUITE_P(Each, V2SessionRoomRequest, ::testing::ValuesIn(kRequests),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(V2SessionRoomRequests, InputRulesAndAResultWithoutARoom) {
  SessionRig rig;
  // This welcome assigns no seat, the state of a player who has not entered a room yet.
  rig.connect(std::nullopt);
  Outcome<V2Room> blank;
  rig.session->joinRoom("   ", "晨星", blank.callback());
  EXPECT_EQ(blank.failure(), "请输入房间号。");

  Outcome<V2Room> created;
  rig.session->createRoom("   ", created.callback());
  EXPECT_EQ(rig.lastSent()["playerName"], "玩家");
  // The server created the room but said so before sending it.
  rig.push(resultFrame(rig.lastSent()["requestId"]));
  // The server said ok, yet there is no room to hand over, so the caller sees a failure and not an
  // empty room.
  EXPECT_EQ(created.failure(), "服务端尚未返回房间状态。");
}

TEST(V2SessionRoomRequests, ALostConnectionFailsCreateButKeepsDeckSubmission) {
  SessionRig rig;
  prepare(rig);
  Outcome<V2Room> create;
  Outcome<V2Room> submit;
  rig.session->createRoom("晨星", create.callback());
  rig.session->submitDeck(smallDeck(), submit.callback());
  // Taken before the close, because lastSent() reads the newest socket and would later look at the
  // replacement.
  const Json submitted = rig.lastSent();

  rig.socket().pushClose();
  // Creating a room is not repeated by itself after an outage, so its caller is told at once. The
  // deck submission keeps waiting.
  EXPECT_EQ(create.failure(), "连接中断，请重新发起建房或加入请求。");
  EXPECT_EQ(submit.calls, 0);
  rig.timers.advance(250);
  rig.socket().pushOpen();
  rig.push(welcomeFrame(kSeat));
  // Counts frames on the new socket only: its hello, then the deck packet sent again after the
  // welcome.
  ASSERT_EQ(rig.sent().size(), 2u);
  EXPECT_EQ(rig.sent()[1], submitted) << "the same packet with the same request id";
  rig.push(roomFrame("room-1", "waiting", 5));
  rig.push(resultFrame(submitted["requestId"]));
  EXPECT_TRUE(submit.succeeded());
}

TEST(V2SessionCommands, ACommandCarriesItsIdentityAndEndsWithItsReceipt) {
  SessionRig rig;
  rig.connect();
  rig.push(projectionPacket(baseProjection()));
  Outcome<V2CommandReceipt> outcome;
  rig.session->sendCommand(passCommand(), outcome.callback());
  const Json sent = rig.lastSent();
  EXPECT_EQ(sent["type"], "command");
  EXPECT_EQ(sent["protocolVersion"], "2.0.0");
  // passCommand() is given no version here; the session fills in the 7 of the projection it holds.
  EXPECT_EQ(sent["command"]["stateVersion"], 7);
  const std::string commandId = sent["command"]["commandId"];
  EXPECT_TRUE(commandId.starts_with("desktop-v2-command-")) << commandId;
  EXPECT_EQ(rig.snapshot().pendingCommandIds, std::vector<std::string>{commandId});

  rig.push(receiptFrame(commandId, true));
  ASSERT_TRUE(outcome.succeeded());
  // The 8 is the default state version of receiptFrame(), not a value computed by the session.
  EXPECT_EQ(outcome.value->value().stateVersion, 8);
  EXPECT_TRUE(rig.snapshot().pendingCommandIds.empty());
  EXPECT_EQ(rig.snapshot().lastReceipt->commandId, commandId);
}

TEST(V2SessionCommands, OneCommandIdIsSentOnceAndEveryCallerGetsTheReceipt) {
  SessionRig rig;
  rig.connect();
  Json command = passCommand();
  command["commandId"] = "cmd-1";
  command["stateVersion"] = 3;
  Outcome<V2CommandReceipt> first;
  Outcome<V2CommandReceipt> second;
  rig.session->sendCommand(command, first.callback());
  rig.session->sendCommand(command, second.callback());
  // One hello and one command: the second call with the same id joins the waiting command and
  // sends nothing.
  ASSERT_EQ(rig.sent().size(), 2u);
  EXPECT_EQ(rig.lastSent()["command"]["stateVersion"], 3) << "the record's own state version stays";

  // A duplicate receipt means the server had it already: still a success.
  rig.push(receiptFrame("cmd-1", true, true));
  EXPECT_TRUE(first.succeeded());
  EXPECT_TRUE(second.succeeded());
  // Both succeeded and the sum is 2, so each callback ran exactly once.
  EXPECT_EQ(first.calls + second.calls, 2);
}

TEST(V2SessionCommands, RejectionsFailTheCallersWithTheServersText) {
  struct Case {
    std::optional<std::string> rejection;
    std::string expected;
  };
  // The second case sends a null rejection, for which the session must supply its own text, so a
  // failure never reaches the caller without a reason.
  for (const Case& c : {Case{"not-your-turn", "not-your-turn"}, Case{std::nullopt, "服务端拒绝该命令。"}}) {
    SessionRig rig;
    rig.connect();
    Json command = passCommand();
    command["commandId"] = "cmd-9";
    Outcome<V2CommandReceipt> outcome;
    rig.session->sendCommand(command, outcome.callback());
    rig.push(receiptFrame("cmd-9", false, false, c.rejection));
    EXPECT_EQ(outcome.failure(), c.expected);
    EXPECT_EQ(rig.snapshot().error, c.expected);
  }
}

TEST(V2SessionCommands, WithoutAReceiptACommandIsSentFiveTimesThenGivenUp) {
  SessionRig rig;
  rig.connect();
  Json command = passCommand();
  command["commandId"] = "cmd-lost";
  Outcome<V2CommandReceipt> outcome;
  rig.session->sendCommand(command, outcome.callback());
  // sendCommand() made sending 1, so the loop covers 2 to 5. Before each retry the socket holds
  // the hello plus the earlier sendings: for sending 2 that is 2 frames, and 3 once the full 5000
  // ms have passed.
  for (int sending = 2; sending <= 5; ++sending) {
    rig.timers.advance(4999);
    EXPECT_EQ(rig.sent().size(), static_cast<std::size_t>(sending));
    rig.timers.advance(1);
    EXPECT_EQ(rig.sent().size(), static_cast<std::size_t>(sending + 1));
    EXPECT_EQ(rig.lastSent()["command"]["commandId"], "cmd-lost");
  }
  EXPECT_EQ(outcome.calls, 0);
  // The fifth sending gets its full wait too, so giving up comes 25000 ms after the first one.
  rig.timers.advance(5000);
  EXPECT_EQ(outcome.failure(), "命令 cmd-lost 超过重试上限。");
  EXPECT_EQ(rig.snapshot().error, "命令 cmd-lost 超过重试上限。");
  EXPECT_EQ(rig.sent().size(), 6u) << "hello and five sendings";
  EXPECT_TRUE(rig.snapshot().pendingCommandIds.empty());
}

TEST(V2SessionCommands, ACommandWaitsOutAnOutageAndGoesOutAfterTheNextWelcome) {
  SessionRig rig;
  rig.connect();
  Outcome<V2CommandReceipt> beforeHandshake;
  rig.socket().pushClose();
  // With the loss already known, a new command is refused at once. Only commands accepted while
  // connected are carried over an outage.
  rig.session->sendCommand(passCommand(), beforeHandshake.callback());
  EXPECT_EQ(beforeHandshake.failure(), "V2 握手尚未完成。");

  // Sent while the connection is silently gone: kept without a timer until the next welcome.
  rig.timers.advance(250);
  rig.socket().pushOpen();
  rig.push(welcomeFrame(kSeat));
  // The send fails although the session still counts itself connected. The command must stay
  // pending and its caller must hear nothing yet.
  rig.socket().failSends = true;
  Json command = passCommand();
  command["commandId"] = "cmd-2";
  Outcome<V2CommandReceipt> outcome;
  rig.session->sendCommand(command, outcome.callback());
  EXPECT_EQ(rig.snapshot().pendingCommandIds, std::vector<std::string>{"cmd-2"});
  rig.socket().failSends = false;
  rig.socket().pushClose();
  rig.timers.advance(250);
  rig.socket().pushOpen();
  rig.push(welcomeFrame(kSeat));
  // Read from the third socket, so the command went out again after the welcome without the caller
  // asking.
  EXPECT_EQ(rig.lastSent()["command"]["commandId"], "cmd-2");
  rig.push(receiptFrame("cmd-2", true));
  EXPECT_TRUE(outcome.succeeded());
}

TEST(V2SessionStop, StopFailsEverythingPendingAndKeepsTheSeat) {
  SessionRig rig;
  prepare(rig);
  Outcome<V2Room> ready;
  Outcome<V2CommandReceipt> command;
  rig.session->setReady(true, ready.callback());
  rig.session->sendCommand(passCommand(), command.callback());
  // Holds on to the current socket so that its close request can still be examined after the stop.
  auto& socket = rig.socket();
  rig.session->stop("v2 route teardown");
  EXPECT_EQ(ready.failure(), "v2 route teardown");
  EXPECT_EQ(command.failure(), "v2 route teardown");
  EXPECT_EQ(rig.status(), V2ConnectionStatus::Disconnected);
  EXPECT_EQ(rig.snapshot().session, kSeat);
  EXPECT_TRUE(rig.snapshot().room);
  ASSERT_EQ(socket.closeRequests().size(), 1u);
  // 1000 is the WebSocket code for a normal closure, and the stop reason is passed on as the close
  // reason.
  EXPECT_EQ(socket.closeRequests()[0], (std::pair<int, std::string>{1000, "v2 route teardown"}));
  // Far longer than the 250 ms after which the other tests see a reconnect, so a surviving
  // reconnect timer would have opened a second socket.
  rig.timers.advance(60000);
  EXPECT_EQ(rig.socketCount(), 1u) << "a stopped session does not reconnect";
}

}  // namespace
}  // namespace lumenfall::v2::testing
