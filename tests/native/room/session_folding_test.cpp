// Folding of incoming messages: room updates, chat batches, acknowledgements, duel match life,
// owner deck confirmations and every error code.
#include "tests/native/room/session_harness.h"

#include "client/room/session_error_texts.h"
#include "tests/native/duel/duel_fixtures.h"

namespace lumenfall::room::testing {
namespace {

using duel::testing::loadFixture;
using duel::testing::set;

Json duelMessage(Json projection) {
  return {{"type", "duel-projection"}, {"roomId", "r1"}, {"projection", std::move(projection)}};
}

// The window-action projection of match m-4 at 31/88, seen by p1.
Json windowProjection(std::int64_t stateVersion = 31, std::int64_t eventSeq = 88) {
  // set() returns a function that is then applied to the projection. Writing both counters lets a
  // test place the same match earlier or later, such as 30/88 or 32/89, without a second fixture.
  Json projection = loadFixture(duel::testing::kV3A);
  set("/match/stateVersion", stateVersion)(projection);
  set("/match/eventSeq", eventSeq)(projection);
  return projection;
}

// Names window w-7 of the kV3A fixture. It has to be a command that projection offers, or
// submitDuelCommand() refuses it before sending.
const Json kPassPriority = Json::parse(R"({"type":"pass-priority","windowId":"w-7"})");

using SessionFolding = SessionTest;

class SessionFoldingDuel : public SessionTest {
 protected:
  // Leaves the room at version 1 and the duel at 31/88, so tests count on from there. A failed
  // ASSERT in a helper returns from the helper alone; the calling test runs on.
  void enterDuel(const std::string& status = "playing") {
    enterRoom(roomJson(status, 1, 1, "lumenfall-duel"));
    deliver(duelMessage(windowProjection()));
    ASSERT_EQ(duelProjections.size(), 1u);
  }
  // Echoes requestId and commandId from the sent frame, because a result with another commandId
  // leaves the command pending. The versions are free, so a test can choose where the
  // acknowledgement stands against the current projection.
  void acknowledge(const Json& sent, std::int64_t appliedVersion, std::int64_t eventSeq) {
    deliver(Json{{"type", "request-result"},
                 {"requestId", sent["requestId"]},
                 {"ok", true},
                 {"commandId", sent["commandId"]},
                 {"appliedVersion", appliedVersion},
                 {"eventSeq", eventSeq}});
  }
};

TEST_F(SessionFolding, RoomWithALowerVersionIsIgnoredAndAnEqualOneAccepted) {
  enterRoom(roomJson("waiting", 3, 2));
  deliver(roomJson("waiting", 2, 2));
  deliver(roomJson("waiting", 3, 2));
  // Views that are present are counted: one for the room in enterRoom(), none for version 2, one
  // for the repeated version 3.
  EXPECT_EQ(std::count(roomViews.begin(), roomViews.end(), true), 2);
  EXPECT_EQ(client->state().roomVersion, 3);
}

TEST_F(SessionFolding, RoomOfAnotherRulesetThanKnownIsIgnored) {
  enterRoom(roomJson("waiting", 1, 1, "synthetic-demo"));
  deliver(roomJson("waiting", 2, 1, "lumenfall-foundation"));
  EXPECT_EQ(client->state().roomVersion, 1);
}

TEST_F(SessionFolding, ChatGapAsksForTheMissingMessages) {
  enterRoom();
  std::vector<Json> five;
  for (int seq = 1; seq <= 5; ++seq) five.push_back(chatMessageJson(seq));
  deliver(chatBatchJson(0, five));
  ASSERT_EQ(chat.size(), 5u);
  const std::size_t syncsBefore = sentOfType("room-chat-sync").size();
  // The client holds 1 to 5 and this batch starts after 7, so 6 and 7 are missing. Message 8 is
  // not appended; the client asks for everything after 5 instead.
  deliver(chatBatchJson(7, {chatMessageJson(8)}));
  const auto syncs = sentOfType("room-chat-sync");
  ASSERT_EQ(syncs.size(), syncsBefore + 1);
  EXPECT_EQ(syncs.back()["afterChatSeq"], 5);
  EXPECT_EQ(client->state().chatMessages.size(), 5u);
}

TEST_F(SessionFolding, ChatRedeliveryThatDiffersIsReportedAndAppendsNothing) {
  enterRoom();
  deliver(chatBatchJson(0, {chatMessageJson(1), chatMessageJson(2), chatMessageJson(3)}));
  // Message 3 is already held with another text, so the whole batch is refused and the new message
  // 4 is not appended either. The later batch repeats 3 unchanged: it is skipped as known and 4 is
  // added, giving four.
  deliver(chatBatchJson(2, {chatMessageJson(3, "changed"), chatMessageJson(4)}));
  EXPECT_EQ(chatErrors, std::vector<std::string>{std::string(kChatMismatchText)});
  EXPECT_EQ(client->state().chatMessages.size(), 3u);
  deliver(chatBatchJson(2, {chatMessageJson(3), chatMessageJson(4)}));
  EXPECT_EQ(client->state().chatMessages.size(), 4u);
}

TEST_F(SessionFolding, ForeignRoomMessagesAreIgnoredSilently) {
  enterRoom();
  Json other = chatBatchJson(0, {chatMessageJson(1)});
  other["roomId"] = "r2";
  deliver(other);
  EXPECT_TRUE(client->state().chatMessages.empty());
  EXPECT_TRUE(errors.empty());
}

TEST_F(SessionFolding, CommandResultWithOtherCommandIdOrOlderVersionLeavesItPending) {
  enterRoom(roomJson("playing"));
  // pass() needs a projection to act on and is refused without one.
  deliver(demoProjectionJson(5, 3));
  ASSERT_TRUE(client->pass());
  const Json sent = lastSent();
  // Each result has one fault. This one has a good version, 6 after 5, but a foreign commandId;
  // the next has the right id but version 4, older than the projection held.
  deliver(Json{{"type", "request-result"},
               {"requestId", sent["requestId"]},
               {"ok", true},
               {"commandId", "other"},
               {"appliedVersion", 6},
               {"eventSeq", 4}});
  EXPECT_TRUE(client->state().pendingCommand.has_value());
  deliver(Json{{"type", "request-result"},
               {"requestId", sent["requestId"]},
               {"ok", true},
               {"commandId", sent["commandId"]},
               {"appliedVersion", 4},
               {"eventSeq", 4}});
  EXPECT_TRUE(client->state().pendingCommand.has_value());
}

TEST_F(SessionFoldingDuel, DuelCommandIsSentWithItsProfileOnlyWhenOffered) {
  enterDuel();
  // Well formed, yet not among the offered commands; the pass-priority after it lacks windowId and
  // fails as malformed. Each refusal has its own text.
  EXPECT_FALSE(client->submitDuelCommand(Json::parse(R"({"type":"end-turn","windowId":"w-7"})")));
  EXPECT_FALSE(client->submitDuelCommand(Json::parse(R"({"type":"pass-priority"})")));
  EXPECT_EQ(errors, (std::vector<std::string>{std::string(kNotOfferedText), std::string(kInvalidDuelCommandText)}));
  ASSERT_TRUE(client->submitDuelCommand(kPassPriority));
  const Json sent = lastSent();
  EXPECT_EQ(sent["type"], "duel-command");
  EXPECT_EQ(sent["commandProfile"], "duel-command-v3-actions-1");
  EXPECT_EQ(sent["expectedVersion"], 31);
  EXPECT_EQ(sent["command"], kPassPriority);
}

// The result clears the pending command, but the projection held is still the one from before it.
// Commands stay blocked through a repeat of 31/88 and open again at 32/89.
TEST_F(SessionFoldingDuel, AcknowledgementAtTheSameVersionWaitsForANewerProjection) {
  enterDuel();
  ASSERT_TRUE(client->submitDuelCommand(kPassPriority));
  acknowledge(lastSent(), 31, 88);
  EXPECT_FALSE(client->state().pendingCommand.has_value());
  deliver(duelMessage(windowProjection(31, 88)));
  EXPECT_FALSE(client->submitDuelCommand(kPassPriority));
  EXPECT_EQ(errors.back(), kNoActionableDuelText);
  deliver(duelMessage(windowProjection(32, 89)));
  EXPECT_TRUE(client->submitDuelCommand(kPassPriority));
}

TEST_F(SessionFoldingDuel, ProjectionRunningBackwardsIsIgnored) {
  enterDuel();
  // Each message lowers one counter and keeps the other, so falling back in either is enough to be
  // ignored.
  deliver(duelMessage(windowProjection(30, 88)));
  deliver(duelMessage(windowProjection(31, 87)));
  EXPECT_EQ(duelProjections.size(), 1u);
  EXPECT_EQ(client->state().duelProjection->match.stateVersion, 31);
}

TEST_F(SessionFoldingDuel, SchemaSwitchIsRefusedOnceWithOneResynchronisation) {
  enterRoom(roomJson("playing", 1, 1, "lumenfall-duel"));
  // The plain v3 projection of the same match, with the seats swapped so that p1 sees it. Location
  // ids embed player ids, so the swap runs over the whole text.
  std::string text = loadFixture(duel::testing::kV3).dump();
  // px is a placeholder: p1 becomes px, p2 becomes p1, then px becomes p2. Two direct passes would
  // turn both ids into the same one. The three strings are two characters long, so searching on
  // from at + 2 steps over the text just written.
  for (const auto& [from, to] : {std::pair{"p1", "px"}, std::pair{"p2", "p1"}, std::pair{"px", "p2"}}) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + 2)) text.replace(at, 2, to);
  }
  Json plain = Json::parse(text);
  set("/match/matchId", "m-4")(plain);
  deliver(duelMessage(plain));
  ASSERT_EQ(duelProjections.size(), 1u);
  // With m-4 on both sides, the schema is what differs. The projection after this one, though
  // newer, is dropped without another error or sync.
  deliver(duelMessage(windowProjection()));
  deliver(duelMessage(windowProjection(32, 89)));
  EXPECT_EQ(duelProjections.size(), 1u);
  EXPECT_EQ(errors, std::vector<std::string>{std::string(kDowngradeText)});
  EXPECT_EQ(sentOfType("sync-events").size(), 1u);
  EXPECT_EQ(sentOfType("sync-events")[0].count("afterEventSeq"), 0u);
}

