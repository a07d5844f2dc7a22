// Requests that wait for confirmation: match commands with their retries, the two room requests and
// chat messages.
#include "tests/native/room/session_harness.h"

namespace lumenfall::room::testing {
namespace {

class RoomSessionRequests : public SessionTest {
 protected:
  // Leaves the client with a projection at state version 5 and event sequence 3, the base for the
  // version numbers the tests expect.
  void enterMatch() {
    enterRoom(roomJson("playing"));
    deliver(demoProjectionJson(5, 3));
  }
};

// One send and two resends make three; the third timeout sends nothing more and drops the command.
TEST_F(RoomSessionRequests, CommandIsResentTwiceWithTheSameCommandIdThenGivenUp) {
  enterMatch();
  ASSERT_TRUE(client->pass());
  // Only one command may be pending. The refused one reports an error and is never sent, so the
  // counts below cover the pass alone.
  EXPECT_FALSE(client->concede());
  EXPECT_EQ(errors, std::vector<std::string>{std::string(kCommandPendingText)});

  timers.advance(kConfirmationTimeoutMs);
  timers.advance(kConfirmationTimeoutMs);
  const auto commands = sentOfType("command");
  ASSERT_EQ(commands.size(), 3u);
  // The command id names the player's intention and stays the same across resends, as do the
  // expected version and the body. Only the request id is new for each attempt.
  for (const auto& command : commands) {
    EXPECT_EQ(command["commandId"], commands[0]["commandId"]);
    EXPECT_EQ(command["expectedVersion"], 5);
    EXPECT_EQ(command["command"], Json::parse(R"({"type":"pass"})"));
  }
  EXPECT_NE(commands[0]["requestId"], commands[1]["requestId"]);
  EXPECT_NE(commands[1]["requestId"], commands[2]["requestId"]);

  timers.advance(kConfirmationTimeoutMs);
  EXPECT_EQ(sentOfType("command").size(), 3u);
  EXPECT_FALSE(client->state().pendingCommand.has_value());
  EXPECT_EQ(errors.back(), kCommandTimeoutText);
}

// An acknowledgement ends the wait but does not reopen play: the projection at version 5 is out of
// date once version 6 has been applied.
TEST_F(RoomSessionRequests, AcknowledgedCommandEndsAndWaitsForTheNextProjection) {
  enterMatch();
  ASSERT_TRUE(client->pass());
  // The result has to echo the ids of the command actually sent, so they are read from the socket.
  const Json sent = lastSent();
  deliver(Json{{"type", "request-result"},
               {"requestId", sent["requestId"]},
               {"ok", true},
               {"commandId", sent["commandId"]},
               {"appliedVersion", 6},
               {"eventSeq", 4}});
  EXPECT_FALSE(client->state().pendingCommand.has_value());
  // Refused for lack of a projection although one was delivered earlier; the one at version 6 and
  // event 4 lifts the refusal.
  EXPECT_FALSE(client->pass());
  EXPECT_EQ(errors.back(), kNoProjectionText);
  deliver(demoProjectionJson(6, 4));
  EXPECT_TRUE(client->pass());
}

TEST_F(RoomSessionRequests, CommandWithoutProjectionIsRefused) {
  enterRoom();
  EXPECT_FALSE(client->pass());
  // There is no projection here either, yet the error names the empty argument, so arguments are
  // checked before the projection.
  EXPECT_FALSE(client->playCard(""));
  EXPECT_FALSE(client->respondPrompt("pr1", ""));
  EXPECT_EQ(errors, (std::vector<std::string>{std::string(kNoProjectionText), std::string(kInvalidHandCardText),
                                              std::string(kInvalidChoiceText)}));
}

// Across a reconnect the command keeps its command id, and the resend waits for a projection and
// not just for the welcome.
TEST_F(RoomSessionRequests, PendingCommandIsResentAfterReconnectWithANewRequestId) {
  enterMatch();
  ASSERT_TRUE(client->pass());
  const Json first = lastSent();
  socket().pushClose();
  // Advancing by exactly the next timer's delay fires the reconnection, after which socket() and
  // sentOfType() refer to the new socket.
  timers.advance(timers.nextDelay());
  socket().pushOpen();
  deliver(welcomeJson(sessionJson()));
  EXPECT_TRUE(sentOfType("command").empty()) << "waits for the projection on this socket";
  deliver(demoProjectionJson(5, 3));
  const auto resent = sentOfType("command");
  ASSERT_EQ(resent.size(), 1u);
  EXPECT_EQ(resent[0]["commandId"], first["commandId"]);
  EXPECT_NE(resent[0]["requestId"], first["requestId"]);
}

// Room requests are treated differently from commands and chat: a drop fails them immediately, and
// the caller has to ask again.
TEST_F(RoomSessionRequests, RoomRequestPendingWhenTheSocketDropsFailsAtOnceAndIsNotResent) {
  enterRoom();
  const auto requestId = client->setReadyTracked(true);
  ASSERT_TRUE(requestId.has_value());
  EXPECT_EQ(lastSent()["expectedRoomVersion"], 1);
  socket().pushClose();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].requestId, *requestId);
  EXPECT_EQ(failures[0].requestType, RoomRequestType::SetReady);
  timers.advance(timers.nextDelay());
  socket().pushOpen();
  deliver(welcomeJson(sessionJson()));
  // Three full timeouts on the new socket show that no late resend goes out and that the request
  // is not reported as failed a second time.
  timers.advance(kConfirmationTimeoutMs * 3);
  EXPECT_TRUE(sentOfType("set-ready").empty());
  EXPECT_EQ(failures.size(), 1u);
}

