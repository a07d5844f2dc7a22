// The room gate: each control's reason in the order the lobby must report them, and the deck state.
#include <gtest/gtest.h>

#include "client/room/room_gate.h"

namespace lumenfall::room {
namespace {

// Baseline for the tables below: connected, in a waiting room, with a non-empty deck fp-a that has
// not been submitted. A row states only what differs from this, so changing a field here changes
// the meaning of the rows built on it.
GateInputs waitingRoom() {
  GateInputs in;
  in.connected = true;
  in.roomStatus = "waiting";
  in.currentFingerprint = "fp-a";
  in.currentDeckEmpty = false;
  return in;
}

// Turns an absent reason into "", which lets a table row write "not blocked" as an empty string.
std::string reason(const std::optional<std::string_view>& text) {
  return text ? std::string(*text) : "";
}

TEST(RoomGate, ReasonsFollowTheirOrder) {
  struct Case {
    const char* name;
    GateInputs in;
    const char* select;
    const char* submit;
    const char* ready;
  };
  // Applies one change to a fresh copy of the waiting room and returns it by value, so no row can
  // leak state into the next.
  auto with = [](auto change) {
    GateInputs in = waitingRoom();
    change(in);
    return in;
  };
  const Case cases[] = {
      {"no room", GateInputs{}, "", "连接服务器并进入房间后即可提交卡组。", "连接服务器并进入房间等待区后即可准备。"},
      {"fresh deck in a waiting room", waitingRoom(), "", "", "请先提交当前卡组。"},
      {"empty deck", with([](GateInputs& in) { in.currentDeckEmpty = true; }), "", "当前卡组为空，请先添加卡牌。",
       "请先提交当前卡组。"},
      {"playing", with([](GateInputs& in) { in.roomStatus = "playing"; }), "对局进行中，无法切换卡组。",
       "对局已开始，无法再提交卡组。", "对局已开始，无法调整准备状态。"},
      {"ended", with([](GateInputs& in) { in.roomStatus = "ended"; }), "对局已结束，无法切换卡组。",
       "对局已开始，无法再提交卡组。", "对局已开始，无法调整准备状态。"},
      {"request pending beats switching", with([](GateInputs& in) {
         // Both flags are set to prove precedence: the pending text wins for all three controls.
         // The next row sets switching alone, and there submitting stays open.
         in.requestPending = true;
         in.switching = true;
       }),
       "正在等待服务器确认，请稍候。", "正在等待服务器确认，请稍候。", "正在等待服务器确认，请稍候。"},
      {"switching", with([](GateInputs& in) { in.switching = true; }), "正在等待房间确认取消准备，请稍候。", "",
       "正在等待房间确认取消准备，请稍候。"},
      {"reconnecting in a room", with([](GateInputs& in) {
         // The room status is still "waiting" while the connection is down. Only deck selection
         // names the outage; submitting stays open and ready still asks for a submitted deck.
         in.connected = false;
         in.reconnecting = true;
       }),
       "连接中断，正在恢复，暂时无法切换卡组。", "", "请先提交当前卡组。"},
      {"submitting this deck", with([](GateInputs& in) { in.pendingFingerprint = "fp-a"; }), "", "",
       "正在提交当前卡组，请稍候。"},
      {"submitted and matching", with([](GateInputs& in) {
         in.selfDeckSubmitted = true;
         in.confirmedFingerprint = "fp-a";
       }),
       "", "", ""},
      {"changed after submitting", with([](GateInputs& in) {
         in.selfDeckSubmitted = true;
         in.confirmedFingerprint = "fp-old";
       }),
       "", "", "卡组已变更，请重新提交。"},
      {"ready player may always un-ready", with([](GateInputs& in) {
         // The fingerprints differ exactly as in the row above, which blocked readying, but a
         // player who is already ready must be able to withdraw.
         in.selfReady = true;
         in.selfDeckSubmitted = true;
         in.confirmedFingerprint = "fp-old";
       }),
       "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RoomGate gate = computeRoomGate(c.in);
    EXPECT_EQ(reason(gate.selectBlockedReason), c.select);
    // Each flag is checked against the expected reason, so a control is enabled exactly when its
    // row has no text.
    EXPECT_EQ(gate.canSelectDeck, std::string(c.select).empty());
    EXPECT_EQ(reason(gate.submitBlockedReason), c.submit);
    EXPECT_EQ(gate.canSubmitDeck, std::string(c.submit).empty());
    EXPECT_EQ(reason(gate.readyBlockedReason), c.ready);
    EXPECT_EQ(gate.canToggleReady, std::string(c.ready).empty());
  }
}

TEST(RoomGate, DeckStateLabelAndResubmitFlag) {
  struct Case {
    const char* name;
    GateInputs in;
    DeckStateKind kind;
    const char* label;
    bool needsResubmit;
  };
  // Pending and submitted are both set and no fingerprint is confirmed. Pending decides the kind,
  // yet needsResubmit is expected true, so that flag is not tied to the Stale kind alone.
  GateInputs pending = waitingRoom();
  pending.pendingFingerprint = "fp-a";
  pending.selfDeckSubmitted = true;
  GateInputs submitted = waitingRoom();
  submitted.selfDeckSubmitted = true;
  submitted.confirmedFingerprint = "fp-a";
  // The states are chained copies: stale moves only the current deck to fp-b while fp-a stays
  // confirmed, and playing keeps that mismatch. Once the status is "playing", the mismatch must no
  // longer show as stale or ask for a resubmit.
  GateInputs stale = submitted;
  stale.currentFingerprint = "fp-b";
  GateInputs playing = stale;
  playing.roomStatus = "playing";
  const Case cases[] = {
      {"pending", pending, DeckStateKind::Pending, "正在提交卡组…", true},
      {"submitted", submitted, DeckStateKind::Submitted, "卡组已提交", false},
      {"stale", stale, DeckStateKind::Stale, "卡组已变更，请重新提交", true},
      {"playing keeps submitted", playing, DeckStateKind::Submitted, "卡组已提交", false},
      {"draft", waitingRoom(), DeckStateKind::Draft, "草稿 · 尚未提交", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RoomGate gate = computeRoomGate(c.in);
    EXPECT_EQ(gate.deckState.kind, c.kind);
    EXPECT_EQ(gate.deckState.label, c.label);
    EXPECT_EQ(gate.needsResubmit, c.needsResubmit);
  }
  EXPECT_EQ(computeRoomGate(waitingRoom()).readyLabel, "准备开局");
  // The ready label does not react to a stale deck; of the three inputs tried here, only the one
  // with selfReady set changes it.
  EXPECT_EQ(computeRoomGate(stale).readyLabel, "准备开局");
  GateInputs ready = submitted;
  ready.selfReady = true;
  EXPECT_EQ(computeRoomGate(ready).readyLabel, "取消准备");
}

}  // namespace
}  // namespace lumenfall::room