TEST_F(SessionFoldingDuel, AfterTheRoomReturnsToWaitingOnlyAFreshMatchIsAccepted) {
  enterDuel();
  // Going back to waiting retires m-4. Its next projection would pass the counter check at 32/89,
  // so the match id must be what shuts it out; m-2 from kV2 is new and is taken.
  deliver(roomJson("waiting", 2, 2, "lumenfall-duel"));
  EXPECT_TRUE(client->state().duelMatchTransitionAllowed);
  deliver(duelMessage(windowProjection(32, 89)));
  EXPECT_EQ(duelProjections.size(), 1u) << "the old match is closed";
  deliver(duelMessage(loadFixture(duel::testing::kV2)));
  ASSERT_EQ(duelProjections.size(), 2u);
  EXPECT_EQ(client->state().duelProjection->match.matchId, "m-2");
  EXPECT_EQ(client->state().retiredDuelMatchIds.count("m-4"), 1u);
}

TEST_F(SessionFoldingDuel, RoomContradictingTheRunningDuelStopsTheSession) {
  enterDuel();
  Json room = roomJson("playing", 2, 2, "lumenfall-duel");
  // Puts p3 in place of p2 in a room of newer version, so the update is not dropped as old and has
  // to be judged against the running duel. The contradiction ends the session.
  room["room"]["players"][1]["id"] = "p3";
  deliver(room);
  EXPECT_EQ(client->state().status, SessionStatus::Disconnected);
  EXPECT_FALSE(client->state().session.has_value());
}

