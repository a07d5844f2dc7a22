/*
 * Follows a pending choice over time and decides what may be sent as its answer. deriveChoiceState
 * turns a choice record, the state before it and the current time into a new state, leaving the
 * previous one untouched. canAnswerChoice then tests an answer against that state, and
 * buildChooseCommand runs the same test before it builds a record. The clock is read only as the
 * `now` given to deriveChoiceState, so a state has to be derived again for an expiry to show.
 */
#include "client/v2/choice_state.h"

#include <algorithm>

#include "client/core/json_access.h"
#include "client/v2/choice_options.h"

namespace lumenfall::v2 {
namespace {

using core::member;

bool isNoChoice(const Json& choice) {
  return core::textEquals(member(choice, "status"), "none");
}

// The is_number test keeps a choice without a numeric stateVersion from ever counting as the same
// one.
bool sameChoice(const Json& a, const Json& b) {
  return core::textEquals(member(a, "choiceId"), core::textOf(member(b, "choiceId"))) &&
         member(a, "stateVersion").is_number() &&
         core::numberEquals(member(a, "stateVersion"), core::numberOf(member(b, "stateVersion")));
}

// Numbers match by value, so 4 equals 4.0, but the number 4 does not match the text "4". An absent
// option value matches nothing.
bool optionalValueEquals(const Json& value, const Json& element) {
  if (value.is_discarded()) return false;
  if (value.is_number() || element.is_number()) {
    return value.is_number() && element.is_number() && core::numberOf(value) == core::numberOf(element);
  }
  return value == element;
}

// Records of scalars with the same keys and values, whatever the key order; numbers by value.
bool sameRecordElement(const Json& element, const Json& expected) {
  // Equal sizes plus every expected key found mean that no extra key can slip in: {"objectId":
  // "u1"} does not match {"objectId": "u1", "zoneEntryId": 3}.
  if (!core::isRecord(element) || !core::isRecord(expected) || element.size() != expected.size()) return false;
  for (const auto& [key, wanted] : expected.get_ref<const Json::object_t&>()) {
    if (!optionalValueEquals(member(element, key), wanted)) return false;
  }
  return true;
}

// An element may name an option in several ways, tried from the plainest on: its id as text, its
// value, a record whose objectId is its value, or the record that answerElementFor builds.
bool elementMatchesOption(const Json& element, const Json& option, std::string_view kind) {
  const Json& value = member(option, "value");
  if (element.is_string() && core::textEquals(member(option, "id"), core::textOf(element))) return true;
  if (optionalValueEquals(value, element)) return true;
  const Json& objectId = member(element, "objectId");
  if (objectId.is_string() && optionalValueEquals(value, objectId)) return true;
  // The element the answer rule itself builds for this option always names it.
  return core::isRecord(element) && sameRecordElement(element, answerElementFor(kind, option));
}

bool elementMatches(const Json& element, const Json& choice) {
  const Json& options = member(choice, "options");
  // Without an options list there is nothing to compare with, so the element passes.
  if (!options.is_array()) return true;
  const std::string_view kind = core::textOf(member(choice, "kind"));
  return std::any_of(options.begin(), options.end(),
                     [&](const Json& option) { return elementMatchesOption(element, option, kind); });
}

// A bound that is missing or not a number does not limit the amount; both ends are inclusive.
bool withinBounds(double amount, const Json& choice) {
  const Json& min = member(choice, "min");
  const Json& max = member(choice, "max");
  return (!min.is_number() || amount >= core::numberOf(min)) && (!max.is_number() || amount <= core::numberOf(max));
}

}  // namespace

std::string_view choiceStatusName(V2ChoiceStatus status) {
  switch (status) {
    case V2ChoiceStatus::None:
      return "none";
    case V2ChoiceStatus::Pending:
      return "pending";
    case V2ChoiceStatus::Expired:
      return "expired";
  }
  return "none";
}

V2ChoiceState initialChoiceState() {
  // One record is shared by the states that hold no choice; it is const, so no holder can change
  // it for the others.
  static const auto kNoChoice = std::make_shared<const Json>(Json{{"status", "none"}});
  V2ChoiceState state;
  state.choice = kNoChoice;
  return state;
}

V2ChoiceState deriveChoiceState(const V2ChoiceState* previous, std::shared_ptr<const Json> pendingChoice, Viewer viewer,
                                std::optional<double> timeoutMs, double now) {
  V2ChoiceState state;
  state.choice = std::move(pendingChoice);
  // Keeps the rule that a state's choice is never null, which pendingChoice() relies on when it
  // dereferences it.
  if (!state.choice) state.choice = initialChoiceState().choice;
  const Json& choice = *state.choice;
  if (isNoChoice(choice)) return state;

  // The previous choice record, not the previous status, decides: an expired choice seen again must
  // stay expired rather than restart its time.
  const bool continues = previous != nullptr && previous->choice &&
                         core::textEquals(member(*previous->choice, "status"), "pending") &&
                         sameChoice(*previous->choice, choice);
  // With a start at 1000 and a time-out of 5000 the choice expires at 6000. Sent again at 4000 it
  // keeps the start of 1000, and so still expires at 6000.
  state.startedAt = continues ? previous->startedAt.value_or(now) : now;
  if (timeoutMs.has_value()) {
    const double timeout = std::max(0.0, *timeoutMs);
    state.expiresAt = timeout == 0 ? *state.startedAt : *state.startedAt + timeout;
  }
  // The end is inclusive: at exactly expiresAt the choice has expired.
  const bool expired = state.expiresAt.has_value() && now >= *state.expiresAt;
  state.status = expired ? V2ChoiceStatus::Expired : V2ChoiceStatus::Pending;
  state.answerable = !expired && isViewer(member(choice, "ownerPlayerId"), viewer);
  return state;
}

bool canAnswerChoice(const V2ChoiceState& state, const Json& answer) {
  if (!state.choice) return false;
  const Json& choice = *state.choice;
  if (isNoChoice(choice) || state.status != V2ChoiceStatus::Pending || !state.answerable) return false;
  if (answer.is_array()) {
    // With min 1 and max 2, arrays of 0 or 3 elements are refused here. An empty array that meets
    // the bounds passes, as all_of holds for no elements.
    const double length = static_cast<double>(answer.size());
    const Json& min = member(choice, "min");
    const Json& max = member(choice, "max");
    if ((min.is_number() && length < core::numberOf(min)) || (max.is_number() && length > core::numberOf(max))) {
      return false;
    }
    return std::all_of(answer.begin(), answer.end(),
                       [&](const Json& element) { return elementMatches(element, choice); });
  }
  // A number answer to a number choice is held to the bounds alone; for other kinds a number has
  // to match an option like any other answer.
  if (answer.is_number() && core::textEquals(member(choice, "kind"), "number")) {
    return withinBounds(core::numberOf(answer), choice);
  }
  return elementMatches(answer, choice);
}

std::string chooseCommandId(std::string_view choiceId, std::int64_t stateVersion) {
  return "desktop-v2-choose-" + std::string(choiceId) + "-" + std::to_string(stateVersion);
}

std::optional<Json> buildChooseCommand(const V2ChoiceState& state, const Json& answer, std::string_view commandId) {
  // canAnswerChoice also refuses a state without a choice, so the dereference below has a record
  // to read.
  if (state.status != V2ChoiceStatus::Pending || !canAnswerChoice(state, answer)) return std::nullopt;
  const Json& choice = *state.choice;
  Json command = Json::object();
  command["type"] = "choose";
  command["commandId"] = commandId;
  // Copied from the choice as JSON, so the command names the version at which the choice was
  // offered, not a later one.
  command["stateVersion"] = member(choice, "stateVersion");
  command["choiceId"] = member(choice, "choiceId");
  command["answer"] = answer;
  return command;
}

}  // namespace lumenfall::v2
