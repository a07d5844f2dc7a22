// The protocol v2 session's address, options, reconnection, stored seat, packet handling and
// diagnostics.
#include <gtest/gtest.h>

#include "client/core/client_log.h"
#include "client/core/match_log.h"
#include "client/v2/client_messages.h"
#include "client/v2/session_address.h"
#include "client/v2/session_resume_record.h"
#include "tests/native/v2/session_rig.h"
#include "tests/native/v2/v2_fixtures.h"

namespace lumenfall::v2::testing {
namespace {

// A missing or http scheme becomes ws, and https becomes wss. The query and fragment are dropped,
// the host is lowercased, and /ws is added unless the path already ends in it in either letter
// case. So an https address with the path /api/ loses its last slash and ends as wss with /api/ws,
// while /WS/ stays as typed. Port 99999 is refused because ports end at 65535.
TEST(V2SessionAddress, NormalisesToOneSocketAddressOrSaysWhyNot) {
  struct Case {
    const char* typed;
    const char* expected;  // the address, or the refusal
  };
  // Given with http and no path, so the blank rows also show that the default goes through the
  // same normalisation as a typed address.
  const char* const kDefault = "http://127.0.0.1:8787";
  const Case cases[] = {
      {"h:8080", "ws://h:8080/ws"},
      {"https://h/api/", "wss://h/api/ws"},
      {"ws://h/WS/?a=1", "ws://h/WS/"},
      {"  http://H/ws#top  ", "ws://h/ws"},
      {"wss://h/game", "wss://h/game/ws"},
      {"//h/", "ws://h/ws"},
      {"", "ws://127.0.0.1:8787/ws"},
      {"   ", "ws://127.0.0.1:8787/ws"},
      {"ftp://h", "V2 服务地址必须使用 ws:// 或 wss://。"},
      {"file:///tmp/x", "V2 服务地址必须使用 ws:// 或 wss://。"},
      {"ws://h:99999", "V2 服务地址不是有效 URL。"},
      {"ws://[::1", "V2 服务地址不是有效 URL。"},
      {"ws://player:secret@h/ws", "服务地址不能包含用户名或密码，请只填写主机和端口。"},
  };
  for (const Case& c : cases) {
    const auto result = normalizeV2ServerUrl(c.typed, kDefault);
    // Folds both outcomes into one text, so one column of the table can hold an address or a
    // refusal.
    const std::string got = result.ok() ? result.value() : result.error();
    EXPECT_EQ(got, c.expected) << "typed: " << c.typed;
  }
}

// Out-of-range options are raised to a floor instead of refused: 0 and -5 become 1 for the
// timeouts, while -1 and -3 become 0 for the delay and the number of tries. A bad address, by
// contrast, fails the whole creation.
TEST(V2SessionOptions, AreClampedAndABadAddressCreatesNoSession) {
  platform::ScriptedSocketFactory sockets;
  platform::ManualTimers timers;
  V2SessionOptions options;
  options.serverUrl = "h";
  options.requestTimeoutMs = 0;
  options.commandTimeoutMs = -5;
  options.reconnectDelayMs = -1;
  options.maxReconnectAttempts = -3;
  auto created = V2Session::create(options, {sockets, timers});
  ASSERT_TRUE(created.ok());
  // Refers to the session held by created, so created has to outlive it, and the ASSERT above has
  // to pass before the dereference.
  const auto& session = **created;
  EXPECT_EQ(session.options().requestTimeoutMs, 1);
  EXPECT_EQ(session.options().commandTimeoutMs, 1);
  EXPECT_EQ(session.options().reconnectDelayMs, 0);
  EXPECT_EQ(session.options().maxReconnectAttempts, 0);
  EXPECT_EQ(session.snapshot().reconnectUrl, "ws://h/ws");

  options.serverUrl = "ftp://h";
  auto refused = V2Session::create(options, {sockets, timers});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "V2 服务地址必须使用 ws:// 或 wss://。");
  // Both create calls share this factory, so the check covers the accepted session as well:
  // creating one opens no socket.
  EXPECT_TRUE(sockets.created.empty());
}

// The wait grows by 250 ms with each failed try, so the eighth waits 8 × 250 = 2000 ms. It grows
// linearly and does not double.
TEST(V2SessionReconnection, BacksOffUpToTwoSecondsAndGivesUpAfterEightTries) {
  SessionRig rig;
  rig.connect();
  const double expected[] = {250, 500, 750, 1000, 1250, 1500, 1750, 2000};
  for (const double delay : expected) {
    rig.socket().pushClose();
    EXPECT_EQ(rig.status(), V2ConnectionStatus::Reconnecting);
    const std::size_t before = rig.socketCount();
    // Stopping one millisecond short and then adding it pins the delay from both sides: for the
    // first try, no socket at 249 and one at 250.
    rig.timers.advance(delay - 1);
    EXPECT_EQ(rig.socketCount(), before) << delay;
    rig.timers.advance(1);
    EXPECT_EQ(rig.socketCount(), before + 1) << delay;
    EXPECT_EQ(rig.status(), V2ConnectionStatus::Reconnecting);
  }
  rig.socket().pushClose();
  EXPECT_EQ(rig.status(), V2ConnectionStatus::Disconnected);
  EXPECT_EQ(rig.snapshot().error, "V2 重连次数已用尽。");
  // A long wait shows that no timer is left running. The nine sockets are the first connection
  // plus eight tries.
  rig.timers.advance(60000);
  EXPECT_EQ(rig.socketCount(), 9u);

  // Connect tries exactly one more socket; its failure gives up at once.
  rig.session->connect();
  EXPECT_EQ(rig.socketCount(), 10u);
  rig.session->connect();
  EXPECT_EQ(rig.socketCount(), 10u) << "a socket exists already";
  rig.socket().pushClose();
  // Disconnected instead of Reconnecting shows that connect did not refill the used-up tries.
  EXPECT_EQ(rig.status(), V2ConnectionStatus::Disconnected);
  rig.timers.advance(60000);
  EXPECT_EQ(rig.socketCount(), 10u);
}

// Two closes use up the delays of 250 and 500, so a third would wait 750. With the welcome in
// between it waits 250 again: still three sockets at 249 ms, four at 250.
TEST(V2SessionReconnection, AWelcomeResetsTheBackOff) {
  SessionRig rig;
  rig.connect();
  rig.socket().pushClose();
  rig.timers.advance(250);
  rig.socket().pushClose();
  rig.timers.advance(500);
  rig.socket().pushOpen();
  rig.push(welcomeFrame(kSeat));
  rig.socket().pushClose();
  rig.timers.advance(249);
  EXPECT_EQ(rig.socketCount(), 3u);
  rig.timers.advance(1);
  EXPECT_EQ(rig.socketCount(), 4u) << "back to the first delay";
}

// A socket that cannot be created and one that reports an error later give different texts. The
// failed start leaves no socket behind, so connect can try again and the count is 1, not 2.
TEST(V2SessionReconnection, AFactoryThatCannotOpenIsReported) {
  SessionRig rig;
  rig.sockets.failOpens = true;
  rig.session->start();
  EXPECT_EQ(rig.snapshot().error, "无法创建 V2 WebSocket。");
  rig.sockets.failOpens = false;
  rig.session->connect();
  EXPECT_EQ(rig.socketCount(), 1u);
  rig.socket().pushError();
  EXPECT_EQ(rig.snapshot().error, "V2 WebSocket 连接错误。");
}

// roomId, playerId and resumeToken all have to be texts; a token of 7 makes the record unreadable,
// while an additional key does no harm.
TEST(V2ResumeRecord, ReadsOnlyARecordWithThreeTexts) {
  struct Case {
    std::optional<std::string> stored;
    bool readable;
  };
  const Case cases[] = {
      {std::nullopt, false},
      {"", false},
      {"{", false},
      {"[1]", false},
      {R"({"roomId":"r","playerId":"p"})", false},
      {R"({"roomId":"r","playerId":"p","resumeToken":7})", false},
      {R"({"roomId":"r","playerId":"p","resumeToken":"t"})", true},
      {R"({"roomId":"r","playerId":"p","resumeToken":"t","note":1})", true},
  };
  for (const Case& c : cases) {
    platform::MemoryStorage storage;
    // With no stored value the key stays absent, which is a different case from the row that
    // stores an empty text.
    if (c.stored) storage.entries[std::string(kV2ResumeRecordKey)] = *c.stored;
    EXPECT_EQ(readV2ResumeRecord(storage).has_value(), c.readable) << c.stored.value_or("(none)");
  }
  platform::MemoryStorage failing;
  // A storage that cannot be read counts as having no record.
  failing.failReads = true;
  EXPECT_FALSE(readV2ResumeRecord(failing));
}

TEST(V2ResumeRecord, SurvivesARestartAndIsRemovedForNoSeat) {
  platform::MemoryStorage storage;
  ASSERT_TRUE(writeV2ResumeRecord(storage, kSeat));
  EXPECT_EQ(readV2ResumeRecord(storage), kSeat);
  // Writing no seat removes the key itself, so a later start finds nothing to resume.
  ASSERT_TRUE(writeV2ResumeRecord(storage, std::nullopt));
  EXPECT_EQ(storage.entries.count(std::string(kV2ResumeRecordKey)), 0u);
  storage.failWrites = true;
  EXPECT_FALSE(writeV2ResumeRecord(storage, kSeat));
  // The key was removed before the failing write, so an empty read proves that the write left
  // nothing behind.
  EXPECT_FALSE(readV2ResumeRecord(storage));
}

// Edits a copy and returns it, so the frames in the table can be built in place.
Json edited(Json value, const Edit& edit) {
  edit(value);
  return value;
}

// A stale projection is dropped silently, while the others set an error; in either case the state
// keeps version 7 of match-1. The projection of match-2 carries version 9, above 7, so it is
// refused for its match and not for its age.
TEST(V2SessionPackets, StaleAndForeignPacketsChangeNothingAndSayWhy) {
  struct Case {
    const char* name;
    std::string frame;
    std::optional<std::string> error;  // none: dropped without a word
  };
  const Case cases[] = {
      {"stale projection",
       projectionPacket(edited(baseProjection(), both(set("/stateVersion", 6), set("/eventSeq", 4)))).dump(),
       std::nullopt},
      {"another match",
       projectionPacket(edited(baseProjection(), both(set("/matchId", "match-2"), set("/stateVersion", 9)))).dump(),
       "Projection belongs to a different match"},
      {"no protocol version", edited(projectionPacket(baseProjection()), erase("/protocolVersion")).dump(),
       "Server packet failed the protocol v2 guard"},
      {"extra envelope key", edited(projectionPacket(baseProjection()), set("/extra", 1)).dump(),
       "Server packet failed the protocol v2 guard"},
      {"unreadable", "{", "V2 服务端返回了无效 JSON。"},
      {"unknown type", R"({"type":"gossip"})", "V2 服务端返回了未识别数据包。"},
  };
  for (const Case& c : cases) {
    // A fresh rig for each row keeps the error of one frame from showing up in the next.
    SessionRig rig;
    rig.connect();
    // Has to come first: without an accepted projection there is no version to be older than and
    // no match to differ from.
    rig.push(projectionPacket(baseProjection()));
    rig.push(c.frame);
    EXPECT_EQ(rig.snapshot().error, c.error) << c.name;
    EXPECT_EQ(rig.snapshot().state.stateVersion, 7) << c.name;
    EXPECT_EQ((*rig.snapshot().state.projection)["matchId"], "match-1") << c.name;
  }
}

// An error that names a request fails that request alone, and seat and socket stay. One that names
// none discards the seat: the waiting command fails, the room is cleared, the socket is closed and
// a new one opens.
TEST(V2SessionSeat, AnInvalidSeatIsDiscardedOnlyWhenTheErrorNamesNoRequest) {
  SessionRig rig({}, kSeat);
  rig.connect();
  rig.push(roomFrame("room-1", "waiting", 2));
  Outcome<V2Room> ready;
  rig.session->setReady(true, ready.callback());
  rig.push(errorFrame("room-not-found", "房间不存在。", rig.lastSent()["requestId"].get<std::string>()));
  EXPECT_EQ(ready.failure(), "房间不存在。");
  EXPECT_EQ(rig.snapshot().session, kSeat);
  EXPECT_EQ(rig.socketCount(), 1u);

  Outcome<V2CommandReceipt> command;
  rig.session->sendCommand(passCommand(), command.callback());
  // Taken before the error arrives, because afterwards rig.socket() is the replacement.
  auto& old = rig.socket();
  rig.push(errorFrame("invalid-token", "恢复令牌无效。"));
  EXPECT_EQ(command.failure(), "已清除无效的 V2 恢复会话。");
  EXPECT_FALSE(rig.snapshot().session);
  EXPECT_FALSE(rig.snapshot().room);
  EXPECT_EQ(old.closeRequests().back(), (std::pair<int, std::string>{1000, "discard v2 recovery session"}));
  ASSERT_EQ(rig.socketCount(), 2u);
  rig.socket().pushOpen();
  // Comparing the whole object shows that the new hello carries nothing of the discarded seat.
  EXPECT_EQ(rig.lastSent(), Json::parse(R"({"type":"hello","protocolVersion":"2.0.0"})"));
}

TEST(V2SessionDiagnostics, TheMatchLogFollowsTheRoomAndNoSecretIsWritten) {
  SessionRig rig({}, kSeat);
  rig.connect();
  rig.push(roomFrame("room-1", "playing", 3));
  EXPECT_EQ(core::activeMatchRoom(&rig.storage), "room-1");
  Json event = baseEvent();
  event["eventSeq"] = 6;
  event["seq"] = 2;
  rig.push(projectionPacket(baseProjection()));
  rig.push(eventPacket(event));
  rig.push(eventPacket(event));
  Json command = passCommand();
  // The receipt pushed below carries the same id, which ties it to this command.
  command["commandId"] = "cmd-5";
  rig.session->sendCommand(command, [](const V2Outcome<V2CommandReceipt>&) {});
  rig.push(receiptFrame("cmd-5", false, false, "too-late"));
  // No timer is advanced in this test, so the close itself has to bring the delayed log into
  // storage for the read below.
  rig.socket().pushClose();
  EXPECT_FALSE(core::activeMatchRoom(&rig.storage));

  const auto log = core::readMatchLog(&rig.storage, "room-1");
  ASSERT_TRUE(log);
  std::vector<std::string> kinds;
  for (const Json& entry : (*log)["entries"]) kinds.push_back(entry["kind"]);
  // Connecting, connected, the room; the second copy of the event is refused but written once.
  const std::vector<std::string> expected = {"status", "status",  "status",  "projection", "event", "event",
                                             "error",  "command", "receipt", "error",      "status"};
  // Later checks index into this list from zero: entry 3 is the projection, and entry 9 is the
  // error that follows the refused command's receipt.
  EXPECT_EQ(kinds, expected);
  EXPECT_EQ((*log)["entries"][3]["payload"]["pendingChoice"],
            Json::parse(R"({"status":"pending","choiceId":"ch-1","kind":"select-objects","ownerPlayerId":"p1"})"));
  EXPECT_EQ((*log)["entries"][9]["payload"]["rejection"], "too-late");

  bool connectedLogged = false;
  for (const core::LogEntry& entry : core::clientLog().entries()) {
    EXPECT_EQ(entry.toJson().dump().find("token-secret-1"), std::string::npos);
    // Collects the result instead of leaving the loop early, so every entry is still searched for
    // the token.
    connectedLogged =
        connectedLogged || (entry.source == "v2-session" && entry.message == "V2 会话连接状态：connected" &&
                            entry.level == core::LogLevel::Info);
  }
  EXPECT_TRUE(connectedLogged);
  // Searches the whole store and not just the match log, so the token may not turn up under
  // another key either.
  for (const auto& [key, value] : rig.storage.entries)
    EXPECT_EQ(value.find("token-secret-1"), std::string::npos) << key;
}

TEST(V2SessionDiagnostics, ABurstOfPacketsIsWrittenToTheMatchLogOnce) {
  SessionRig rig({}, kSeat);
  rig.connect();
  rig.push(roomFrame("room-1", "playing", 3));
  // Lets the entries from connecting and the room be written first, so that the burst starts from
  // a settled log.
  rig.timers.advance(kMatchLogWriteDelayMs);
  const std::string key = core::matchLogKey("room-1");
  const std::string before = rig.storage.entries.at(key);
  rig.push(projectionPacket(baseProjection()));
  for (int n = 0; n < 40; ++n) {
    Json event = baseEvent();
    // Both numbers rise by one per event; at n = 39 the last event has eventSeq 6 + 39 = 45.
    event["eventSeq"] = 6 + n;
    event["seq"] = 2 + n;
    rig.push(eventPacket(event));
  }
  EXPECT_EQ(rig.storage.entries.at(key), before) << "nothing written while the packets come in";
  const int writes = rig.storage.writeCount;
  rig.timers.advance(kMatchLogWriteDelayMs);
  // The log and the list of rooms, once.
  EXPECT_EQ(rig.storage.writeCount, writes + 2);
  const Json stored = Json::parse(rig.storage.entries.at(key));
  // The single write has to include the newest event of the burst, number 45, not just the state
  // when the delay began.
  EXPECT_EQ(stored["entries"].back()["eventSeq"], 45);
}

}  // namespace
}  // namespace lumenfall::v2::testing