TEST_F(RoomSessionRequests, RoomRequestTimesOutAfterTenSeconds) {
  enterRoom();
  ASSERT_TRUE(client->setReady(true));
  // The refused second request adds an error but no failure, so the single failure below belongs
  // to the first.
  EXPECT_FALSE(client->setReady(false));
  // One timeout is enough to fail a room request, where a command or chat message is given up only
  // at the third.
  timers.advance(kConfirmationTimeoutMs);
  EXPECT_EQ(failures.size(), 1u);
  EXPECT_EQ(errors,
            (std::vector<std::string>{std::string(kRoomRequestPendingText), std::string(kRoomRequestTimeoutText)}));
}

TEST_F(RoomSessionRequests, RoomRequestResultGivesAReceipt) {
  enterRoom();
  const auto requestId = client->submitDeckTracked(Json::parse(R"({"mainDeck":[{"cardId":"c1","quantity":3}]})"));
  ASSERT_TRUE(requestId.has_value());
  EXPECT_EQ(lastSent()["deck"], Json::parse(R"({"mainDeck":[{"cardId":"c1","quantity":3}]})"));
  // The receipt is matched to the request by its id, and carries the room version from the result,
  // here 2.
  deliver(Json{
      {"type", "request-result"}, {"requestId", *requestId}, {"ok", true}, {"roomVersion", 2}, {"roomEventSeq", 2}});
  ASSERT_EQ(receipts.size(), 1u);
  EXPECT_EQ(receipts[0].requestType, RoomRequestType::SubmitDeck);
  EXPECT_EQ(receipts[0].roomVersion, 2);
  EXPECT_FALSE(client->state().pendingRoomRequest.has_value());
}

// The welcome restores a session but brings no room state, so there is no version to put in a
// request.
TEST_F(RoomSessionRequests, RoomRequestsNeedARoomVersion) {
  client->connect(kServer);
  socket().pushOpen();
  deliver(welcomeJson(sessionJson()));
  EXPECT_FALSE(client->setReady(true));
  EXPECT_FALSE(client->submitDeck(Json::parse(R"({"mainDeck":[]})")));
  // An object in place of the card list is reported as an invalid deck even without a room
  // version, so the shape is checked first. The empty list above passes that check and fails on
  // the version.
  EXPECT_FALSE(client->submitDeck(Json::parse(R"({"mainDeck":{}})")));
  EXPECT_EQ(errors, (std::vector<std::string>{std::string(kNoRoomVersionReadyText), std::string(kNoRoomVersionDeckText),
                                              std::string(kInvalidDeckText)}));
}

