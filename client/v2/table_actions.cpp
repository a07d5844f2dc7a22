// Offered controls and command records of the v2 table.
#include "client/v2/table_actions.h"

#include <algorithm>
#include <set>

#include "client/core/json_access.h"
#include "client/v2/choice_options.h"
#include "client/v2/object_names.h"

namespace lumenfall::v2 {

using core::member;

namespace {

// This is 2^53 - 1, up to which a double holds whole numbers exactly. It caps a single typed
// amount, the might and the running sum in damageAssignment.
constexpr std::int64_t kMaxSafeInteger = 9007199254740991;

// Both sides must be strings, so a null or absent viewer matches nobody, even when the player id
// is null too. Such a viewer gets no priority, exchange or damage duty from tableConditions.
bool isViewerId(const Json& playerId, const Json& viewer) {
  return viewer.is_string() && playerId.is_string() && core::textOf(playerId) == core::textOf(viewer);
}

bool onZone(const Json& object) {
  return core::isOneOf(member(object, "zone"), {"base", "battlefield", "board"});
}

// The leading zero test rejects "0" as well as "05", so an accepted amount is at least 1. The 16
// character limit keeps the sum below 10^16, well inside 64 bits, which is why the safe integer
// bound can wait until after the loop. For "12" the loop goes 1, then 1 * 10 + 2 = 12.
std::optional<std::int64_t> wholeAmount(std::string_view text) {
  if (text.empty() || text.size() > 16 || text.front() == '0') return std::nullopt;
  std::int64_t amount = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    amount = amount * 10 + (c - '0');
  }
  if (amount > kMaxSafeInteger) return std::nullopt;
  return amount;
}

}  // namespace

V2TableConditions tableConditions(const V2SessionSnapshot& snapshot) {
  V2TableConditions c;
  c.pending = !snapshot.pendingCommandIds.empty();
  c.expired = snapshot.state.choice.status == V2ChoiceStatus::Expired;
  const Json* projection = snapshot.state.projection.get();
  // Without a projection only `pending` and `expired` are filled in. The other fields keep their
  // defaults, and since `canCommand` defaults to false no control is offered.
  if (projection == nullptr) return c;
  const Json& viewer = member(*projection, "viewerPlayerId");
  const Json& choice = member(*projection, "pendingChoice");
  const Json& options = member(*projection, "actionOptions");
  const Json& combat = member(*projection, "combat");
  const bool winner = member(*projection, "winnerPlayerId").is_string();

  c.hasPriority = isViewerId(member(member(*projection, "priority"), "playerId"), viewer);
  c.noChoice = core::textEquals(member(choice, "status"), "none");
  c.canCommand = snapshot.state.connectionStatus == V2ConnectionStatus::Connected && !winner && !c.pending;
  c.setup = core::textEquals(member(*projection, "phase"), "setup");
  c.ended = core::textEquals(member(*projection, "phase"), "ended") || winner;
  // This says that the exchange choice belongs to the viewer, whatever the connection or pending
  // commands. It therefore stays true while a command is in flight, when `canExchange` is already
  // false.
  c.exchangeOpen = c.setup && core::textEquals(member(choice, "status"), "pending") &&
                   core::textEquals(member(choice, "kind"), "select-objects") &&
                   isViewerId(member(choice, "ownerPlayerId"), viewer);
  c.canExchange = c.canCommand && c.exchangeOpen && !c.expired;
  // Passing, ending the turn, advancing and playing share this gate: connected, no winner, no
  // command in flight, no open choice and no expired choice.
  const bool free = c.canCommand && c.noChoice && !c.expired;
  c.canPlay = !c.setup && free && c.hasPriority;
  const Json& canPass = member(options, "canPass");
  // A boolean from the projection overrides priority in both directions: false blocks a viewer who
  // has priority, and true lets one pass without it. Priority decides only when the flag is absent
  // or not a boolean.
  c.canPass = free && (canPass.is_boolean() ? canPass.get<bool>() : c.hasPriority);
  // Comparing with a JSON true, rather than reading a bool, makes an absent or mistyped flag count
  // as no.
  c.canEndTurn = free && member(options, "canEndTurn") == Json(true);
  c.canAdvance = free && member(options, "canAdvance") == Json(true);

  const bool damageStep =
      core::textEquals(member(combat, "status"), "active") && core::textEquals(member(combat, "step"), "damage");
  const Json& damage = member(combat, "damage");
  // Outside an active damage step both damage flags stay false. Inside it the expected player
  // decides: another player's turn sets `waitingForDamage`, while the viewer's own turn sets
  // `damageDuty` only if there is a combat id to answer with.
  if (damageStep && core::isRecord(damage)) {
    const bool mine = isViewerId(member(damage, "expectedPlayerId"), viewer);
    c.damageDuty = mine && member(combat, "combatId").is_string();
    c.waitingForDamage = !mine;
  }
  return c;
}