TEST_F(SessionFoldingDuel, StaleVersionHoldsTheNextCommandBack) {
  enterDuel();
  ASSERT_TRUE(client->submitDuelCommand(kPassPriority));
  deliver(errorJson("stale-version", lastSent()["requestId"]));
  EXPECT_EQ(errors.back(), kStaleVersionText);
  // A refused command leaves a hold: with requireNewer set, the next command is refused while the
  // projection is still 31/88.
  ASSERT_TRUE(client->state().duelAcknowledgedClock.has_value());
  EXPECT_TRUE(client->state().duelAcknowledgedClock->requireNewer);
  EXPECT_FALSE(client->submitDuelCommand(kPassPriority));
}

TEST_F(SessionFolding, OwnerDeckConfirmationAheadOfItsRoomIsHeldUntilTheRoomArrives) {
  enterRoom(roomJson("waiting", 1, 1, "lumenfall-duel"));
  Json confirmation = Json::parse(R"({
    "type": "owner-deck-confirmation", "schema": "owner-deck-confirmation-v1", "roomId": "r1", "playerId": "p1",
    "rulesetId": "lumenfall-duel", "roomVersion": 2, "roomEventSeq": 2,
    "catalog": {"dataVersion": "2024.2", "digest": "digest-2"},
    "deck": {"mainDeck": [{"cardId": "c-1", "quantity": 3}]}})");
  // The confirmation names room 2/2 while the client holds 1/1, so it waits in
  // pendingOwnerDeckEcho and no handler is called.
  deliver(confirmation);
  EXPECT_TRUE(confirmations.empty());
  EXPECT_TRUE(client->state().pendingOwnerDeckEcho.has_value());
  // Matching version and sequence, with p1's deck marked as submitted, release the held
  // confirmation. The 3/3 room then calls the handler with null, recorded as false.
  deliver(roomJson("waiting", 2, 2, "lumenfall-duel", true));
  EXPECT_EQ(confirmations, std::vector<bool>{true});
  deliver(roomJson("waiting", 3, 3, "lumenfall-duel", true));
  EXPECT_EQ(confirmations, (std::vector<bool>{true, false})) << "a newer room drops it";
}

