// What each action shows beside it and the editors of the three actions that need parameters.
#include <algorithm>
#include <cmath>

#include "client/duel/actions_panel_parts.h"
#include "client/duel/duel_vocabulary.h"

namespace lumenfall::duel::panel {

using namespace ui;

namespace {

bool contains(const std::vector<std::string>& list, std::string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

std::string_view promptKindText(PromptKind kind) {
  switch (kind) {
    case PromptKind::Mode:
      return "模式";
    case PromptKind::Target:
      return "目标";
    case PromptKind::Destination:
      return "目的地";
    case PromptKind::OptionalCost:
      return "额外费用";
    default:
      return "效果选择";
  }
}

// The choice ids must match and the kind must suit the editor: combat damage needs a
// CombatAllocation choice, other actions a prompt choice. A true result also means the pointer is
// not null, which choiceEditor and allocationEditor rely on.
bool choiceFits(const PendingChoice* choice, const OfferedAction& action) {
  if (!choice || choice->choiceId != action.choiceId) return false;
  if (action.kind == ActionKind::AssignCombatDamage) return choice->kind == PendingChoiceKind::CombatAllocation;
  return choice->isPromptChoice();
}

// The press callback is moved into the node's handler and runs after the render, so callers
// capture ids and change by value.
Node toggle(std::string label, bool pressed, bool off, std::string keyText, std::function<void()> press) {
  return el("button",
            {attr("type", "button"), key(std::move(keyText)), cls(pressed ? "toggle pressed" : "toggle"),
             attr("aria-pressed", pressed ? "true" : "false"), disabled(off),
             onClick([press = std::move(press)](const Event&) { press(); })},
            {text(std::move(label))});
}

std::string amountText(double amount) {
  // Whole amounts print without decimals, so 3.0 shows as "3". The 1e18 bound keeps the cast
  // within long long; larger amounts take the std::to_string form for doubles.
  if (std::floor(amount) == amount && std::fabs(amount) < 1e18) {
    return std::to_string(static_cast<long long>(amount));
  }
  return std::to_string(amount);
}

Node moveEditor(const PanelContext& context, const OfferedAction& action, const ActionSelection& selection,
                const std::function<void(SelectionChange)>& change) {
  const bool off = context.gateText.has_value();
  const bool selected = selection.actionId == action.id;
  std::vector<Node> units;
  for (const std::string& uid : action.selectableUnitUIDs) {
    const bool pressed = selected && contains(selection.moveUnitUIDs, uid);
    units.push_back(toggle(context.labels.unit(uid), pressed, off, uid, [change, uid, id = action.id] {
      // The edit captures by reference, so change must apply it before returning, as the one built
      // by paramsItem does.
      change([&](ActionSelection& s) {
        // If the state holds another action id at the time of the press, its units are dropped
        // before this one is toggled. The test has to precede the assignment of actionId, which
        // would make it always false.
        if (s.actionId != id) s.moveUnitUIDs.clear();
        s.actionId = id;
        auto found = std::find(s.moveUnitUIDs.begin(), s.moveUnitUIDs.end(), uid);
        if (found != s.moveUnitUIDs.end()) {
          s.moveUnitUIDs.erase(found);
        } else {
          // Units are kept in the order of pressing: u1, u2, then u1 again leaves just u2.
          s.moveUnitUIDs.push_back(uid);
        }
      });
    }));
  }
  std::vector<Node> destinations;
  for (const MoveDestination& destination : action.destinations) {
    const bool pressed = selected && selection.moveDestinationLocationId == destination.locationId;
    destinations.push_back(toggle(context.labels.location(destination.locationId), pressed, off, destination.locationId,
                                  [change, location = destination.locationId, id = action.id] {
                                    change([&](ActionSelection& s) {
                                      // Picking a destination for the same action keeps the units
                                      // already chosen; only a change of action empties them.
                                      if (s.actionId != id) s.moveUnitUIDs.clear();
                                      s.actionId = id;
                                      s.moveDestinationLocationId = location;
                                    });
                                  }));
  }
  return el("div", {cls("action-editor move-editor")},
            {el("h4", {}, {text("选择要移动的单位")}),
             el("div", {role("group"), ariaLabel("选择要移动的单位"), cls("toggle-group")}, std::move(units)),
             el("h4", {}, {text("选择目的地")}),
             el("div", {role("group"), ariaLabel("选择目的地"), cls("toggle-group")}, std::move(destinations))});
}

Node choiceEditor(const PanelContext& context, const OfferedAction& action, const ActionSelection& selection,
                  const std::function<void(SelectionChange)>& change) {
  const bool off = context.gateText.has_value();
  const bool selected = selection.actionId == action.id;
  std::vector<Node> prompts;
  for (std::size_t p = 0; p < context.choice->prompts.size(); ++p) {
    const ChoicePrompt& prompt = context.choice->prompts[p];
    // For the first of two target prompts with a range of 1 to 2 this gives "选择目标（1）（选 1-2）".
    const std::string title = promptLabel(*context.choice, p) + "（选 " + std::to_string(prompt.minSelections) + "-" +
                              std::to_string(prompt.maxSelections) + "）";
    std::vector<Node> options;
    // Looked up with find because the selection is const and a prompt may have no entry yet.
    const auto chosen = selection.choiceOptionIds.find(prompt.promptId);
    for (const ChoiceOption& option : prompt.options) {
      const bool pressed = selected && chosen != selection.choiceOptionIds.end() && contains(chosen->second, option.id);
      options.push_back(toggle(
          option.label, pressed, off, option.id,
          [change, id = action.id, promptId = prompt.promptId, optionId = option.id, max = prompt.maxSelections] {
            change([&](ActionSelection& s) {
              s.actionId = id;
              // The first press in a prompt creates its list here. Removing the last option leaves
              // an empty list rather than no entry.
              auto& list = s.choiceOptionIds[promptId];
              list = toggleChoiceOption(std::move(list), optionId, max);
            });
          }));
    }
    std::vector<Node> children{el("h4", {}, {text(title)})};
    if (options.empty()) {
      children.push_back(el("p", {cls("hint")}, {text("暂无可选选项")}));
    } else {
      children.push_back(el("div", {role("group"), ariaLabel(title), cls("toggle-group")}, std::move(options)));
    }
    prompts.push_back(el("div", {key(prompt.promptId), cls("choice-prompt")}, std::move(children)));
  }
  return el("div", {cls("action-editor choice-editor")}, std::move(prompts));
}

Node allocationEditor(const PanelContext& context, const OfferedAction& action, const ActionSelection& selection,
                      const std::function<void(SelectionChange)>& change) {
  const bool off = context.gateText.has_value();
  const bool selected = selection.actionId == action.id;
  std::vector<Node> rows;
  for (const CombatTarget& target : context.choice->targets) {
    const std::string unitLabel = context.labels.unit(target.unitObjectId);
    // Stays empty if the action is not selected or the unit has no amount, so the field is blank
    // instead of showing 0.
    std::string shown;
    if (selected) {
      const auto found = selection.allocationAmounts.find(target.unitObjectId);
      if (found != selection.allocationAmounts.end()) shown = amountText(found->second);
    }
    rows.push_back(el("li", {key(target.unitObjectId), cls("allocation-target")},
                      {el("span", {cls("allocation-unit")}, {text(unitLabel)}),
                       el("span", {cls("allocation-lethal")}, {text("致死需求 " + std::to_string(target.lethalNeed))}),
                       el("input", {attr("type", "number"), attr("min", "1"), attr("inputmode", "numeric"),
                                    ariaLabel("分配给 " + unitLabel + " 的数量"), value(shown), disabled(off),
                                    onInput([change, id = action.id, unit = target.unitObjectId](const Event& event) {
                                      // Clearing the field or typing 0 gives no amount and erases
                                      // the unit's entry, while "12" stores 12. The next render
                                      // shows the stored number, not the typed text.
                                      const auto amount = allocationAmountFromText(event.value);
                                      change([&](ActionSelection& s) {
                                        s.actionId = id;
                                        if (amount) {
                                          s.allocationAmounts[unit] = *amount;
                                        } else {
                                          s.allocationAmounts.erase(unit);
                                        }
                                      });
                                    })})}));
  }
  return el("div", {cls("action-editor allocation-editor")},
            {el("h4", {}, {text("可分配预算：" + std::to_string(context.choice->budget))}),
             el("ul", {ariaLabel("分配目标"), cls("allocation-targets")}, std::move(rows))});
}

}  // namespace

std::optional<std::string> gateTextOf(const ActionGate& gate) {
  if (const auto problem = actionGateProblem(gate)) return std::string(*problem);
  return std::nullopt;
}

// The order of checks settles which reason wins: the gate, then a choice that does not fit, then
// the action's own flag. An enabled action can therefore still be blocked, and nullopt means that
// none of the three applies.
std::optional<std::string> blockingReason(const PanelContext& context, const OfferedAction& action) {
  if (context.gateText) return context.gateText;
  if ((action.kind == ActionKind::AnswerPendingChoice || action.kind == ActionKind::AssignCombatDamage) &&
      !choiceFits(context.choice, action)) {
    return std::string(kChoiceUnavailableText);
  }
  // The fallback text keeps a disabled action without a reason from passing as unblocked.
  if (!action.enabled) return action.reason.value_or("该动作当前不可用");
  return std::nullopt;
}

std::optional<std::string> shownReason(const PanelContext& context, const OfferedAction& action) {
  // Only the wording may change from here on: the result is empty exactly when blockingReason
  // gives nothing.
  std::optional<std::string> reason = blockingReason(context, action);
  if (!reason || context.gateText || action.enabled) return reason;
  // These two texts are matched literally, so if their wording changes where the reasons are
  // produced, they are shown as they come.
  if (*reason != "等待规则闭合" && *reason != "当前回合仍有待处理规则") return reason;
  const auto& viewer = context.projection.viewerPlayerId;
  const auto& playing = context.projection.match.playing;
  if (!viewer || !playing || context.timingLabel != "主阶段") return reason;
  const Frame& frame = playing->frame;
  // Both must hold: on the viewer's own turn, or with priority in the viewer's hands, the original
  // reason stays.
  if (frame.turnPlayerId != *viewer && frame.priorityPlayerId != viewer) return std::string("等待对手行动");
  return reason;
}

std::string displayLabel(const PanelContext& context, const OfferedAction& action) {
  if (action.kind != ActionKind::PlayCard || !context.projection.viewerPlayerId) return action.label;
  const auto& playing = context.projection.match.playing;
  if (!playing) return action.label;
  for (const PlayerSeat& seat : playing->players) {
    // Only the viewer's seat is searched, and only if its hand is present. A card not found there
    // ends at the plain label.
    if (seat.playerId != *context.projection.viewerPlayerId || !seat.hand) continue;
    for (const CardEntry& card : *seat.hand) {
      if (card.uid != action.cardUID) continue;
      // Without a cardName callback the name is the card id itself, so the test below yields the
      // plain label. A blank name or a lookup that returns the id ends the same way.
      const std::string name = context.in.cardName ? context.in.cardName(card.cardId) : card.cardId;
      if (!core::trimWhiteSpace(name).empty() && name != card.cardId) return action.label + "：" + name;
      return action.label;
    }
  }
  return action.label;
}

std::string promptLabel(const PendingChoice& choice, std::size_t promptIndex) {
  const PromptKind kind = choice.prompts[promptIndex].kind;
  std::size_t sameKind = 0;
  std::size_t position = 0;
  // Counts the prompts of the same kind and notes the rank of the wanted one. With kinds Target,
  // Mode, Target, index 2 gives sameKind 2 and position 2, hence "选择目标（2）", while index 1 gives
  // "选择模式" without a number.
  for (std::size_t i = 0; i < choice.prompts.size(); ++i) {
    if (choice.prompts[i].kind != kind) continue;
    ++sameKind;
    if (i == promptIndex) position = sameKind;
  }
  std::string label = "选择" + std::string(promptKindText(kind));
  if (sameKind > 1) label += "（" + std::to_string(position) + "）";
  return label;
}

std::optional<Node> parameterEditor(const PanelContext& context, const OfferedAction& action,
                                    const ActionSelection& selection,
                                    const std::function<void(SelectionChange)>& change) {
  switch (action.kind) {
    case ActionKind::StandardMove:
      return moveEditor(context, action, selection, change);
    case ActionKind::AnswerPendingChoice:
    case ActionKind::AssignCombatDamage:
      // Tested here as well because paramsItem asks for a selected action's editor even while the
      // action is blocked; otherwise the editors below could dereference a null choice.
      if (!choiceFits(context.choice, action)) {
        return el("p", {role("status"), cls("notice")}, {text(std::string(kChoiceUnavailableText))});
      }
      return action.kind == ActionKind::AssignCombatDamage ? allocationEditor(context, action, selection, change)
                                                           : choiceEditor(context, action, selection, change);
    default:
      return std::nullopt;
  }
}

}  // namespace lumenfall::duel::panel