TEST_F(RoomSessionRequests, ChatIsResentWithTheSameMessageIdThenGivenUp) {
  enterRoom();
  // The surrounding spaces are trimmed before sending, so every resend carries just the two
  // characters.
  ASSERT_TRUE(client->sendChat("  你好  "));
  timers.advance(kConfirmationTimeoutMs);
  timers.advance(kConfirmationTimeoutMs);
  const auto sends = sentOfType("room-chat-send");
  ASSERT_EQ(sends.size(), 3u);
  for (const auto& send : sends) {
    EXPECT_EQ(send["messageId"], sends[0]["messageId"]);
    EXPECT_EQ(send["text"], "你好");
  }
  EXPECT_NE(sends[0]["requestId"], sends[2]["requestId"]);
  timers.advance(kConfirmationTimeoutMs);
  EXPECT_EQ(chatErrors, std::vector<std::string>{std::string(kChatTimeoutText)});
  EXPECT_FALSE(client->state().pendingChat.has_value());
}

TEST_F(RoomSessionRequests, AcceptedChatEndsThePendingMessageAndSyncsWhenBehind) {
  enterRoom();
  ASSERT_TRUE(client->sendChat("hi"));
  const Json send = lastSent();
  // Entering the room already sends a sync, so the test counts from here instead of expecting
  // exactly one.
  const std::size_t syncsBefore = sentOfType("room-chat-sync").size();
  // The accepted message has sequence 1 while the client has received none, so it asks for
  // everything after 0.
  deliver(Json{{"type", "room-chat-accepted"},
               {"roomId", "r1"},
               {"requestId", send["requestId"]},
               {"messageId", send["messageId"]},
               {"seq", 1},
               {"duplicate", false}});
  EXPECT_FALSE(client->state().pendingChat.has_value());
  const auto syncs = sentOfType("room-chat-sync");
  ASSERT_EQ(syncs.size(), syncsBefore + 1);
  EXPECT_EQ(syncs.back()["afterChatSeq"], 0);
}

TEST_F(RoomSessionRequests, ChatPendingAcrossADropIsResentOnTheNextSocket) {
  enterRoom();
  ASSERT_TRUE(client->sendChat("hi"));
  const Json first = lastSent();
  socket().pushClose();
  timers.advance(timers.nextDelay());
  socket().pushOpen();
  // The welcome alone triggers the resend; chat needs no projection, unlike a pending command.
  deliver(welcomeJson(sessionJson()));
  const auto sends = sentOfType("room-chat-send");
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0]["messageId"], first["messageId"]);
}

// The first call comes before any room is entered, and the last while another message is pending;
// both give the same not-ready error. Blank text counts as a length error because it is trimmed to
// nothing.
TEST_F(RoomSessionRequests, ChatTextAndReadinessAreChecked) {
  EXPECT_FALSE(client->sendChat("hi"));
  enterRoom();
  EXPECT_FALSE(client->sendChat(" \t "));
  EXPECT_FALSE(client->sendChat(std::string(501, 'x')));
  ASSERT_TRUE(client->sendChat("one"));
  EXPECT_FALSE(client->sendChat("two"));
  EXPECT_EQ(chatErrors, (std::vector<std::string>{std::string(kChatNotReadyText), std::string(kChatLengthText),
                                                  std::string(kChatLengthText), std::string(kChatNotReadyText)}));
}

// Entering the room takes number 1 for its sync, so the chat message gets 2 and the ready request
// 3. The prefix differs by type but the number never restarts.
TEST_F(RoomSessionRequests, RequestIdsShareOneCounter) {
  enterRoom();
  client->sendChat("hi");
  client->setReady(true);
  const auto sync = sentOfType("room-chat-sync");
  ASSERT_FALSE(sync.empty());
  EXPECT_EQ(sync[0]["requestId"], "chat-sync-1");
  EXPECT_EQ(sentOfType("room-chat-send")[0]["requestId"], "chat-send-2");
  EXPECT_EQ(sentOfType("set-ready")[0]["requestId"], "set-ready-3");
}

}  // namespace
}  // namespace lumenfall::room::testing