TEST_F(SessionFolding, RoomNotFoundWithAPendingChatReconnectsWithoutSession) {
  enterRoom(roomJson("playing"));
  deliver(demoProjectionJson(5, 3));
  ASSERT_TRUE(client->sendChat("hi"));
  ASSERT_TRUE(client->pass());
  // The error answers pass(), which was sent last, yet the waiting chat ends too, because the room
  // both were meant for is gone. No chat error is raised for it.
  deliver(errorJson("room-not-found", lastSent()["requestId"]));
  EXPECT_TRUE(chatErrors.empty());
  EXPECT_FALSE(client->state().pendingCommand.has_value());
  EXPECT_FALSE(client->state().pendingChat.has_value());
  EXPECT_FALSE(client->state().session.has_value());
  EXPECT_EQ(errors.back(), kRoomUnavailableText);
  EXPECT_EQ(client->state().status, SessionStatus::Reconnecting);
  // No timer is advanced first, so this reconnect does not wait out a back-off delay.
  socket().pushOpen();
  EXPECT_EQ(lastSent(), Json::parse(R"({"type":"hello","protocolVersion":"0.2.1"})"));
}

TEST_F(SessionFolding, InvalidDeckFailsThePendingSubmission) {
  enterRoom();
  const auto requestId = client->submitDeckTracked(Json::parse(R"({"mainDeck":[{"cardId":"c1","quantity":3}]})"));
  ASSERT_TRUE(requestId.has_value());
  deliver(errorJson("invalid-deck", *requestId));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].requestType, RoomRequestType::SubmitDeck);
  EXPECT_EQ(errors.back(), "卡组未通过服务端校验，请调整后再提交。");
}

TEST_F(SessionFolding, ChatErrorsEndThePendingMessage) {
  for (const auto& [code, text] : std::vector<std::pair<std::string, std::string_view>>{
           {"capacity-exceeded", kChatFullText}, {"command-rejected", kChatRefusedText}}) {
    // A new client is made per code, and the lists are cleared by hand because they belong to the
    // fixture and outlive make().
    make();
    chatErrors.clear();
    errors.clear();
    enterRoom();
    ASSERT_TRUE(client->sendChat("hi"));
    deliver(errorJson(code, lastSent()["requestId"]));
    EXPECT_EQ(chatErrors, std::vector<std::string>{std::string(text)}) << code;
    // With the chat's requestId attached, these codes go to the chat handler alone; without one,
    // capacity-exceeded and command-rejected appear as general errors in the table below.
    EXPECT_TRUE(errors.empty()) << code;
    EXPECT_FALSE(client->state().pendingChat.has_value());
  }
}