std::string destinationKey(const V2Destination& destination) {
  return (destination.kind == V2Destination::Kind::Base ? "base:" : "battlefield:") + destination.id;
}

// Inverse of destinationKey. It splits at the first colon only, so an id may hold colons itself:
// "base:a:b" gives the base of "a:b". A key without a colon or with another kind gives none.
std::optional<V2Destination> destinationFromKey(std::string_view key) {
  const auto colon = key.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view kind = key.substr(0, colon);
  const std::string id(key.substr(colon + 1));
  if (kind == "base") return V2Destination{V2Destination::Kind::Base, id};
  if (kind == "battlefield") return V2Destination{V2Destination::Kind::Battlefield, id};
  return std::nullopt;
}

// The pointers refer to elements inside `projection`, so it must stay alive and unchanged while
// they are used. The same holds for placementGroups, playToUse, movers and damageTargets.
std::vector<const Json*> playsOf(const Json& projection, std::string_view cardObjectId) {
  std::vector<const Json*> plays;
  for (const Json& play : core::itemsOf(member(member(projection, "actionOptions"), "plays"))) {
    if (core::textEquals(member(play, "cardObjectId"), cardObjectId)) plays.push_back(&play);
  }
  return plays;
}

bool requiresDestination(const Json& play) {
  // Only an explicit false frees a play from its destination (an absent flag compares as nothing).
  return !(member(play, "requiresDestination") == Json(false));
}

std::vector<V2PlacementGroup> placementGroups(const Json& projection, std::string_view cardObjectId) {
  std::vector<V2PlacementGroup> groups;
  for (const Json* play : playsOf(projection, cardObjectId)) {
    if (!requiresDestination(*play)) continue;
    const auto destination = destinationOf(member(*play, "destination"));
    // A play that needs a destination but has no readable one cannot be placed, so it joins no
    // group.
    if (!destination) continue;
    const std::string key = destinationKey(*destination);
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.key == key; });
    if (group == groups.end()) {
      groups.push_back({key, *destination, {}});
      // The push may have moved the vector's storage, so the iterator is taken again instead of
      // reusing the one from the search.
      group = groups.end() - 1;
    }
    group->plays.push_back(play);
  }
  return groups;
}

// A play that needs no destination wins at once, even if a placement was chosen. Otherwise a
// chosen key that matches no group gives null rather than another place. With nothing chosen, one
// group is used directly, while two groups give null until the player picks.
const Json* playToUse(const Json& projection, std::string_view cardObjectId, std::string_view chosenPlacement) {
  for (const Json* play : playsOf(projection, cardObjectId)) {
    if (!requiresDestination(*play)) return play;
  }
  const auto groups = placementGroups(projection, cardObjectId);
  if (!chosenPlacement.empty()) {
    for (const auto& group : groups) {
      if (group.key == chosenPlacement) return group.plays.front();
    }
    return nullptr;
  }
  return groups.size() == 1 ? groups.front().plays.front() : nullptr;
}

// The entry id is part of the key, so the same object under another zone entry gets another key:
// object "u1" with entry 3 becomes "u1:3".
std::string targetOptionKey(const Json& option) {
  const Json& ref = member(option, "objectRef");
  return std::string(core::textOf(member(ref, "objectId"))) + ":" +
         std::to_string(core::countOf(member(ref, "zoneEntryId")));
}

