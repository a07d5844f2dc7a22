/*
 * Compares a finished command with one offered action, and for answers and damage splits also with
 * the projection's pending choice. commandMatchesOffer first turns away disabled actions,
 * differing kinds and window commands under a schema without window actions, then compares ids or
 * calls the helper for the type. The helpers count entries and rely on the earlier command check
 * to have refused duplicates, so an unchecked command must not be passed in.
 */
#include "client/duel/command_correspondence.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace lumenfall::duel {
namespace {

// An empty `wanted` matches, so a mulligan that selects no cards is accepted; a move without units
// is refused earlier, by the command check. Repeated ids are not noticed here.
bool containsAll(const std::vector<std::string>& wanted, const std::vector<std::string>& offered) {
  if (wanted.empty()) return true;
  const std::unordered_set<std::string_view> available(offered.begin(), offered.end());
  return std::all_of(wanted.begin(), wanted.end(), [&](const std::string& id) { return available.count(id) != 0; });
}

// A command made for another window fails on the window id before any unit is compared.
bool matchesMove(const DuelCommand& command, const OfferedAction& action) {
  if (command.windowId != action.windowId) return false;
  const auto destination =
      std::find_if(action.destinations.begin(), action.destinations.end(),
                   [&](const MoveDestination& d) { return d.locationId == command.destinationLocationId; });
  return destination != action.destinations.end() && containsAll(command.unitUIDs, action.selectableUnitUIDs) &&
         containsAll(command.unitUIDs, destination->eligibleUnitUIDs);
}

bool answersPrompt(const ChoicePrompt& prompt, const ChoiceAnswer& answer) {
  // This size counts distinct options only because checkAnswers has refused repeated option ids.
  const auto count = static_cast<std::int64_t>(answer.optionIds.size());
  if (count < prompt.minSelections || count > prompt.maxSelections) return false;
  std::unordered_set<std::string_view> options;
  options.reserve(prompt.options.size());
  for (const ChoiceOption& option : prompt.options) options.insert(option.id);
  return std::all_of(answer.optionIds.begin(), answer.optionIds.end(),
                     [&](const std::string& id) { return options.count(id) != 0; });
}

bool matchesAnswer(const DuelCommand& command, const PendingChoice* choice) {
  if (choice == nullptr || !choice->isPromptChoice() || choice->choiceId != command.choiceId ||
      command.answers.size() != choice->prompts.size()) {
    return false;
  }
  std::unordered_map<std::string_view, const ChoiceAnswer*> answers;
  answers.reserve(command.answers.size());
  for (const ChoiceAnswer& answer : command.answers) answers.emplace(answer.promptId, &answer);
  // Equal sizes plus an answer found for every prompt leave no room for a stray answer. With
  // prompts p1 and p2, answers to p1 and p3 have the right count but fail at p2.
  return std::all_of(choice->prompts.begin(), choice->prompts.end(), [&](const ChoicePrompt& prompt) {
    const auto answer = answers.find(prompt.promptId);
    return answer != answers.end() && answersPrompt(prompt, *answer->second);
  });
}

// Every target must be covered, so a valid split gives each target at least 1.
bool matchesAllocation(const DuelCommand& command, const PendingChoice* choice) {
  if (choice == nullptr || choice->kind != PendingChoiceKind::CombatAllocation ||
      choice->choiceId != command.choiceId || command.assignments.size() != choice->targets.size()) {
    return false;
  }
  std::unordered_set<std::string_view> targets;
  targets.reserve(choice->targets.size());
  for (const CombatTarget& target : choice->targets) targets.insert(target.unitObjectId);
  // Checked assignments name distinct units, so matching the number of targets and hitting a
  // target each time covers them all. For targets u and v with budget 5, 3 and 2 match; 5 on u
  // alone fails on size, and 3 and 1 fail on the total.
  double total = 0;
  for (const DamageAssignment& assignment : command.assignments) {
    if (!targets.count(assignment.unitObjectId) || !core::addSafely(total, static_cast<double>(assignment.amount))) {
      return false;
    }
  }
  // Comparing doubles for equality is exact here because addSafely keeps the sum within the safe
  // integer range.
  return total == static_cast<double>(choice->budget);
}

}  // namespace

bool commandMatchesOffer(const DuelCommand& command, const OfferedAction& action, const DuelProjection& projection) {
  if (!action.enabled || action.kind != command.type) return false;
  // Payment commands are exempt: they may match under a schema that has no window actions.
  if (!isPaymentKind(command.type) && !hasWindowActions(projection.projectionSchema)) return false;
  switch (command.type) {
    case CommandType::Mulligan:
      return static_cast<std::int64_t>(command.selectedUIDs.size()) <= action.maxSelections &&
             containsAll(command.selectedUIDs, action.selectableUIDs);
    case CommandType::RuneEnergy:
    case CommandType::RunePower:
    case CommandType::GoldPower:
      return command.uid == action.uid;
    case CommandType::PayPending:
      return command.paymentId == action.paymentId;
    case CommandType::PlayCard:
      return command.cardUID == action.cardUID && command.windowId == action.windowId;
    case CommandType::ActivateAbility:
      return command.sourceObjectId == action.sourceObjectId && command.abilityOptionId == action.abilityOptionId &&
             command.windowId == action.windowId;
    case CommandType::PassPriority:
    case CommandType::PassFocus:
    case CommandType::EndTurn:
      return command.windowId == action.windowId;
    case CommandType::StandardMove:
      return matchesMove(command, action);
    case CommandType::AnswerPendingChoice:
      // The command's choice id is compared with the action here and with the pending choice in
      // the helper, so all three must agree.
      return command.choiceId == action.choiceId && matchesAnswer(command, pendingChoiceOf(projection));
    case CommandType::AssignCombatDamage:
      return command.choiceId == action.choiceId && matchesAllocation(command, pendingChoiceOf(projection));
  }
  return false;
}

}  // namespace lumenfall::duel