struct ErrorRow {
  const char* code;
  const char* text;
};

class SessionFoldingErrorCodes : public SessionTest, public ::testing::WithParamInterface<ErrorRow> {};

// Errors come without requestId, so no particular request is involved. Codes fall in three groups:
// session-replaced stops and forgets the session, invalid-token and room-not-found forget it and
// reconnect, the rest leave connection and session alone.
TEST_P(SessionFoldingErrorCodes, ReportsTheCodesTextAndActs) {
  const ErrorRow row = GetParam();
  enterRoom();
  deliver(errorJson(row.code));
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back(), row.text);
  const std::string code = row.code;
  if (code == "session-replaced") {
    EXPECT_EQ(client->state().status, SessionStatus::Disconnected);
    EXPECT_FALSE(client->state().session.has_value());
  } else if (code == "invalid-token" || code == "room-not-found") {
    EXPECT_EQ(client->state().status, SessionStatus::Reconnecting);
    EXPECT_FALSE(client->state().session.has_value());
  } else {
    EXPECT_EQ(client->state().status, SessionStatus::Connected);
    EXPECT_TRUE(client->state().session.has_value());
  }
}

// Rows pin the exact text, so a changed wording has to be changed here too. Codes may share a
// text, as prompt_not_found and prompt_expired do.
INSTANTIATE_TEST_SUITE_P(AllCodes, SessionFoldingErrorCodes,
                         ::testing::Values(ErrorRow{"invalid-token", "原房间已不可用，正在准备新的房间连接。"},
                                           ErrorRow{"room-not-found", "原房间已不可用，正在准备新的房间连接。"},
                                           ErrorRow{"session-replaced", "当前连接已被新的会话替换，已停止自动重连。"},
                                           ErrorRow{"stale-version", "牌桌状态已更新，请重试刚才的操作。"},
                                           ErrorRow{"idempotency-conflict", "该操作与已发送的操作冲突，请重试。"},
                                           ErrorRow{"handshake-required", "连接尚未就绪，请重试。"},
                                           ErrorRow{"protocol-error", "客户端与服务端通信不兼容，请检查版本。"},
                                           ErrorRow{"room-full", "房间人数已满，无法加入。"},
                                           ErrorRow{"invalid-deck", "卡组未通过服务端校验，请调整后再提交。"},
                                           ErrorRow{"already-in-room", "当前连接已经进入房间。"},
                                           ErrorRow{"invalid_command", "当前操作不符合规则，请重试。"},
                                           ErrorRow{"not_your_turn", "尚未轮到你的回合。"},
                                           ErrorRow{"prompt_required", "请先响应当前选择。"},
                                           ErrorRow{"prompt_not_found", "该选择已失效，请等待牌桌更新。"},
                                           ErrorRow{"prompt_expired", "该选择已失效，请等待牌桌更新。"},
                                           ErrorRow{"invalid_prompt_answer", "当前选择无效，请重新选择。"},
                                           ErrorRow{"card_not_found", "该卡牌已不在手牌中。"},
                                           ErrorRow{"not_enough_mana", "资源不足，无法执行该操作。"},
                                           ErrorRow{"game_ended", "对局已经结束。"},
                                           ErrorRow{"command-rejected", "服务端未接受该操作，请重试。"},
                                           ErrorRow{"capacity-exceeded", "服务端当前繁忙，请稍后重试。"},
                                           ErrorRow{"judge_required", "操作失败，请稍后重试。"}),
                         [](const ::testing::TestParamInfo<ErrorRow>& info) {
                           // GoogleTest accepts letters, digits and underscores in parameter
                           // names, so room-full becomes room_full. Names must also be unique: two
                           // codes that differ only in - and _ would clash.
                           std::string name = info.param.code;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(SessionFoldingTexts, PaymentWaitTextOnlyForThePaymentCase) {
  // The flag picks the text for one and the same code: true gives the payment text, false the one
  // in the table.
  EXPECT_EQ(errorReportText("command-rejected", true), kPaymentWaitText);
  EXPECT_EQ(errorReportText("command-rejected", false), "服务端未接受该操作，请重试。");
}

}  // namespace
}  // namespace lumenfall::room::testing