// Takes the first play, in projection order, that needs no destination or matches the given one,
// then fits the targets to that play's requirements alone. If they fail there, later plays are not
// tried.
std::optional<Json> buildPlayCommand(const Json& projection, std::string_view cardObjectId,
                                     const std::optional<V2Destination>& destination,
                                     const std::vector<V2PlayTarget>& targets) {
  const Json* chosen = nullptr;
  for (const Json* play : playsOf(projection, cardObjectId)) {
    if (!requiresDestination(*play) || destinationOf(member(*play, "destination")) == destination) {
      chosen = play;
      break;
    }
  }
  if (chosen == nullptr) return std::nullopt;
  const bool needsDestination = requiresDestination(*chosen);
  // The destination is read from the chosen play, not from the argument, so one passed along with
  // a play that needs none is left out of the command.
  const std::optional<V2Destination> sent =
      needsDestination ? destinationOf(member(*chosen, "destination")) : std::nullopt;
  const Json& requirements = member(*chosen, "targetRequirements");
  // With no list of requirements there is nothing to sort the targets by, so they go out in the
  // order given.
  if (!requirements.is_array()) return playCommand(cardObjectId, sent, targets);

  // Targets are sent in the order of the requirements, not the order picked. If B and then A were
  // picked, and the first requirement offers A and the second B, the command carries A, B. `used`
  // keeps a target that fits two requirements from being sent twice.
  std::vector<bool> used(targets.size(), false);
  std::vector<V2PlayTarget> assigned;
  for (const Json& requirement : core::itemsOf(requirements)) {
    std::int64_t matched = 0;
    for (std::size_t i = 0; i < targets.size(); ++i) {
      const bool fits = std::any_of(core::itemsOf(member(requirement, "options")).begin(),
                                    core::itemsOf(member(requirement, "options")).end(), [&](const Json& option) {
                                      const Json& ref = member(option, "objectRef");
                                      // Both ids must agree, so a target picked under an earlier
                                      // zone entry of the same object no longer fits.
                                      return core::textEquals(member(ref, "objectId"), targets[i].objectId) &&
                                             targets[i].zoneEntryId == core::countOf(member(ref, "zoneEntryId"));
                                    });
      if (!fits) continue;
      // Counted before the `used` test, so a target that an earlier requirement took still counts
      // towards this one's min and max.
      ++matched;
      if (!used[i]) {
        used[i] = true;
        assigned.push_back(targets[i]);
      }
    }
    if (matched < core::countOf(member(requirement, "min")) || matched > core::countOf(member(requirement, "max"))) {
      return std::nullopt;
    }
  }
  // A target that fits no requirement voids the whole command instead of being dropped silently.
  if (std::find(used.begin(), used.end(), false) != used.end()) return std::nullopt;
  return playCommand(cardObjectId, sent, assigned);
}

// The zone name alone is not enough. An object in zone "battlefield" without a location is not on
// the board, while one in zone "base" without a location is, through the fallback in baseOwnerOf.
bool onBoard(const Json& object) {
  if (!onZone(object)) return false;
  return baseOwnerOf(object).has_value() || core::textEquals(member(member(object, "location"), "kind"), "battlefield");
}

std::optional<std::string> baseOwnerOf(const Json& object) {
  if (!onZone(object)) return std::nullopt;
  const Json& location = member(object, "location");
  if (core::textEquals(member(location, "kind"), "base") && member(location, "playerId").is_string()) {
    return std::string(core::textOf(member(location, "playerId")));
  }
  // The fallback needs the location to be absent altogether. A location that is present but null
  // or of another kind gives no owner.
  if (location.is_discarded() && core::textEquals(member(object, "zone"), "base")) {
    return std::string(controllerOf(object));
  }
  return std::nullopt;
}

// Walks the objects rather than the moves, so an object with several offered destinations appears
// once. It must be named by a move, be controlled by the viewer and be on the board; a projection
// without a viewer yields nothing.
std::vector<const Json*> movers(const Json& projection) {
  const Json& viewer = member(projection, "viewerPlayerId");
  std::set<std::string, std::less<>> movable;
  for (const Json& move : core::itemsOf(member(member(projection, "actionOptions"), "moves"))) {
    movable.emplace(core::textOf(member(move, "objectId")));
  }
  std::vector<const Json*> found;
  for (const Json* object : projectedObjects(projection)) {
    if (!viewer.is_string() || controllerOf(*object) != core::textOf(viewer) || !onBoard(*object)) continue;
    if (movable.contains(core::textOf(member(*object, "objectId")))) found.push_back(object);
  }
  return found;
}

