// Deck submission, ready and deck switching tracked against the room's receipts and versions.
#include <gtest/gtest.h>

#include "client/app/room_protocol/room_operations.h"

namespace lumenfall::app {
namespace {

using cards::DeckZone;

// Drives RoomOperations through a small harness that keeps the room view, the receipt, the failure
// and the connection flag as plain fields. A test changes those fields, hands them over as
// RoomFacts, and reads the outcome from the gate, the applied decks and the notices. Sending a
// request only starts an operation; its result is worked out by evaluate(), so the fields must be
// set before that call. The harness's receipts take their id from a running request count, which
// ties receive() to the latest request sent.
cards::Deck deckOf(std::string card, std::int64_t quantity) {
  cards::Deck deck;
  deck.zone(DeckZone::MainDeck)[std::move(card)] = quantity;
  return deck;
}

// Holds both what RoomOperations reads and what it causes. The callbacks capture this, so a Room
// must stay where it was built. The operations member is declared last and so is destroyed first,
// while the fields its callbacks write to still exist.
struct Room {
  explicit Room(std::string ruleset = "synthetic-demo") {
    view.roomId = "room-1";
    view.status = "waiting";
    view.rulesetId = std::move(ruleset);
    view.roomVersion = 7;
    // p1 must stay first: self() takes index 0 and facts() names p1 as the local player.
    view.players = {{"p1", "星火", true, false, false}, {"p2", "潮汐", true, false, false}};
    // Both senders draw ids from the same counter, so the first request of either kind is req-1
    // and the next is req-2.
    operations = std::make_unique<RoomOperations>(RoomOperationsServices{
        [this](const cards::Deck&) { return std::optional<std::string>("req-" + std::to_string(++requests)); },
        [this](bool ready) {
          readyRequests.push_back(ready);
          return std::optional<std::string>("req-" + std::to_string(++requests));
        },
        [this](const std::string& id) {
          applied.push_back(id);
          // False means the library no longer holds the deck. The id has been recorded by then, so
          // applied lists attempts, not just successes.
          return id != "gone";
        },
        [this](const std::string& id, const cards::Deck& deck, const std::string&) {
          applied.push_back(id);
          // Replacing current makes the next gate() judge the newly applied deck.
          current = deck;
        },
        [] {}, [this](std::string text) { notices.push_back(std::move(text)); }});
  }

  RoomFacts facts() {
    RoomFacts f;
    f.connected = connected;
    f.roomId = "room-1";
    f.playerId = "p1";
    f.serverUrl = "ws://127.0.0.1:8787/ws";
    f.roomView = &view;
    // The pointers aim into this Room, and null means nothing has arrived. Facts are built anew
    // for each call and must not outlive the fields behind them.
    f.lastReceipt = receipt ? &*receipt : nullptr;
    f.lastFailure = failure ? &*failure : nullptr;
    f.errorRevision = errorRevision;
    f.ownerDeckConfirmation = confirmation ? &*confirmation : nullptr;
    return f;
  }
  // Computed from the fields as they are now, so a changed deck or version shows in the gate
  // without evaluate().
  room::RoomGate gate() { return operations->gate(facts(), current); }
  void evaluate() { operations->evaluate(facts()); }
  // Answers the latest request: after one request the receipt carries req-1. It evaluates at once,
  // so a view changed afterwards needs its own evaluate().
  void receive(room::RoomRequestType type, std::int64_t version, std::optional<bool> ready = std::nullopt,
               std::string roomId = "room-1") {
    receipt = room::RoomRequestReceipt{"req-" + std::to_string(requests), type, roomId, "p1", 1, ready, version};
    evaluate();
  }
  room::RoomPlayer& self() { return view.players[0]; }

