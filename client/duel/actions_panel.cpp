/*
 * Builds the panel's node tree from the projection and the caller-held ActionsPanelState, and
 * turns a confirmed action into a command packet. actionsPanel first syncs the selection to the
 * current key, then makes one gate, one PanelContext and one shared PacketSender for the whole
 * render, and picks an item layout for each listed action. Editing handlers write to the state and
 * call changed, while sending handlers carry copies of the action and selection as rendered. An
 * edit therefore reaches the confirm button only once the caller renders again, and the state must
 * outlive the returned nodes.
 */
#include "client/duel/actions_panel.h"

#include <algorithm>
#include <cmath>

#include "client/duel/actions_panel_parts.h"
#include "client/duel/timing_hint.h"

namespace lumenfall::duel {

using namespace ui;
using panel::PanelContext;

namespace {

std::string_view connectionChipText(ConnectionStatus status) {
  switch (status) {
    case ConnectionStatus::Connected:
      return "已连接";
    case ConnectionStatus::Connecting:
      return "连接中";
    case ConnectionStatus::Reconnecting:
      return "重连中";
    default:
      return "已断开";
  }
}

// Gives "none", "summary" for a choice without details, or the choice id and kind joined by a
// colon. A choice that gains its details thus changes the selection key and empties the selection.
std::string pendingChoiceKey(const DuelProjection& projection) {
  const PendingChoice* choice = pendingChoiceOf(projection);
  if (!choice) return "none";
  if (!choice->isDetailed()) return "summary";
  return choice->choiceId + ":" + std::string(nameOf(choice->kind, kPendingChoiceKindNames));
}

// Payment actions are left out even if actionIds names them; the payment summary shows them
// instead. An absent actionIds admits every other action, whereas an empty list admits none.
bool listed(const ActionsPanelInputs& in, const OfferedAction& action) {
  if (isPaymentAction(action)) return false;
  if (!in.actionIds) return true;
  return std::find(in.actionIds->begin(), in.actionIds->end(), action.id) != in.actionIds->end();
}

enum class CardMode { Immediate, Params, ChoiceOptions };

CardMode cardModeOf(const PanelContext& context, const OfferedAction& action) {
  switch (action.kind) {
    case ActionKind::StandardMove:
    case ActionKind::AssignCombatDamage:
      return CardMode::Params;
    case ActionKind::AnswerPendingChoice: {
      const PendingChoice* choice = context.choice;
      // One-click options need a matching choice with a single prompt that takes exactly one
      // selection, since one press then completes the answer. A range of 0-1 or 1-2 falls through
      // to the editor with its confirm button.
      if (choice && choice->isPromptChoice() && choice->choiceId == action.choiceId && choice->prompts.size() == 1) {
        const ChoicePrompt& prompt = choice->prompts[0];
        if (prompt.minSelections == 1 && prompt.maxSelections == 1 && !prompt.options.empty()) {
          return CardMode::ChoiceOptions;
        }
      }
      return CardMode::Params;
    }
    default:
      return CardMode::Immediate;
  }
}

Node notice(std::string message) {
  return el("p", {role("status"), cls("notice")}, {text(std::move(message))});
}

// The toggle of one action with its editor and confirm row when selected (panel mode, and params
// actions in card mode).
Node paramsItem(const PanelContext& context, const OfferedAction& action, const ActionSelection& selection,
                bool selected, ActionsPanelState& state, const std::function<void()>& changed) {
  // This value decides whether the toggle is disabled; the reason below is only the wording shown,
  // which may differ.
  const std::optional<std::string> blocked = panel::blockingReason(context, action);
  const std::optional<std::string> reason = panel::shownReason(context, action);
  const std::string label = panel::displayLabel(context, action);
  // The handler refers to the live state but copies the action id, so it does not depend on the
  // projection after the render. Pressing the selected action again clears only actionId; units,
  // options and amounts already entered stay in the state.
  std::vector<Node> row{el("button",
                           {attr("type", "button"), cls(selected ? "toggle pressed" : "toggle"),
                            attr("aria-pressed", selected ? "true" : "false"), disabled(blocked.has_value()),
                            title(reason.value_or(label)), onClick([&state, changed, id = action.id](const Event&) {
                              if (state.selection.actionId == id) {
                                state.selection.actionId.reset();
                              } else {
                                state.selection.actionId = id;
                              }
                              changed();
                            })},
                           {text(label)})};
  if (reason) row.push_back(el("span", {cls("action-reason")}, {text(*reason)}));
  std::vector<Node> children{el("div", {cls("action-row")}, std::move(row))};
  if (selected) {
    auto change = [&state, changed](const panel::SelectionChange& edit) {
      edit(state.selection);
      changed();
    };
    if (auto editor = panel::parameterEditor(context, action, selection, change)) {
      children.push_back(std::move(*editor));
    }
    const std::optional<std::string> problem = selectionProblem(action, selection, context.choice, context.gate);
    // Action and selection are captured by value, so a press sends what selectionProblem checked
    // in this render, even if the state has been edited since.
    std::vector<Node> confirm{
        el("button",
           {attr("type", "button"), cls("primary"), ariaLabel("确认" + action.label), disabled(problem.has_value()),
            when(problem.has_value(), title(problem.value_or(""))),
            onClick([sender = context.sender, action, selection](const Event&) { sender->send(action, selection); })},
           {text("确认")})};
    if (problem) confirm.push_back(el("span", {cls("action-reason")}, {text(*problem)}));
    children.push_back(el("div", {cls("confirm-row")}, std::move(confirm)));
  }
  return el("li", {key(action.id), cls("action-item")}, std::move(children));
}

Node immediateItem(const PanelContext& context, const OfferedAction& action, const ActionSelection& selection) {
  const std::optional<std::string> blocked = panel::blockingReason(context, action);
  const std::optional<std::string> reason = panel::shownReason(context, action);
  // The action is selected in a copy, so the check and the packet see it as chosen while the
  // shared state stays untouched.
  ActionSelection chosen = selection;
  chosen.actionId = action.id;
  const std::optional<std::string> problem = selectionProblem(action, chosen, context.choice, context.gate);
  const std::string label = panel::displayLabel(context, action);
  return el("li", {key(action.id), cls("action-item")},
            {el("button",
                {attr("type", "button"), disabled(blocked.has_value() || problem.has_value()),
                 title(reason ? *reason : problem.value_or(label)),
                 onClick([sender = context.sender, action, chosen](const Event&) { sender->send(action, chosen); })},
                {text(label)})});
}

Node choiceOptionsItem(const PanelContext& context, const OfferedAction& action, const ActionSelection& selection) {
  const std::optional<std::string> blocked = panel::blockingReason(context, action);
  const std::optional<std::string> reason = panel::shownReason(context, action);
  // Read without a null check: cardModeOf picks this layout only when the choice exists and has
  // exactly one prompt.
  const ChoicePrompt& prompt = context.choice->prompts[0];
  std::vector<Node> buttons;
  for (const ChoiceOption& option : prompt.options) {
    ActionSelection chosen = selection;
    chosen.actionId = action.id;
    // Replaces the prompt's list instead of adding to it, so an option picked earlier is not sent
    // along.
    chosen.choiceOptionIds[prompt.promptId] = {option.id};
    const std::optional<std::string> problem = selectionProblem(action, chosen, context.choice, context.gate);
    buttons.push_back(el(
        "button",
        {attr("type", "button"), key(option.id), ariaLabel(action.label + "：" + option.label),
         disabled(blocked.has_value() || problem.has_value()), title(reason ? *reason : problem.value_or(option.label)),
         onClick([sender = context.sender, action, chosen](const Event&) { sender->send(action, chosen); })},
        {text(option.label)}));
  }
  return el("li", {key(action.id), cls("action-item")},
            {el("h4", {}, {text(panel::displayLabel(context, action))}),
             el("div", {cls("choice-options")}, std::move(buttons))});
}

}  // namespace

void panel::PacketSender::send(const OfferedAction& action, const ActionSelection& selection) const {
  if (!onPacket || !packetIds) return;
  // Points into the sender's own copy of the choice, which lives as long as a handler holds the
  // sender.
  const PendingChoice* pending = choice ? &*choice : nullptr;
  // packetIds runs on each send, before commandPacketFor decides. If that gives no packet, the ids
  // drawn are dropped and onPacket is not called.
  if (auto packet = commandPacketFor(action, selection, pending, gate, expectedVersion, packetIds())) onPacket(*packet);
}

std::string panelSelectionKey(const DuelProjection& projection, ConnectionStatus status) {
  // For match m1 at version 7, viewer p2, no choice and a live connection the key is
  // "m1|7|p2|none|on". Going from connecting to reconnecting leaves it unchanged, as both give
  // "off".
  return projection.match.matchId + "|" + std::to_string(projection.match.stateVersion) + "|" +
         projection.viewerPlayerId.value_or("-") + "|" + pendingChoiceKey(projection) + "|" +
         (status == ConnectionStatus::Connected ? "on" : "off");
}

void syncActionsPanel(ActionsPanelState& state, const ActionsPanelInputs& in) {
  // Without a projection the key and selection are kept, so a gap that ends with the same key
  // loses no input.
  if (!in.projection) return;
  std::string key = panelSelectionKey(*in.projection, in.connectionStatus);
  if (key == state.selectionKey) return;
  state.selectionKey = std::move(key);
  state.selection = ActionSelection{};
}

ActionGate panelGate(const DuelProjection& projection, ConnectionStatus status, bool commandPending) {
  ActionGate gate;
  gate.connectionStatus = status;
  gate.commandPending = commandPending;
  gate.projectionValid = projection.projectionSchema == ProjectionSchema::V3Actions1;
  gate.ended = projection.match.playing && projection.match.playing->frame.phase == Phase::Ended;
  return gate;
}

Node actionsPanel(const ActionsPanelInputs& in, ActionsPanelState& state, const std::function<void()>& changed) {
  // Must come before the selection is read below, or input made for an earlier state version would
  // be rendered and offered for sending.
  syncActionsPanel(state, in);
  const bool card = in.presentation == PanelPresentation::Card;
  std::vector<Node> children;
  if (!card) {
    const std::string chip(connectionChipText(in.connectionStatus));
    children.push_back(el(
        "header", {cls("actions-panel-head")},
        {el("h3", {}, {text("动作与选择")}), el("span", {cls("chip"), ariaLabel("连接状态：" + chip)}, {text(chip)})}));
  }
  const Prop panelClass = cls(card ? "actions-panel card-mode" : "actions-panel");
  if (!in.projection || in.projection->projectionSchema != ProjectionSchema::V3Actions1) {
    children.push_back(notice(std::string(kProjectionInvalidText)));
    return el("div", {panelClass}, std::move(children));
  }
  const DuelProjection& projection = *in.projection;
  if (!projection.viewerPlayerId) {
    children.push_back(notice("旁观者仅等待，无法操作"));
    return el("div", {panelClass}, std::move(children));
  }
  const ActionGate gate = panelGate(projection, in.connectionStatus, in.commandPending);
  const PendingChoice* choice = pendingChoiceOf(projection);
  // Shared ownership lets click handlers keep the callbacks, gate, version and choice after this
  // call returns. The PanelContext below is local, so handlers must copy what they need from it.
  auto sender = std::make_shared<panel::PacketSender>();
  sender->onPacket = in.onPacket;
  sender->packetIds = in.packetIds;
  sender->gate = gate;
  sender->expectedVersion = projection.match.stateVersion;
  if (choice) sender->choice = *choice;
  const PanelContext contextValue{in,
                                  projection,
                                  gate,
                                  panel::gateTextOf(gate),
                                  choice,
                                  UnitLabels(projection, in.cardName),
                                  timingHintFor(projection).label,
                                  std::move(sender)};
  const PanelContext* context = &contextValue;
  if (context->gateText) children.push_back(notice(*context->gateText));
  if (context->choice && !context->choice->isDetailed()) children.push_back(notice("等待其他玩家处理选择"));

  std::vector<const OfferedAction*> actions;
  for (const OfferedAction& action : projection.actions) {
    if (listed(in, action)) actions.push_back(&action);
  }
  ActionSelection selection = state.selection;
  // In card mode a sole action that needs parameters opens by itself. The local copy is set so
  // that this render shows the editor, the state so that later edits find the action already
  // selected.
  if (card && !selection.actionId && actions.size() == 1 && cardModeOf(*context, *actions[0]) == CardMode::Params) {
    selection.actionId = actions[0]->id;
    state.selection.actionId = actions[0]->id;
  }

  std::vector<Node> items;
  for (const OfferedAction* action : actions) {
    // Panel mode gives even an action without parameters the toggle and confirm row, so sending it
    // takes a selection first.
    const CardMode mode = card ? cardModeOf(*context, *action) : CardMode::Params;
    if (mode == CardMode::Immediate) {
      items.push_back(immediateItem(*context, *action, selection));
    } else if (mode == CardMode::ChoiceOptions) {
      items.push_back(choiceOptionsItem(*context, *action, selection));
    } else {
      items.push_back(paramsItem(*context, *action, selection, selection.actionId == action->id, state, changed));
    }
  }
  if (items.empty()) {
    children.push_back(el("p", {cls("hint")}, {text("当前无可用动作")}));
  } else {
    children.push_back(el("ul", {role("group"), ariaLabel("可用动作"), cls("action-list")}, std::move(items)));
  }

  if (!card && in.showPaymentSummary) {
    std::vector<Node> payments;
    for (const OfferedAction& action : projection.actions) {
      if (!isPaymentAction(action)) continue;
      payments.push_back(
          el("li", {key(action.id)},
             {text(action.label), el("span", {cls("kind")}, {text(std::string(kindName(action.kind)))})}));
    }
    if (!payments.empty()) {
      children.push_back(el("div", {role("group"), ariaLabel("既有操作由对局面板处理"), cls("payment-summary")},
                            {el("h4", {}, {text("既有操作由对局面板处理")}), el("ul", {}, std::move(payments))}));
    }
  }
  return el("div", {panelClass}, std::move(children));
}

std::vector<std::string> toggleChoiceOption(std::vector<std::string> selected, const std::string& optionId,
                                            std::int64_t maxSelections) {
  if (auto found = std::find(selected.begin(), selected.end(), optionId); found != selected.end()) {
    selected.erase(found);
    return selected;
  }
  if (maxSelections <= 1) return {optionId};
  // With a maximum of 2, [a, b] plus c becomes [b, c]. The list cannot be empty here, because the
  // maximum is at least 2 and the size has reached it.
  if (static_cast<std::int64_t>(selected.size()) >= maxSelections) selected.erase(selected.begin());
  selected.push_back(optionId);
  return selected;
}

std::optional<double> allocationAmountFromText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  double value = 0;
  std::size_t digits = 0;
  // Reading stops at the first character that is not a digit: " 12abc" gives 12 and "1.5" gives 1.
  // The sum is a double, so a long run of digits loses precision instead of overflowing an
  // integer.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) value = value * 10 + (text[i] - '0');
  if (digits == 0) return std::nullopt;
  if (negative) value = -value;
  // Zero and negative numbers count as no amount, so "0" and "-3" both give nullopt.
  if (value <= 0) return std::nullopt;
  return value;
}

}  // namespace lumenfall::duel