// Builds the candidates in display order first and then keeps those that a move names, so the
// order of the moves has no effect. A move to a place outside the candidates, such as another
// player's base, is not offered.
std::vector<V2Destination> moveDestinations(const Json& projection, std::string_view objectId) {
  std::vector<V2Destination> candidates;
  const Json& viewer = member(projection, "viewerPlayerId");
  if (viewer.is_string()) candidates.push_back({V2Destination::Kind::Base, std::string(core::textOf(viewer))});
  for (const Json& id : core::itemsOf(member(member(projection, "scoring"), "battlefieldLocationIds"))) {
    candidates.push_back({V2Destination::Kind::Battlefield, std::string(core::textOf(id))});
  }
  std::vector<V2Destination> offered;
  for (const V2Destination& candidate : candidates) {
    for (const Json& move : core::itemsOf(member(member(projection, "actionOptions"), "moves"))) {
      if (core::textEquals(member(move, "objectId"), objectId) &&
          destinationOf(member(move, "destination")) == candidate) {
        offered.push_back(candidate);
        // Stopping at the first match keeps a destination from being listed twice when two moves
        // share it.
        break;
      }
    }
  }
  return offered;
}

// The viewer's side of the combat selects the field, the attacker's being tried first. A viewer on
// neither side, or a might that is not a count, gives none, which damageAssignment turns into no
// assignment.
std::optional<std::int64_t> mightToAssign(const Json& projection) {
  const Json& viewer = member(projection, "viewerPlayerId");
  const Json& combat = member(projection, "combat");
  const Json& damage = member(combat, "damage");
  if (isViewerId(member(combat, "attackerPlayerId"), viewer) && core::isCount(member(damage, "attackerMight"))) {
    return core::countOf(member(damage, "attackerMight"));
  }
  if (isViewerId(member(combat, "defenderPlayerId"), viewer) && core::isCount(member(damage, "defenderMight"))) {
    return core::countOf(member(damage, "defenderMight"));
  }
  return std::nullopt;
}

std::vector<const Json*> damageTargets(const Json& projection) {
  const Json& viewer = member(projection, "viewerPlayerId");
  const Json& battlefieldId = member(member(projection, "combat"), "battlefieldId");
  std::set<std::string, std::less<>> occupants;
  for (const Json& battlefield : core::itemsOf(member(projection, "battlefields"))) {
    if (!(member(battlefield, "battlefieldId") == battlefieldId)) continue;
    for (const Json& id : core::itemsOf(member(battlefield, "occupantObjectIds"))) {
      occupants.emplace(core::textOf(id));
    }
  }
  std::vector<const Json*> targets;
  // Two null ids compare equal, so without this test an object with a null battlefield id could
  // pass the comparison below.
  if (!battlefieldId.is_string()) return targets;
  for (const Json* object : projectedObjects(projection)) {
    const Json& location = member(*object, "location");
    if (!onZone(*object) || !core::textEquals(member(location, "kind"), "battlefield") ||
        !(member(location, "battlefieldId") == battlefieldId)) {
      continue;
    }
    if (viewer.is_string() && controllerOf(*object) == core::textOf(viewer)) continue;
    if (!member(*object, "might").is_number()) continue;
    // The object's own location and the battlefield's occupant list must agree before it can be
    // hit.
    if (occupants.contains(core::textOf(member(*object, "objectId")))) targets.push_back(object);
  }
  return targets;
}

