// The connection session: handshake and resume, the resume record, back-off, keep-alive and stops.
#include "tests/native/room/session_harness.h"

#include "client/core/service_address.h"
#include "client/room/session_error_texts.h"
#include "client/room/session_resume_record.h"

namespace lumenfall::room::testing {
namespace {

using RoomSessionConnection = SessionTest;

// The address is typed without scheme or path, so the first check shows connect() completing it to
// kServer before the socket is created. The rest walks the handshake in order: Connecting until
// the socket opens, hello sent on open, Connected once the welcome has arrived.
TEST_F(RoomSessionConnection, HelloOnOpenThenWelcomeMakesTheConnectionReady) {
  ASSERT_TRUE(client->connect("127.0.0.1:9000"));
  EXPECT_EQ(socket().url(), kServer);
  EXPECT_EQ(client->connectionStatus(), ConnectionStatus::Connecting);
  socket().pushOpen();
  EXPECT_EQ(lastSent(), Json::parse(R"({"type":"hello","protocolVersion":"0.2.1"})"));
  deliver(welcomeJson());
  EXPECT_EQ(client->connectionStatus(), ConnectionStatus::Connected);
  EXPECT_TRUE(timers.pendingCount() > 0) << "heartbeat armed";
}

TEST_F(RoomSessionConnection, InvalidAddressIsRefused) {
  EXPECT_FALSE(client->connect("ftp://example.test/"));
  EXPECT_EQ(errors, std::vector<std::string>{std::string(kInvalidAddressText)});
  EXPECT_TRUE(sockets.created.empty());
}

// A password typed into the address never reaches a socket, the session record or the log.
TEST_F(RoomSessionConnection, AddressWithCredentialsIsRefusedAndNeverKept) {
  EXPECT_FALSE(client->connect("ws://player:secret@example.test/ws"));
  EXPECT_EQ(errors, std::vector<std::string>{std::string(core::kAddressCredentialsText)});
  EXPECT_TRUE(sockets.created.empty());
  EXPECT_EQ(client->activeServerUrl(), std::nullopt);
}

TEST_F(RoomSessionConnection, GrantedSessionIsStoredAndResumedAfterReload) {
  enterRoom();
  const auto stored = readResumeRecord(storage);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(*stored, (HeldSession{"r1", "p1", "t1", kServer}));

  // Reload is played by destroying the client and building another over the same storage. Without
  // reset(), make() would construct the new client while the old one was still alive.
  client.reset();
  make();
  ASSERT_TRUE(client->resumeStoredSession());
  socket().pushOpen();
  // Room and token come from the stored record. The record holds no sequence numbers, so this
  // hello has none, unlike one sent after a reconnect within the same client.
  EXPECT_EQ(lastSent(), Json::parse(R"({"type":"hello","protocolVersion":"0.2.1","roomId":"r1","resumeToken":"t1"})"));
  deliver(welcomeJson(sessionJson()));
  EXPECT_EQ(client->connectionStatus(), ConnectionStatus::Connected);
  EXPECT_TRUE(client->state().session.has_value());
}

TEST_F(RoomSessionConnection, HelloCarriesTheSequencesSeenSoFar) {
  // roomVersion is 3 and roomEventSeq is 4; the different values prove that the hello reports the
  // event sequence and not the version.
  enterRoom(roomJson("waiting", 3, 4));
  socket().pushClose();
  // The first delay is 500 ms plus at most 249 ms of jitter, so 750 ms passes the retry whatever
  // the random source gives.
  timers.advance(reconnectDelay(1) + 250);
  socket().pushOpen();
  EXPECT_EQ(lastSent(), Json::parse(R"({"type":"hello","protocolVersion":"0.2.1","roomId":"r1","resumeToken":"t1",
                                        "afterRoomEventSeq":4})"));
}

TEST_F(RoomSessionConnection, SessionOfAnotherServerIsNotOfferedAndIsClearedByConnectingElsewhere) {
  storage.entries[std::string(kResumeRecordKey)] =
      R"({"roomId":"r1","playerId":"p1","resumeToken":"t1","serverUrl":"ws://other.test/ws"})";
  // SetUp() has already built a client over empty storage; a second one is needed to pick up the
  // record just written.
  make();
  ASSERT_TRUE(client->state().session.has_value());
  client->connect(kServer);
  socket().pushOpen();
  // Token t1 belongs to other.test, so it must not be sent to kServer. Connecting elsewhere also
  // drops the session from the state and erases the record.
  EXPECT_EQ(lastSent(), Json::parse(R"({"type":"hello","protocolVersion":"0.2.1"})"));
  EXPECT_FALSE(client->state().session.has_value());
  EXPECT_EQ(storage.entries.count(std::string(kResumeRecordKey)), 0u);
}

TEST_F(RoomSessionConnection, ResumeRecordWithANonStringFieldIsAbsent) {
  storage.entries[std::string(kResumeRecordKey)] =
      R"({"roomId":"r1","playerId":"p1","resumeToken":7,"serverUrl":"ws://other.test/ws"})";
  make();
  EXPECT_FALSE(client->resumeStoredSession());
}

TEST_F(RoomSessionConnection, ResumeRefusedWithAnotherSessionStopsAsReplaced) {
  enterRoom();
  socket().pushClose();
  timers.advance(reconnectDelay(1) + 250);
  socket().pushOpen();
  // Room and player match the held session and the token alone differs. That is enough to treat
  // the session as taken over: it is dropped and the client stops instead of reconnecting.
  deliver(welcomeJson(sessionJson("r1", "p1", "other-token")));
  EXPECT_EQ(client->state().status, SessionStatus::Disconnected);
  EXPECT_FALSE(client->state().session.has_value());
  EXPECT_TRUE(client->state().intentionallyClosed);
}

TEST_F(RoomSessionConnection, ReconnectDelaysDoubleUpToFifteenSecondsWithJitter) {
  // 500 doubles per attempt until the cap: attempt 5 gives 8000, attempt 6 would give 16000 and is
  // held at 15000.
  const std::vector<double> expected = {500, 1000, 2000, 4000, 8000, 15000, 15000, 15000};
  for (std::size_t attempt = 1; attempt <= expected.size(); ++attempt) {
    EXPECT_EQ(reconnectDelay(static_cast<int>(attempt)), expected[attempt - 1]) << attempt;
  }
  client->connect(kServer);
  for (std::size_t attempt = 1; attempt <= expected.size(); ++attempt) {
    const std::size_t before = sockets.created.size();
    // Each socket closes before it has opened, so no welcome resets the attempt count and the
    // delays climb through the table.
    socket().pushClose();
    EXPECT_EQ(client->state().status, SessionStatus::Reconnecting);
    // Reading the armed delay lets the loop check the jitter range, 500 to 749 ms for attempt 1,
    // and then advance by exactly that much to make the retry due.
    const double wait = timers.nextDelay();
    EXPECT_GE(wait, expected[attempt - 1]) << attempt;
    EXPECT_LE(wait, expected[attempt - 1] + 249) << attempt;
    timers.advance(wait);
    EXPECT_EQ(sockets.created.size(), before + 1) << "no limit on attempts";
  }
}

TEST_F(RoomSessionConnection, AcceptedWelcomeResetsTheBackOff) {
  client->connect(kServer);
  socket().pushClose();
  timers.advance(timers.nextDelay());
  socket().pushClose();
  EXPECT_EQ(client->state().reconnectAttempt, 2);
  timers.advance(timers.nextDelay());
  socket().pushOpen();
  deliver(welcomeJson());
  EXPECT_EQ(client->state().reconnectAttempt, 0);
}

TEST_F(RoomSessionConnection, FailedSocketCreationReportsAndRetries) {
  sockets.failOpens = true;
  client->connect(kServer);
  EXPECT_EQ(errors, std::vector<std::string>{std::string(kSocketCreateFailedText)});
  EXPECT_EQ(client->state().status, SessionStatus::Reconnecting);
  sockets.failOpens = false;
  timers.advance(timers.nextDelay());
  EXPECT_EQ(sockets.created.size(), 1u);
}

// Counted from the welcome: ping at 20 s, pong right after it, pings at 40 and 60 s. At 80 s the
// last pong is 60 s old, more than fifty, so a close is requested in place of a fourth ping.
TEST_F(RoomSessionConnection, PingsEveryTwentySecondsAndClosesAfterFiftyWithoutPong) {
  client->connect(kServer);
  socket().pushOpen();
  deliver(welcomeJson());
  timers.advance(20000);
  EXPECT_EQ(sentOfType("ping").size(), 1u);
  deliver(Json{{"type", "pong"}});
  timers.advance(40000);  // ticks 20 and 40 s after the pong
  EXPECT_EQ(sentOfType("ping").size(), 3u);
  EXPECT_TRUE(socket().closeRequests().empty());
  timers.advance(20000);  // 60 s after the pong
  EXPECT_EQ(sentOfType("ping").size(), 3u);
  ASSERT_EQ(socket().closeRequests().size(), 1u);
  socket().pushClose();
  EXPECT_EQ(client->state().status, SessionStatus::Reconnecting);
}

TEST_F(RoomSessionConnection, EventsOfAnOlderSocketAreIgnored) {
  client->connect(kServer);
  // Kept in a variable because socket() returns the newest socket, which after the second
  // connect() is another one.
  auto first = sockets.created.back();
  client->connect(kServer);
  first->pushOpen();
  first->pushMessage(welcomeJson().dump());
  EXPECT_FALSE(first->attached());
  EXPECT_TRUE(first->sent().empty());
  EXPECT_FALSE(client->state().handshakeReady);
}

TEST_F(RoomSessionConnection, UnreadableAndUnrecognisedFramesAreReportedOnce) {
  client->connect(kServer);
  socket().pushOpen();
  socket().pushMessage("{not json");
  // Valid JSON of a known type is still refused when it carries a field the message does not
  // define.
  socket().pushMessage(R"({"type":"pong","extra":1})");
  EXPECT_EQ(errors,
            (std::vector<std::string>{std::string(kUnreadableDataText), std::string(kUnrecognisedMessageText)}));
}

TEST_F(RoomSessionConnection, DisconnectKeepsTheSessionAndLeaveForgetsIt) {
  enterRoom();
  client->disconnect();
  EXPECT_EQ(client->state().status, SessionStatus::Disconnected);
  EXPECT_TRUE(client->state().session.has_value());
  // With no timer pending, neither a heartbeat nor a retry can follow disconnect().
  EXPECT_EQ(timers.pendingCount(), 0u);
  client->leaveSession();
  EXPECT_FALSE(client->state().session.has_value());
  EXPECT_FALSE(readResumeRecord(storage).has_value());
}

TEST_F(RoomSessionConnection, ProtocolMismatchStopsAndReports) {
  client->connect(kServer);
  socket().pushOpen();
  // A welcome with 0.3.0 against the client's 0.2.1 ends in Disconnected with no timer left, so no
  // retry follows.
  deliver(Json{{"type", "welcome"}, {"protocolVersion", "0.3.0"}});
  EXPECT_EQ(client->state().status, SessionStatus::Disconnected);
  EXPECT_EQ(errors, std::vector<std::string>{std::string(kProtocolMismatchText)});
  EXPECT_EQ(timers.pendingCount(), 0u);
}

TEST_F(RoomSessionConnection, CreateRoomChecksNameAndRegion) {
  client->connect(kServer);
  socket().pushOpen();
  deliver(welcomeJson());
  EXPECT_FALSE(client->createRoom("   "));
  // The same region is accepted below with lumenfall-duel, so it is the pairing with this ruleset
  // that is refused.
  EXPECT_FALSE(client->createRoom("名", "lumenfall-foundation", EventRegion{"CN", "2026-01-02"}));
  EXPECT_FALSE(client->joinRoom("名", "  "));
  EXPECT_EQ(errors, (std::vector<std::string>{std::string(kInvalidNameText), std::string(kInvalidRegionText),
                                              std::string(kEmptyRoomIdText)}));
  ASSERT_TRUE(client->createRoom("  名字 ", "lumenfall-duel", EventRegion{"CN", "2026-01-02"}));
  EXPECT_EQ(lastSent()["playerName"], "名字");
  // A second welcome may grant a session here because createRoom() is waiting for one on this
  // socket; the next test sends the same welcome without a request, and there it is ignored.
  deliver(welcomeJson(sessionJson()));
  ASSERT_TRUE(client->state().session.has_value());
  EXPECT_EQ(client->state().session->roomId, "r1");
}

TEST_F(RoomSessionConnection, LaterWelcomeWithoutARequestOnThisSocketIsIgnored) {
  client->connect(kServer);
  socket().pushOpen();
  deliver(welcomeJson());
  deliver(welcomeJson(sessionJson()));
  EXPECT_FALSE(client->state().session.has_value());
}

}  // namespace
}  // namespace lumenfall::room::testing
