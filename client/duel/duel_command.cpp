/*
 * Checks command JSON, builds a DuelCommand from accepted JSON and writes one back. passesCheck
 * finds the type by name and tries the payment rule first, then the window rule under V3Actions1
 * only, so payment commands pass whichever profile is given. readDuelCommand must run that check
 * before buildCommand, which copies fields without testing them. Key sets are strict, so a new
 * field has to be added to the rule, to buildCommand and to toJson together.
 */
#include "client/duel/duel_command.h"

#include <unordered_set>

#include "client/duel/json_access.h"

namespace lumenfall::duel {
namespace {

using core::isNonBlank;
using core::Json;
using detail::countOf;
using detail::itemsOf;
using detail::member;
using detail::textEquals;
using detail::textOf;

// A fixed cap that holds without knowing the offer; commandMatchesOffer also applies the action's
// own maxSelections.
constexpr std::size_t kMaxMulliganUIDs = 2;

std::optional<CommandType> typeOf(const Json& command) {
  return enumNamed<CommandType>(member(command, "type"), kActionKindNames);
}

// Surplus keys fail as well as missing ones: a PassFocus command that also carries a uid is
// refused.
bool hasOnly(const Json& command, std::initializer_list<std::string_view> fields) {
  return core::hasExactKeys(command, fields);
}

bool areNonBlank(const Json& command, std::initializer_list<std::string_view> fields) {
  for (const std::string_view field : fields) {
    if (!isNonBlank(member(command, field))) return false;
  }
  return true;
}

bool checkPlan(const Json& plan) {
  const Json& power = member(plan, "power");
  if (!core::hasExactKeys(plan, {"power"}) || !power.is_array()) return false;
  // Index and source together name one draw; the same draw twice would be ambiguous.
  struct DrawHash {
    // The standard library has no hash for pairs. Collisions only cost time, since equality of the
    // pair decides what counts as a repeat.
    std::size_t operator()(const std::pair<std::int64_t, std::string_view>& draw) const noexcept {
      return std::hash<std::int64_t>{}(draw.first) * 31 + std::hash<std::string_view>{}(draw.second);
    }
  };
  // The views point into the plan's JSON, which must stay unchanged while the set is in use.
  std::unordered_set<std::pair<std::int64_t, std::string_view>, DrawHash> draws;
  for (const Json& entry : itemsOf(power)) {
    const Json& index = member(entry, "requirementIndex");
    const Json& from = member(entry, "from");
    // The insert comes last because countOf and textOf should only see values the earlier tests
    // accepted. Two entries with index 0 and the same source fail even if their amounts differ;
    // indices 0 and 1 with the same source pass. An empty power list passes too.
    if (!core::hasExactKeys(entry, {"requirementIndex", "from", "amount"}) || !core::isCount(index) ||
        !core::isOneOf(from, kRunePoolPowerKeys) || !core::isPositiveCount(member(entry, "amount")) ||
        !draws.emplace(countOf(index), textOf(from)).second) {
      return false;
    }
  }
  return true;
}

// False means either a malformed payment command or a window type. passesCheck need not tell them
// apart, because the window rule in turn refuses payment types.
bool passesPaymentRule(const Json& command, CommandType type) {
  switch (type) {
    case CommandType::Mulligan: {
      const Json& uids = member(command, "selectedUIDs");
      // The list test precedes the size test, so the size is only taken of a proper list.
      return hasOnly(command, {"type", "selectedUIDs"}) && core::isDistinctNonBlankList(uids) &&
             itemsOf(uids).size() <= kMaxMulliganUIDs;
    }
    case CommandType::RuneEnergy:
    case CommandType::RunePower:
    case CommandType::GoldPower:
      return hasOnly(command, {"type", "uid"}) && areNonBlank(command, {"uid"});
    case CommandType::PayPending: {
      const Json& plan = member(command, "plan");
      return core::hasAllowedKeys(command, {"type", "paymentId"}, {"plan"}) && areNonBlank(command, {"paymentId"}) &&
             (plan.is_discarded() || checkPlan(plan));
    }
    default:
      return false;
  }
}

// Looks at form only: no prompt may be answered twice and no option repeated within an answer.
// Whether the ids and counts fit the actual prompts is decided by matchesAnswer, which relies on
// this uniqueness.
bool checkAnswers(const Json& answers) {
  if (!answers.is_array()) return false;
  std::unordered_set<std::string_view> promptIds;
  for (const Json& answer : itemsOf(answers)) {
    const Json& promptId = member(answer, "promptId");
    if (!core::hasExactKeys(answer, {"promptId", "optionIds"}) || !isNonBlank(promptId) ||
        !core::isDistinctNonBlankList(member(answer, "optionIds")) || !promptIds.insert(textOf(promptId)).second) {
      return false;
    }
  }
  return true;
}

// Amounts must be positive, so a unit that receives nothing has to be left out instead of listed
// with 0. Each unit may appear once, which matchesAllocation needs for its count of covered
// targets.
bool checkAssignments(const Json& assignments) {
  if (!assignments.is_array()) return false;
  std::unordered_set<std::string_view> units;
  for (const Json& assignment : itemsOf(assignments)) {
    const Json& unit = member(assignment, "unitObjectId");
    if (!core::hasExactKeys(assignment, {"unitObjectId", "amount"}) || !isNonBlank(unit) ||
        !core::isPositiveCount(member(assignment, "amount")) || !units.insert(textOf(unit)).second) {
      return false;
    }
  }
  return true;
}

bool passesWindowRule(const Json& command, CommandType type) {
  switch (type) {
    case CommandType::PlayCard:
      return hasOnly(command, {"type", "cardUID", "windowId"}) && areNonBlank(command, {"cardUID", "windowId"});
    case CommandType::ActivateAbility:
      return hasOnly(command, {"type", "sourceObjectId", "abilityOptionId", "windowId"}) &&
             areNonBlank(command, {"sourceObjectId", "abilityOptionId", "windowId"});
    case CommandType::PassPriority:
    case CommandType::PassFocus:
    case CommandType::EndTurn:
      return hasOnly(command, {"type", "windowId"}) && areNonBlank(command, {"windowId"});
    case CommandType::StandardMove: {
      const Json& units = member(command, "unitUIDs");
      const Json& destination = member(command, "destinationLocationId");
      if (!hasOnly(command, {"type", "windowId", "unitUIDs", "destinationLocationId"}) ||
          !areNonBlank(command, {"windowId", "destinationLocationId"}) || !core::isDistinctNonBlankList(units) ||
          itemsOf(units).empty()) {
        return false;
      }
      // No moved unit may be its own destination: units a and b with destination b are refused.
      for (const Json& unit : itemsOf(units)) {
        if (textOf(unit) == textOf(destination)) return false;
      }
      return true;
    }
    case CommandType::AnswerPendingChoice:
      return hasOnly(command, {"type", "choiceId", "answers"}) && areNonBlank(command, {"choiceId"}) &&
             checkAnswers(member(command, "answers"));
    case CommandType::AssignCombatDamage:
      return hasOnly(command, {"type", "choiceId", "assignments"}) && areNonBlank(command, {"choiceId"}) &&
             checkAssignments(member(command, "assignments"));
    default:
      return false;
  }
}

// The type is resolved before the rules because each rule depends on it; an unknown name is
// refused under any profile.
bool passesCheck(const Json& command, CommandProfile profile) {
  if (!command.is_object() || !isNonBlank(member(command, "type"))) return false;
  const std::optional<CommandType> type = typeOf(command);
  if (!type) return false;
  if (passesPaymentRule(command, *type)) return true;
  return profile == CommandProfile::V3Actions1 && passesWindowRule(command, *type);
}

std::vector<std::string> texts(const Json& list) {
  std::vector<std::string> out;
  out.reserve(itemsOf(list).size());
  for (const Json& item : itemsOf(list)) out.emplace_back(textOf(item));
  return out;
}

std::string text(const Json& value) {
  return std::string(textOf(value));
}

// Reads the fields of all types whatever the command's own type is, and so relies on the accessors
// giving empty text and empty lists for absent keys. Call it only with JSON that has passed the
// check.
DuelCommand buildCommand(const Json& command) {
  DuelCommand out;
  // The fallback is not reached for checked JSON, since passesCheck refuses a type without a known
  // name.
  out.type = typeOf(command).value_or(CommandType::Mulligan);
  out.selectedUIDs = texts(member(command, "selectedUIDs"));
  out.uid = text(member(command, "uid"));
  out.paymentId = text(member(command, "paymentId"));
  // An absent plan leaves `out.plan` unset, while a plan with an empty power list sets it to an
  // empty vector. toJson keeps that difference.
  if (const Json& plan = member(command, "plan"); plan.is_object()) {
    std::vector<PlanEntry> entries;
    for (const Json& entry : itemsOf(member(plan, "power"))) {
      entries.push_back(
          {countOf(member(entry, "requirementIndex")), text(member(entry, "from")), countOf(member(entry, "amount"))});
    }
    out.plan = std::move(entries);
  }
  out.cardUID = text(member(command, "cardUID"));
  out.sourceObjectId = text(member(command, "sourceObjectId"));
  out.abilityOptionId = text(member(command, "abilityOptionId"));
  out.windowId = text(member(command, "windowId"));
  out.unitUIDs = texts(member(command, "unitUIDs"));
  out.destinationLocationId = text(member(command, "destinationLocationId"));
  out.choiceId = text(member(command, "choiceId"));
  for (const Json& answer : itemsOf(member(command, "answers"))) {
    out.answers.push_back({text(member(answer, "promptId")), texts(member(answer, "optionIds"))});
  }
  for (const Json& assignment : itemsOf(member(command, "assignments"))) {
    out.assignments.push_back({text(member(assignment, "unitObjectId")), countOf(member(assignment, "amount"))});
  }
  return out;
}

}  // namespace

bool checkDuelCommand(const Json& command, CommandProfile profile) {
  try {
    return passesCheck(command, profile);
  } catch (...) {
    return false;
  }
}

std::optional<DuelCommand> readDuelCommand(const Json& command, CommandProfile profile) {
  if (!checkDuelCommand(command, profile)) return std::nullopt;
  // The JSON is valid by now, but building copies strings and may still run out of memory; that
  // also ends in no command.
  try {
    return buildCommand(command);
  } catch (...) {
    return std::nullopt;
  }
}

Json toJson(const DuelCommand& command) {
  Json out = Json::object();
  out["type"] = kindName(command.type);
  // Writes only the fields of the command's own type. Values set in other fields are dropped, as
  // the exact key sets would refuse them.
  switch (command.type) {
    case CommandType::Mulligan:
      out["selectedUIDs"] = command.selectedUIDs;
      break;
    case CommandType::RuneEnergy:
    case CommandType::RunePower:
    case CommandType::GoldPower:
      out["uid"] = command.uid;
      break;
    case CommandType::PayPending:
      out["paymentId"] = command.paymentId;
      // An unset plan must be omitted, not written as null, which the check would refuse.
      if (command.plan) {
        Json power = Json::array();
        for (const PlanEntry& entry : *command.plan) {
          // nlohmann::json turns a braced list of string-keyed pairs into an object, so each entry
          // becomes one object with three keys.
          power.push_back(
              {{"requirementIndex", entry.requirementIndex}, {"from", entry.from}, {"amount", entry.amount}});
        }
        out["plan"] = {{"power", std::move(power)}};
      }
      break;
    case CommandType::PlayCard:
      out["cardUID"] = command.cardUID;
      out["windowId"] = command.windowId;
      break;
    case CommandType::ActivateAbility:
      out["sourceObjectId"] = command.sourceObjectId;
      out["abilityOptionId"] = command.abilityOptionId;
      out["windowId"] = command.windowId;
      break;
    case CommandType::PassPriority:
    case CommandType::PassFocus:
    case CommandType::EndTurn:
      out["windowId"] = command.windowId;
      break;
    case CommandType::StandardMove:
      out["windowId"] = command.windowId;
      out["unitUIDs"] = command.unitUIDs;
      out["destinationLocationId"] = command.destinationLocationId;
      break;
    case CommandType::AnswerPendingChoice: {
      out["choiceId"] = command.choiceId;
      // Starts as an array because a default Json is null: with no answers the output must be []
      // for checkAnswers to accept it. The assignments below need the same.
      Json answers = Json::array();
      for (const ChoiceAnswer& answer : command.answers) {
        answers.push_back({{"promptId", answer.promptId}, {"optionIds", answer.optionIds}});
      }
      out["answers"] = std::move(answers);
      break;
    }
    case CommandType::AssignCombatDamage: {
      out["choiceId"] = command.choiceId;
      Json assignments = Json::array();
      for (const DamageAssignment& assignment : command.assignments) {
        assignments.push_back({{"unitObjectId", assignment.unitObjectId}, {"amount", assignment.amount}});
      }
      out["assignments"] = std::move(assignments);
      break;
    }
  }
  return out;
}

}  // namespace lumenfall::duel