std::optional<std::vector<V2DamageAssignment>> damageAssignment(std::string_view combatId,
                                                                std::optional<std::int64_t> might,
                                                                const std::vector<const Json*>& targets,
                                                                const std::vector<std::string>& amounts) {
  // `amounts[i]` belongs to `targets[i]`, so the sizes must match. A might of 0 passes this test
  // but still ends in none, because there is at least one target and each amount is at least 1.
  if (combatId.empty() || !might || *might < 0 || *might > kMaxSafeInteger || targets.empty() ||
      amounts.size() != targets.size()) {
    return std::nullopt;
  }
  std::vector<V2DamageAssignment> assignments;
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const auto amount = wholeAmount(amounts[i]);
    // Subtracting from the bound tests the sum before it is formed. For a might of 5 and two
    // targets, "3" and "2" are accepted; "5" and an empty text are not, since each target needs an
    // amount.
    if (!amount || sum > kMaxSafeInteger - *amount) return std::nullopt;
    sum += *amount;
    assignments.push_back({std::string(core::textOf(member(*targets[i], "objectId"))), *amount});
  }
  if (sum != *might) return std::nullopt;
  return assignments;
}

bool isObjectChoiceKind(std::string_view kind) {
  return kind == "select-objects" || kind == "order";
}

// Decides whether the answer is an array or a single element. The object kinds give an array even
// with a max of 1; other kinds need a numeric max above 1.
bool isMultiSelect(const Json& choice) {
  const Json& max = member(choice, "max");
  return isObjectChoiceKind(core::textOf(member(choice, "kind"))) || (max.is_number() && core::numberOf(max) > 1);
}

// Checks the count only for the object kinds: "order" needs as many entries as there are options,
// and "select-objects" keeps to min and, if numeric, max. Other kinds pass here and have their
// bounds tested in buildChoiceAnswer.
bool choiceCountRight(const Json& choice, const std::vector<std::string>& selection) {
  const std::string_view kind = core::textOf(member(choice, "kind"));
  if (kind == "order") return selection.size() == core::itemsOf(member(choice, "options")).size();
  if (!isObjectChoiceKind(kind)) return true;
  const auto size = static_cast<std::int64_t>(selection.size());
  const Json& max = member(choice, "max");
  return size >= core::countOf(member(choice, "min")) && (!max.is_number() || size <= core::countOf(max));
}

// The answer's shape depends on the kind: a number for "number", a boolean for "optional" without
// options, an array for a multi-select, and otherwise one element. None means that the selection
// cannot be sent as it stands.
std::optional<Json> buildChoiceAnswer(const Json& choice, const std::vector<std::string>& selection,
                                      bool optionalAnswer, std::string_view numberText) {
  const std::string_view kind = core::textOf(member(choice, "kind"));
  const auto& options = core::itemsOf(member(choice, "options"));
  if (kind == "number") {
    const std::string_view text = core::trimWhiteSpace(numberText);
    if (text.empty()) return std::nullopt;
    // Parsing with exceptions turned off gives a discarded value for malformed text such as "12x",
    // which then fails the number test.
    const Json parsed = Json::parse(text, nullptr, false);
    if (!parsed.is_number() || !core::isSafeInteger(parsed)) return std::nullopt;
    return parsed;
  }
  if (kind == "optional" && options.empty()) return Json(optionalAnswer);

  std::set<std::string, std::less<>> seen;
  Json elements = Json::array();
  bool anyObjectRef = false;
  for (const std::string& id : selection) {
    // An id picked twice, or one that the choice does not offer, rejects the whole answer. The
    // elements keep the selection's order, which is what an "order" choice conveys.
    if (!seen.insert(id).second) return std::nullopt;
    const auto option = std::find_if(options.begin(), options.end(),
                                     [&](const Json& o) { return core::textEquals(member(o, "id"), id); });
    if (option == options.end()) return std::nullopt;
    anyObjectRef = anyObjectRef || core::isRecord(member(*option, "objectRef"));
    elements.push_back(answerElementFor(kind, *option));
  }
  const auto count = static_cast<std::int64_t>(selection.size());
  const Json& min = member(choice, "min");
  const Json& max = member(choice, "max");
  if ((min.is_number() && count < core::countOf(min)) || (max.is_number() && count > core::countOf(max))) {
    return std::nullopt;
  }
  // An ordering of objects must name all of them, even if min and max would allow fewer.
  if (kind == "order" && anyObjectRef && selection.size() != options.size()) return std::nullopt;
  if (isMultiSelect(choice)) return elements;
  // An empty selection can be a valid multi-select answer, sent as [], when min allows it. A
  // single answer has no such form, so it gives none.
  if (elements.empty()) return std::nullopt;
  return elements.front();
}

}  // namespace lumenfall::v2
