// The pending choice and the action options of a projection, with the choice options both use.
#include <string>
#include <unordered_set>

#include "client/core/json_access.h"
#include "client/v2/choice_options.h"
#include "client/v2/projection_checks.h"
#include "client/v2/projection_parts.h"

namespace lumenfall::v2 {
namespace {

using core::member;

// Two references to one object under different zoneEntryId values count as different options,
// because choiceOptionKey joins both fields.
bool isObjectRef(const Json& value) {
  return core::hasExactKeys(value, {"objectId", "zoneEntryId"}) && isText(member(value, "objectId")) &&
         core::isCount(member(value, "zoneEntryId"));
}

// Null, arrays and objects are refused, and a number must also pass core::isJsonValue.
bool isOptionValue(const Json& value) {
  return value.is_string() || value.is_boolean() || (value.is_number() && core::isJsonValue(value));
}

// How an option's objectRef is treated: Required for play targets, Allowed for select-objects and
// order choices, Forbidden for the other choice kinds.
enum class ObjectRefRule { Required, Allowed, Forbidden };

bool isChoiceOption(const Json& value, ObjectRefRule rule) {
  if (!core::hasAllowedKeys(value, {"id", "label"}, {"value", "objectRef"})) return false;
  const Json& id = member(value, "id");
  const Json& optionValue = member(value, "value");
  const Json& objectRef = member(value, "objectRef");
  if (!isText(id) || !isText(member(value, "label"))) return false;
  if (!optionValue.is_discarded() && !isOptionValue(optionValue)) return false;
  if (objectRef.is_discarded()) return rule != ObjectRefRule::Required;
  // The reference must name the same object as the option: id "u1" with objectId "u1" passes, with
  // objectId "u2" it fails.
  return rule != ObjectRefRule::Forbidden && isObjectRef(objectRef) && member(objectRef, "objectId") == id;
}

bool isChoiceKindAllowingRefs(const Json& kind) {
  return core::isOneOf(kind, {"select-objects", "order"});
}

// Options of one choice, none standing for the same thing twice.
bool hasDistinctOptionKeys(const Json::array_t& options) {
  // insert reports false for a key already held: two options keyed "u1:3" fail, while "u1:3" and
  // "u1:4" pass. Callers check each option's shape first, since choiceOptionKey reads the fields
  // without checking them.
  std::unordered_set<std::string> keys;
  keys.reserve(options.size());
  for (const Json& option : options) {
    if (!keys.insert(choiceOptionKey(option)).second) return false;
  }
  return true;
}

bool isSource(const Json& value) {
  // Either field may be missing, but an empty record is refused, so a source that is present names
  // something.
  if (!core::hasAllowedKeys(value, {}, {"objectId", "name"}) || value.empty()) return false;
  const Json& objectId = member(value, "objectId");
  const Json& name = member(value, "name");
  return (objectId.is_discarded() || isText(objectId)) && (name.is_discarded() || isText(name));
}

// isPendingChoice has already checked the status text, so only the key is required here. The owner
// is checked before the prompt, source and options, whose rules depend on who owns the choice.
bool isOpenChoice(const Json& value, Viewer viewer) {
  if (!core::hasAllowedKeys(value, {"status", "choiceId", "ownerPlayerId", "stateVersion", "kind"},
                            {"options", "min", "max", "prompt", "source"})) {
    return false;
  }
  const Json& owner = member(value, "ownerPlayerId");
  const Json& kind = member(value, "kind");
  if (!isText(member(value, "choiceId")) || !isText(owner) || !core::isCount(member(value, "stateVersion")) ||
      !core::isOneOf(kind, {"optional", "mode", "select-objects", "order", "number"})) {
    return false;
  }
  const Json& min = member(value, "min");
  const Json& max = member(value, "max");
  if ((!min.is_discarded() && !core::isCount(min)) || (!max.is_discarded() && !core::isCount(max))) return false;
  // Compared only when both are given: min 3 with max 2 fails, min 3 alone passes. The line above
  // makes sure countOf reads real counts.
  if (!min.is_discarded() && !max.is_discarded() && core::countOf(min) > core::countOf(max)) return false;

  // Only the player who must answer learns what the choice offers.
  const bool ownedByViewer = isViewer(owner, viewer);
  const Json& prompt = member(value, "prompt");
  const Json& source = member(value, "source");
  // A prompt or source in a choice the viewer does not own fails the whole record; the field is
  // not dropped and the rest kept.
  if (!prompt.is_discarded() && (!ownedByViewer || !isText(prompt))) return false;
  if (!source.is_discarded() && (!ownedByViewer || !isSource(source))) return false;

  const Json& options = member(value, "options");
  // This is how a choice owned by someone else passes: without options, since a list that is
  // present needs ownedByViewer below.
  if (options.is_discarded()) return true;
  const ObjectRefRule rule = isChoiceKindAllowingRefs(kind) ? ObjectRefRule::Allowed : ObjectRefRule::Forbidden;
  // The order matters: isArrayOf runs before get_ref, which needs a real array, and before the
  // option keys are built.
  return ownedByViewer && !options.empty() &&
         isArrayOf(options, [rule](const Json& option) { return isChoiceOption(option, rule); }) &&
         hasDistinctOptionKeys(options.get_ref<const Json::array_t&>());
}

bool isTargetRequirement(const Json& value) {
  if (!core::hasExactKeys(value, {"id", "label", "kind", "min", "max", "options"})) return false;
  const Json& min = member(value, "min");
  const Json& max = member(value, "max");
  const Json& options = member(value, "options");
  if (!isText(member(value, "id")) || !isText(member(value, "label")) ||
      !core::textEquals(member(value, "kind"), "object") || !core::isCount(min) || !core::isCount(max) ||
      !options.is_array() || options.empty()) {
    return false;
  }
  const std::int64_t least = core::countOf(min);
  const std::int64_t most = core::countOf(max);
  // With 2 options, min 3 fails because it could not be met, while min 1 with max 5 passes: max
  // may exceed the list. A max of 0 fails, so a requirement leaves room for at least one target.
  if (least > most || most == 0 || least > static_cast<std::int64_t>(options.size())) return false;
  return isArrayOf(options, [](const Json& option) { return isChoiceOption(option, ObjectRefRule::Required); }) &&
         hasDistinctOptionKeys(options.get_ref<const Json::array_t&>());
}

bool isTargetRequirements(const Json& value) {
  // An empty list is refused: a play without targets leaves targetRequirements out.
  if (!isArrayOf(value, isTargetRequirement) || value.empty()) return false;
  // The set holds views into the strings of value, which must stay unchanged until the loop ends.
  std::unordered_set<std::string_view> ids;
  for (const Json& requirement : value.get_ref<const Json::array_t&>()) {
    if (!ids.insert(core::textOf(member(requirement, "id"))).second) return false;
  }
  return true;
}

bool isMoveOption(const Json& value) {
  return core::hasExactKeys(value, {"objectId", "destination"}) && isText(member(value, "objectId")) &&
         isV2Location(member(value, "destination"));
}

bool isPlayOption(const Json& value) {
  if (!core::hasAllowedKeys(value, {"cardObjectId", "destination"}, {"requiresDestination", "targetRequirements"})) {
    return false;
  }
  const Json& requiresDestination = member(value, "requiresDestination");
  const Json& requirements = member(value, "targetRequirements");
  return isText(member(value, "cardObjectId")) && isV2Location(member(value, "destination")) &&
         (requiresDestination.is_discarded() || requiresDestination.is_boolean()) &&
         (requirements.is_discarded() || isTargetRequirements(requirements));
}

// Null counts as present, so it fails like other values that are not booleans.
bool isAbsentOrBoolean(const Json& value) {
  return value.is_discarded() || value.is_boolean();
}

}  // namespace

namespace detail {

// A none choice may carry nothing but its status; a record with another status has to pass
// isOpenChoice in full.
bool isPendingChoice(const Json& value, Viewer viewer) {
  constexpr std::size_t kStatusBound = 32;
  const Json& status = member(value, "status");
  if (!core::isRecord(value) || !core::isTrimmedText(status, kStatusBound)) return false;
  if (core::textEquals(status, "none")) return core::hasExactKeys(value, {"status"});
  return isOpenChoice(value, viewer);
}

bool isActionOptions(const Json& value) {
  return core::hasAllowedKeys(value, {"canEndTurn", "moves", "plays"}, {"canAdvance", "canPass"}) &&
         member(value, "canEndTurn").is_boolean() && isAbsentOrBoolean(member(value, "canAdvance")) &&
         isAbsentOrBoolean(member(value, "canPass")) && isArrayOf(member(value, "moves"), isMoveOption) &&
         isArrayOf(member(value, "plays"), isPlayOption);
}

}  // namespace detail
}  // namespace lumenfall::v2