  room::RoomRecord view;
  bool connected = true;
  std::optional<room::RoomRequestReceipt> receipt;
  std::optional<room::RoomRequestFailure> failure;
  std::uint64_t errorRevision = 0;
  std::optional<room::AcceptedDeckConfirmation> confirmation;
  cards::Deck current = deckOf("LF-001", 3);
  int requests = 0;
  std::vector<bool> readyRequests;
  std::vector<std::string> applied;
  std::vector<std::string> notices;
  std::unique_ptr<RoomOperations> operations;
};

// A receipt for version 8 says where the submission will appear, and a view still at 7 cannot show
// it yet. The pending fingerprint therefore outlives the receipt and is dropped only when the view
// reaches 8.
TEST(RoomOperations, ASubmissionIsConfirmedOnlyWhenTheRoomReachesTheReceiptVersion) {
  Room room;
  EXPECT_EQ(room.gate().readyBlockedReason, "请先提交当前卡组。");
  room.operations->submitCurrentDeck(room.facts(), room.current);
  EXPECT_EQ(room.gate().deckState.label, "正在提交卡组…");
  EXPECT_EQ(room.gate().readyBlockedReason, "正在提交当前卡组，请稍候。");

  room.receive(room::RoomRequestType::SubmitDeck, 8);
  EXPECT_TRUE(room.operations->pendingFingerprint());  // the view still shows version 7

  room.view.roomVersion = 8;
  room.self().deckSubmitted = true;
  room.evaluate();
  EXPECT_FALSE(room.operations->pendingFingerprint());
  EXPECT_EQ(room.gate().deckState.label, "卡组已提交");
  EXPECT_TRUE(room.gate().canToggleReady);

  // One card changed afterwards: stale, and ready asks for a resubmission.
  room.current = deckOf("LF-001", 2);
  EXPECT_EQ(room.gate().deckState.label, "卡组已变更，请重新提交");
  EXPECT_EQ(room.gate().readyBlockedReason, "卡组已变更，请重新提交。");
  // Neither the confirmation nor the later edit raises a notice; the gate's texts carry both.
  EXPECT_TRUE(room.notices.empty());
}

TEST(RoomOperations, AReceiptOfAnotherRoomOrWithoutVersionAbandonsTheSubmission) {
  Room room;
  room.operations->submitCurrentDeck(room.facts(), room.current);
  // The version would do, but the receipt names room-2 while the facts say room-1, so the
  // submission is dropped instead of waiting for version 8.
  room.receive(room::RoomRequestType::SubmitDeck, 8, std::nullopt, "room-2");
  EXPECT_EQ(room.notices, std::vector<std::string>{"房间已变化，本次提交未确认，请重试。"});
  EXPECT_FALSE(room.operations->pendingFingerprint());

  room.operations->submitCurrentDeck(room.facts(), room.current);
  // Written out because receive() always passes a version. The list ends before the ready and
  // version fields, leaving the receipt with no version to wait for; req-2 matches the second
  // submission.
  room.receipt = room::RoomRequestReceipt{"req-2", room::RoomRequestType::SubmitDeck, "room-1", "p1", 1};
  room.evaluate();
  EXPECT_EQ(room.notices.back(), "服务器回执缺少房间版本，本次提交未确认，请重试。");
}

TEST(RoomOperations, InADuelRoomOnlyTheOwnerDeckConfirmationUnblocksReady) {
  Room room("lumenfall-duel");
  room.operations->submitCurrentDeck(room.facts(), room.current);
  room.view.roomVersion = 8;
  room.view.roomEventSeq = 3;
  room.self().deckSubmitted = true;
  // The view is already at version 8 here, the reverse of the first test, so the evaluate() inside
  // receive() settles the submission at once. Ready stays blocked even though deckSubmitted is
  // true.
  room.receive(room::RoomRequestType::SubmitDeck, 8);
  EXPECT_EQ(room.gate().readyBlockedReason, "请先提交当前卡组。");

  duel::OwnerDeckConfirmation confirmation;
  confirmation.roomId = "room-1";
  confirmation.playerId = "p1";
  confirmation.rulesetId = "lumenfall-duel";
  confirmation.roomVersion = 8;
  confirmation.roomEventSeq = 3;
  confirmation.deck = std::vector<duel::ConfirmedZone>{{duel::DeckZone::MainDeck, {{"LF-001", 3}}}};
  // Room, player, ruleset, version, event sequence and address all repeat what facts() reports,
  // and the deck equals current: three copies of LF-001.
  room.confirmation = room::AcceptedDeckConfirmation{confirmation, "ws://127.0.0.1:8787/ws", 1};
  EXPECT_TRUE(room.gate().canToggleReady);
  EXPECT_EQ(room.gate().deckState.label, "卡组已提交");

  // A confirmation of an older room version, or of another deck, confirms nothing.
  room.view.roomVersion = 9;
  EXPECT_EQ(room.gate().readyBlockedReason, "请先提交当前卡组。");
  // Back to the matching version, so that the changed deck is the only difference left.
  room.view.roomVersion = 8;
  room.current = deckOf("LF-001", 2);
  EXPECT_EQ(room.gate().readyBlockedReason, "请先提交当前卡组。");
  // The two texts part here: the label reports a changed deck while the ready reason asks for a
  // first submission.
  EXPECT_EQ(room.gate().deckState.label, "卡组已变更，请重新提交");
}

TEST(RoomOperations, AReadyPlayerSwitchesDeckOnlyAfterTheRoomShowsThemUnready) {
  Room room;
  room.self().ready = true;
  room.self().deckSubmitted = true;
  const LibraryDeckRef other{"deck-2", "潮汐控制", deckOf("LF-002", 2)};
  // The player is ready, so this sends a request to become unready and remembers the deck. The
  // deck is applied when the receipt's version has been reached and the player's own entry shows
  // unready.
  room.operations->selectDeck(room.facts(), room.current, other.id, other);
  EXPECT_EQ(room.readyRequests, std::vector<bool>{false});
  EXPECT_EQ(room.notices.back(), "已请求取消准备，收到房间确认后切换卡组。");
  EXPECT_EQ(room.gate().selectBlockedReason, "正在等待房间确认取消准备，请稍候。");

  room.receive(room::RoomRequestType::SetReady, 8, false);
  EXPECT_TRUE(room.applied.empty());  // the view is still at version 7
  room.view.roomVersion = 8;
  room.evaluate();
  EXPECT_TRUE(room.applied.empty());  // and still shows the player ready
  room.self().ready = false;
  room.evaluate();
  EXPECT_EQ(room.applied, std::vector<std::string>{"deck-2"});
  EXPECT_EQ(room.current, other.deck);
  EXPECT_EQ(room.notices.back(), "房间已确认取消准备，卡组已切换。");
  EXPECT_FALSE(room.operations->switching());
}

TEST(RoomOperations, ADisconnectAbandonsTheSwitchAndClearsPendingRequests) {
  Room room;
  room.self().ready = true;
  const LibraryDeckRef other{"deck-2", "潮汐控制", deckOf("LF-002", 2)};
  room.operations->selectDeck(room.facts(), room.current, other.id, other);
  room.connected = false;
  room.evaluate();
  EXPECT_EQ(room.notices.back(), "连接已断开，切换卡组未完成，请重试。");
  EXPECT_TRUE(room.applied.empty());
  EXPECT_FALSE(room.operations->switching());

  // Without being ready the deck applies at once; a deck no longer in the library says so.
  room.connected = true;
  // Not ready, so there is nothing to wait for and the library callback runs within this call.
  room.self().ready = false;
  room.operations->selectDeck(room.facts(), room.current, std::string("gone"), std::nullopt);
  EXPECT_EQ(room.notices.back(), "该卡组已不存在，请重新选择。");
  room.view.status = "playing";
  room.operations->selectDeck(room.facts(), room.current, std::string("deck-2"), other);
  // Once the room is playing, selecting a deck applies nothing: the only entry comes from the call
  // before.
  EXPECT_EQ(room.applied, std::vector<std::string>{"gone"});
}

}  // namespace
}  // namespace lumenfall::app
