/*
 * Turns a duel projection into one hint about the current moment, then renders that hint as a
 * section. timingHintFor returns at the first state that matches, so the order of its tests
 * decides which text wins when several states hold together. The enabled offers in the projection
 * settle whether the viewer is invited to respond, and they also supply the card uids.
 */
#include "client/duel/timing_hint.h"

#include <unordered_set>

#include "client/duel/table_labels.h"

namespace lumenfall::duel {

using namespace ui;

namespace {

constexpr std::string_view kNotYetDetail = "对局尚未进入可操作阶段。";
constexpr std::string_view kRulesPendingLabel = "等待规则处理";
constexpr std::string_view kRulesPendingDetail = "当前规则仍有待处理项，请等待牌桌更新。";

// The set holds views into the projection's own strings, which stay put while the loop runs, so
// only the output copies them. insert comes last in the condition, so a disabled offer does not
// mark its card as seen: offers of A disabled, B, A, B give B, A.
std::vector<std::string> playableUids(const DuelProjection& projection) {
  std::vector<std::string> out;
  std::unordered_set<std::string_view> seen;
  for (const OfferedAction& action : projection.actions) {
    if (action.kind == ActionKind::PlayCard && action.enabled && seen.insert(action.cardUID).second) {
      out.push_back(action.cardUID);
    }
  }
  return out;
}

bool offersEnabled(const DuelProjection& projection, ActionKind kind) {
  for (const OfferedAction& action : projection.actions) {
    if (action.kind == kind && action.enabled) return true;
  }
  return false;
}

TimingHint hint(std::string_view label, std::string_view detail, bool response = false,
                std::vector<std::string> playable = {}) {
  return {std::string(label), std::string(detail), response, std::move(playable)};
}

}  // namespace

TimingHint timingHintFor(const DuelProjection& projection) {
  const auto& playing = projection.match.playing;
  // playing is tested here before it is dereferenced below, so a match marked Playing but without
  // that record still gets the preparation hint.
  if (projection.match.stage != MatchStage::Playing || !playing) {
    return hint("准备阶段", kNotYetDetail);
  }
  const Frame& frame = playing->frame;
  if (frame.phase == Phase::Ended) return hint("对局结束", "对局已结束。");
  if (frame.pendingPayment) return hint("正在支付施放费用", "请先完成当前费用支付，后续操作以牌桌更新为准。");
  const FrameExtension* extension = frame.extension ? &*frame.extension : nullptr;
  if (extension && extension->pendingChoice) {
    if (extension->pendingChoice->kind == PendingChoiceKind::CombatAllocation) {
      return hint("战斗伤害分配", "请完成战斗伤害分配以继续结算。");
    }
    return hint("等待玩家选择", "请完成当前选择以继续结算。");
  }
  const std::optional<std::string>& viewer = projection.viewerPlayerId;
  if (extension && extension->chain.active) {
    // An unfinished play is reported before priority is looked at, so no response is invited while
    // pendingCount is above zero.
    if (extension->chain.pendingCount > 0) {
      return hint("正在完成出牌", "当前出牌尚未完成，可用操作以动作面板/牌桌更新为准。");
    }
    // The test of viewer is needed because two empty optionals compare equal: with no viewer and
    // no priority holder, the comparison alone would be true.
    const bool viewerHolds = viewer && frame.priorityPlayerId == viewer;
    if (viewerHolds &&
        (offersEnabled(projection, ActionKind::PassPriority) || offersEnabled(projection, ActionKind::PlayCard))) {
      return hint("可连锁时点", "你可以追加连锁，或让过优先权。", true, playableUids(projection));
    }
    // A viewer who holds priority but has no enabled pass or card play lands here too, as does a
    // chain in which nobody holds priority.
    if (!frame.priorityPlayerId || viewerHolds) return hint("结算中", "连锁正在结算，请稍候。");
    return hint("等待对手响应", "对手持有优先权，等待其响应。");
  }
  if (extension && extension->execution == ExecutionStatus::Pending)
    return hint(kRulesPendingLabel, kRulesPendingDetail);
  const auto& fields = playing->board.battlefields;
  const bool combatActive = fields[0].combat == ContestState::Active || fields[1].combat == ContestState::Active;
  const bool showdownActive = fields[0].showdown == ContestState::Active || fields[1].showdown == ContestState::Active;
  if ((combatActive || showdownActive) && viewer && offersEnabled(projection, ActionKind::PassFocus)) {
    return hint("对决焦点", "你可以让过焦点，推进当前对决。", true);
  }
  // Combat is tested before showdown, so with combat on one battlefield and a showdown on the
  // other, the combat text is shown.
  if (combatActive) return hint("战斗进行中", "当前战斗仍在进行，请等待对手操作。");
  if (showdownActive) return hint("对决进行中", "对手正在处理当前对决，等待其完成。");
  if (!frame.stateOpen) return hint(kRulesPendingLabel, kRulesPendingDetail);
  if (frame.phase == Phase::Main) {
    return hint("主阶段", "主阶段，可用操作以当前动作面板为准。", false, playableUids(projection));
  }
  return hint(phaseLabel(frame.phase), kNotYetDetail);
}

Node timingHintView(const TimingHint& hint) {
  std::vector<Node> children{el("strong", {cls("timing-hint-label")}, {text(hint.label)}),
                             el("p", {cls("timing-hint-detail")}, {text(hint.detail)})};
  // Without playable cards the list element is left out rather than rendered empty.
  if (!hint.playable.empty()) {
    std::vector<Node> items;
    for (const std::string& uid : hint.playable) {
      items.push_back(el("li", {key(uid), attr("data-playable-uid", uid)}, {text("可出牌")}));
    }
    children.push_back(el("ul", {cls("timing-hint-playable")}, std::move(items)));
  }
  return el("section",
            {cls("timing-hint"), ariaLabel("时点提示"), attr("data-response", hint.response ? "true" : "false")},
            std::move(children));
}

}  // namespace lumenfall::duel
