/*
 * Decides from one snapshot of inputs whether the player may choose a deck, submit it or toggle
 * ready, and how the current deck stands with the room. Each control has a helper that runs its
 * checks in order and returns the first reason that blocks, or none. computeRoomGate derives each
 * permission from the absence of a reason, so the two cannot disagree. The order of checks
 * therefore decides which text the player sees.
 */
#include "client/room/room_gate.h"

namespace lumenfall::room {
namespace {

constexpr std::string_view kAwaitingServer = "正在等待服务器确认，请稍候。";
constexpr std::string_view kAwaitingUnready = "正在等待房间确认取消准备，请稍候。";

std::optional<std::string_view> selectBlocked(const GateInputs& in) {
  if (in.roomStatus == "playing") return "对局进行中，无法切换卡组。";
  if (in.roomStatus == "ended") return "对局已结束，无法切换卡组。";
  if (in.requestPending) return kAwaitingServer;
  if (in.switching) return kAwaitingUnready;
  // Connection trouble blocks the choice only inside a room; with no room status, decks can be
  // chosen offline.
  if (in.roomStatus && (in.reconnecting || !in.connected)) return "连接中断，正在恢复，暂时无法切换卡组。";
  return std::nullopt;
}

std::optional<std::string_view> submitBlocked(const GateInputs& in) {
  if (!in.roomStatus) return "连接服务器并进入房间后即可提交卡组。";
  if (*in.roomStatus != "waiting") return "对局已开始，无法再提交卡组。";
  if (in.requestPending) return kAwaitingServer;
  if (in.currentDeckEmpty) return "当前卡组为空，请先添加卡牌。";
  return std::nullopt;
}

std::optional<std::string_view> readyBlocked(const GateInputs& in, bool matching) {
  if (!in.roomStatus) return "连接服务器并进入房间等待区后即可准备。";
  if (*in.roomStatus != "waiting") return "对局已开始，无法调整准备状态。";
  if (in.requestPending) return kAwaitingServer;
  if (in.switching) return kAwaitingUnready;
  // Un-readying is never blocked by the deck.
  if (in.selfReady) return std::nullopt;
  // An absent pending fingerprint never equals the current one. If the deck is edited after
  // sending, the two differ and the checks below decide: confirmed "A" with current "B" ends in
  // the request to resubmit.
  if (in.pendingFingerprint == in.currentFingerprint) return "正在提交当前卡组，请稍候。";
  if (!in.confirmedFingerprint) return "请先提交当前卡组。";
  if (matching) return std::nullopt;
  return "卡组已变更，请重新提交。";
}

DeckState deckState(const GateInputs& in, bool waiting, bool matching) {
  if (in.pendingFingerprint == in.currentFingerprint) return {DeckStateKind::Pending, "正在提交卡组…"};
  if (waiting && in.selfDeckSubmitted && matching) return {DeckStateKind::Submitted, "卡组已提交"};
  if (waiting && in.selfDeckSubmitted) return {DeckStateKind::Stale, "卡组已变更，请重新提交"};
  // Once the room has left waiting, a submitted deck stays Submitted even if the local deck has
  // changed, because it can no longer be resubmitted.
  if (!waiting && in.selfDeckSubmitted) return {DeckStateKind::Submitted, "卡组已提交"};
  return {DeckStateKind::Draft, "草稿 · 尚未提交"};
}

}  // namespace

std::string_view deckStateKindName(DeckStateKind kind) {
  switch (kind) {
    case DeckStateKind::Pending:
      return "pending";
    case DeckStateKind::Submitted:
      return "submitted";
    case DeckStateKind::Stale:
      return "stale";
    // Leaves the switch for the final return, which also covers a value outside the enumerators.
    case DeckStateKind::Draft:
      break;
  }
  return "draft";
}

RoomGate computeRoomGate(const GateInputs& in) {
  const bool waiting = in.roomStatus == "waiting";
  const bool matching = in.confirmedFingerprint && *in.confirmedFingerprint == in.currentFingerprint;
  RoomGate gate;
  gate.selectBlockedReason = selectBlocked(in);
  gate.canSelectDeck = !gate.selectBlockedReason;
  gate.submitBlockedReason = submitBlocked(in);
  gate.canSubmitDeck = !gate.submitBlockedReason;
  gate.readyBlockedReason = readyBlocked(in, matching);
  gate.canToggleReady = !gate.readyBlockedReason;
  gate.readyLabel = in.selfReady ? "取消准备" : "准备开局";
  gate.needsResubmit = waiting && in.selfDeckSubmitted && !matching;
  gate.deckState = deckState(in, waiting, matching);
  return gate;
}

}  // namespace lumenfall::room
