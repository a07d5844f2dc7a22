/*
 * Builds outgoing commands from an offered action and the player's input. The strict path is
 * commandPacketFor: selectionProblem applies the gate, the enabled flag and the rule for the
 * action's kind, windowCommandFor copies the fields that kind uses, and the resulting JSON must
 * still pass checkCommandPacket. Called on its own, windowCommandFor tests far less, so its result
 * may not be ready to send. Payment kinds take a separate route through paymentCommandFor, which
 * looks at neither the gate nor the enabled flag. Nothing changes between calls, so the same input
 * gives the same answer.
 */
#include "client/duel/command_builder.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace lumenfall::duel {
namespace {

constexpr std::string_view kMatchEnded = "对局已结束";
constexpr std::string_view kDisconnected = "连接已断开，动作面板已只读";
constexpr std::string_view kConnecting = "正在连接，请稍候";
constexpr std::string_view kReconnecting = "正在重连，动作面板已只读";
constexpr std::string_view kCommandPending = "指令处理中，请稍候";
constexpr std::string_view kActionUnavailable = "该动作当前不可用";
constexpr std::string_view kSelectUnits = "请选择要移动的单位";
constexpr std::string_view kUnitCannotMoveThere = "所选单位无法移动到该目的地";
constexpr std::string_view kSelectDestination = "请选择目的地";
constexpr std::string_view kNoOptions = "暂无可选选项";
constexpr std::string_view kCompletePrompt = "请完成本项选择";
constexpr std::string_view kNotATarget = "分配目标不在服务器目标列表中";
constexpr std::string_view kAmountNotWhole = "分配数量必须是正整数";
constexpr std::string_view kOverBudget = "分配超过预算";
constexpr std::string_view kEnterAmounts = "请填写分配数量";

// Zero passes, so an entry of 0 is no error: it adds nothing to the total and is left out when the
// command is built. NaN, infinities, 2.5 and -1 fail.
bool isSafeWholeAmount(double amount) {
  return std::isfinite(amount) && std::trunc(amount) == amount && amount >= 0 && amount <= core::kMaxSafeInteger;
}

bool contains(const std::vector<std::string>& list, std::string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

}  // namespace

std::optional<std::string_view> actionGateProblem(const ActionGate& gate) {
  if (!gate.projectionValid) return kProjectionInvalidText;
  if (gate.ended) return kMatchEnded;
  // There is no default, so a status added to the enum without a case here would go on to the
  // pending test and be treated like Connected.
  switch (gate.connectionStatus) {
    case ConnectionStatus::Disconnected:
      return kDisconnected;
    case ConnectionStatus::Connecting:
      return kConnecting;
    case ConnectionStatus::Reconnecting:
      return kReconnecting;
    case ConnectionStatus::Connected:
      break;
  }
  if (gate.commandPending) return kCommandPending;
  return std::nullopt;
}

namespace {

// Null means either that no destination is picked or that the picked id is not among this action's
// destinations. The pointer refers into `action.destinations` and is valid only as long as that
// vector is unchanged.
const MoveDestination* selectedDestination(const OfferedAction& action, const ActionSelection& selection) {
  if (!selection.moveDestinationLocationId) return nullptr;
  for (const MoveDestination& destination : action.destinations) {
    if (destination.locationId == *selection.moveDestinationLocationId) return &destination;
  }
  return nullptr;
}

// The order of the tests decides which text the player sees. With selectable units a and b and a
// destination that takes only a, picking both asks for a destination first and reports the
// unsuitable unit once that destination is chosen.
std::optional<std::string_view> moveProblem(const OfferedAction& action, const ActionSelection& selection) {
  if (selection.moveUnitUIDs.empty()) return kSelectUnits;
  for (const std::string& unit : selection.moveUnitUIDs) {
    if (!contains(action.selectableUnitUIDs, unit)) return kUnitCannotMoveThere;
  }
  const MoveDestination* destination = selectedDestination(action, selection);
  if (destination == nullptr) return kSelectDestination;
  // Being selectable for the action is not enough, since each destination has its own list of
  // eligible units.
  for (const std::string& unit : selection.moveUnitUIDs) {
    if (!contains(destination->eligibleUnitUIDs, unit)) return kUnitCannotMoveThere;
  }
  return std::nullopt;
}

// The ids must agree because the pending choice comes from the frame and the action from the
// offer; a choice with another id must not be answered through this action.
bool isPromptChoiceFor(const OfferedAction& action, const PendingChoice* choice) {
  return choice != nullptr && choice->isPromptChoice() && choice->choiceId == action.choiceId;
}

bool isAllocationFor(const OfferedAction& action, const PendingChoice* choice) {
  return choice != nullptr && choice->kind == PendingChoiceKind::CombatAllocation &&
         choice->choiceId == action.choiceId;
}

// Returns a reference, so the empty fallback is static and outlives the call; otherwise the
// reference points into `selection`. Looking up by string_view without building a string works
// because the map uses std::less<>.
const std::vector<std::string>& selectedOptions(const ActionSelection& selection, std::string_view promptId) {
  static const std::vector<std::string> kNone;
  const auto found = selection.choiceOptionIds.find(promptId);
  return found != selection.choiceOptionIds.end() ? found->second : kNone;
}

std::optional<std::string_view> answerProblem(const OfferedAction& action, const ActionSelection& selection,
                                              const PendingChoice* choice) {
  if (!isPromptChoiceFor(action, choice)) return kChoiceUnavailableText;
  for (const ChoicePrompt& prompt : choice->prompts) {
    // A prompt without options blocks the answer even when its minimum is 0.
    if (prompt.options.empty()) return kNoOptions;
    const std::vector<std::string>& picked = selectedOptions(selection, prompt.promptId);
    const auto count = static_cast<std::int64_t>(picked.size());
    if (count < prompt.minSelections || count > prompt.maxSelections) return kCompletePrompt;
    std::unordered_set<std::string_view> seen;
    for (const std::string& id : picked) {
      const bool isOption = std::any_of(prompt.options.begin(), prompt.options.end(),
                                        [&](const ChoiceOption& option) { return option.id == id; });
      // The count above includes repeats, so they are caught here: with a minimum of 2, picking a
      // twice passes the count but fails on the second insert.
      if (!isOption || !seen.insert(id).second) return kCompletePrompt;
    }
  }
  return std::nullopt;
}

bool isTarget(const PendingChoice& choice, std::string_view unit) {
  return std::any_of(choice.targets.begin(), choice.targets.end(),
                     [&](const CombatTarget& target) { return target.unitObjectId == unit; });
}

// Entries are tested in entry order and the first bad one supplies the text. With a budget of 5,
// amounts 4 and 2 total 6 and give kOverBudget, while only zeros give kEnterAmounts. Whether every
// target is covered and the budget used up is not asked here; matchesAllocation tests that.
std::optional<std::string_view> allocationProblem(const OfferedAction& action, const ActionSelection& selection,
                                                  const PendingChoice* choice) {
  if (!isAllocationFor(action, choice)) return kChoiceUnavailableText;
  double total = 0;
  bool overflowed = false;
  for (const auto& [unit, amount] : selection.allocationAmounts) {
    if (!isTarget(*choice, unit)) return kNotATarget;
    if (!isSafeWholeAmount(amount)) return kAmountNotWhole;
    // Overflow is remembered instead of returned at once, so that a later entry with a wrong
    // target or amount still gets its own text. Once the flag is set, the short circuit stops
    // further additions.
    overflowed = overflowed || !core::addSafely(total, amount);
  }
  // A sum beyond the safe range is certainly beyond any budget the server can send.
  if (overflowed || total > static_cast<double>(choice->budget)) return kOverBudget;
  // Amounts are whole by now, so a total below 1 means 0. A budget of 0 is met by entering
  // nothing.
  if (choice->budget > 0 && total < 1) return kEnterAmounts;
  return std::nullopt;
}

DuelCommand commandOfType(CommandType type) {
  DuelCommand command;
  command.type = type;
  return command;
}

}  // namespace

// Returns an owned string, not a view, because the text may be the action's own reason rather than
// a constant.
std::optional<std::string> selectionProblem(const OfferedAction& action, const ActionSelection& selection,
                                            const PendingChoice* pendingChoice, const ActionGate& gate) {
  if (const auto problem = actionGateProblem(gate)) return std::string(*problem);
  if (!action.enabled) return action.reason ? *action.reason : std::string(kActionUnavailable);
  std::optional<std::string_view> problem;
  switch (action.kind) {
    case ActionKind::PlayCard:
    case ActionKind::ActivateAbility:
    case ActionKind::PassPriority:
    case ActionKind::PassFocus:
    case ActionKind::EndTurn:
      // These kinds take no player input, so an open gate and an enabled action suffice.
      return std::nullopt;
    case ActionKind::StandardMove:
      problem = moveProblem(action, selection);
      break;
    case ActionKind::AnswerPendingChoice:
      problem = answerProblem(action, selection, pendingChoice);
      break;
    case ActionKind::AssignCombatDamage:
      problem = allocationProblem(action, selection, pendingChoice);
      break;
    // Payment kinds end up here, which is why commandPacketFor yields no packet for them.
    default:
      problem = kActionUnavailable;
  }
  if (!problem) return std::nullopt;
  return std::string(*problem);
}

std::optional<DuelCommand> windowCommandFor(const OfferedAction& action, const ActionSelection& selection,
                                            const PendingChoice* pendingChoice) {
  // The action's kind doubles as the command's type.
  DuelCommand command = commandOfType(action.kind);
  switch (action.kind) {
    case ActionKind::PlayCard:
      command.cardUID = action.cardUID;
      command.windowId = action.windowId;
      return command;
    case ActionKind::ActivateAbility:
      command.sourceObjectId = action.sourceObjectId;
      command.abilityOptionId = action.abilityOptionId;
      command.windowId = action.windowId;
      return command;
    case ActionKind::PassPriority:
    case ActionKind::PassFocus:
    case ActionKind::EndTurn:
      command.windowId = action.windowId;
      return command;
    case ActionKind::StandardMove:
      // Only presence is tested; whether the units may go there is left to moveProblem.
      if (selection.moveUnitUIDs.empty() || !selection.moveDestinationLocationId) {
        return std::nullopt;
      }
      command.windowId = action.windowId;
      command.unitUIDs = selection.moveUnitUIDs;
      command.destinationLocationId = *selection.moveDestinationLocationId;
      return command;
    case ActionKind::AnswerPendingChoice:
      if (!isPromptChoiceFor(action, pendingChoice)) return std::nullopt;
      command.choiceId = action.choiceId;
      // Walks the prompts rather than the selection, so stale entries for other prompts are
      // dropped and a prompt without picks still gets an answer with an empty list. matchesAnswer
      // needs exactly one answer per prompt.
      for (const ChoicePrompt& prompt : pendingChoice->prompts) {
        command.answers.push_back({prompt.promptId, selectedOptions(selection, prompt.promptId)});
      }
      return command;
    case ActionKind::AssignCombatDamage:
      if (!isAllocationFor(action, pendingChoice)) return std::nullopt;
      command.choiceId = action.choiceId;
      for (const auto& [unit, amount] : selection.allocationAmounts) {
        // Zero amounts are skipped because checkAssignments accepts only positive ones: entries of
        // 3 and 0 become a single assignment. The cast below is exact since the amount is whole
        // and within the safe range.
        if (isTarget(*pendingChoice, unit) && isSafeWholeAmount(amount) && amount > 0) {
          command.assignments.push_back({unit, static_cast<std::int64_t>(amount)});
        }
      }
      return command;
    default:
      return std::nullopt;
  }
}

std::optional<CommandPacket> commandPacketFor(const OfferedAction& action, const ActionSelection& selection,
                                              const PendingChoice* pendingChoice, const ActionGate& gate,
                                              std::int64_t expectedVersion, const PacketIds& ids) {
  if (selectionProblem(action, selection, pendingChoice, gate)) return std::nullopt;
  std::optional<DuelCommand> command = windowCommandFor(action, selection, pendingChoice);
  if (!command) return std::nullopt;
  CommandPacket packet{ids.requestId, ids.commandId, expectedVersion, std::move(*command)};
  // Catches what the selection rules let through, such as a blank id, a unit listed twice or a
  // unit id equal to the destination id.
  if (!checkCommandPacket(toJson(packet))) return std::nullopt;
  return packet;
}

// Copies without checking: the mulligan list is taken as given, and a PayPending command names the
// payment but carries no plan.
std::optional<DuelCommand> paymentCommandFor(const OfferedAction& action,
                                             const std::vector<std::string>& selectedUIDs) {
  DuelCommand command = commandOfType(action.kind);
  switch (action.kind) {
    case ActionKind::Mulligan:
      command.selectedUIDs = selectedUIDs;
      return command;
    case ActionKind::RuneEnergy:
    case ActionKind::RunePower:
    case ActionKind::GoldPower:
      command.uid = action.uid;
      return command;
    case ActionKind::PayPending:
      command.paymentId = action.paymentId;
      return command;
    default:
      return std::nullopt;
  }
}

// Works on its own copy and keeps the order of marking. With a limit of 2 and a, b marked,
// toggling c changes nothing; toggling a leaves b, after which c fits. Unmarking works even at the
// limit.
std::vector<std::string> toggleMulliganMark(std::vector<std::string> marked, std::string_view uid,
                                            std::int64_t maxSelections) {
  const auto found = std::find(marked.begin(), marked.end(), uid);
  if (found != marked.end()) {
    marked.erase(found);
  } else if (static_cast<std::int64_t>(marked.size()) < maxSelections) {
    marked.emplace_back(uid);
  }
  return marked;
}

}  // namespace lumenfall::duel
