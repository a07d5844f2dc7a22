// Chain, priority, scoring, battlefields and combat of a projection.
#include "client/core/json_access.h"
#include "client/v2/projection_parts.h"

namespace lumenfall::v2::detail {
namespace {

using core::member;

// The source fields are optional, but the other four must be present with known values. The viewer
// matters only for an item whose source is marked owner-only.
bool isChainItem(const Json& value, Viewer viewer) {
  if (!core::hasAllowedKeys(value, {"itemId", "controllerPlayerId", "status", "kind"},
                            {"sourceObjectId", "sourceVisibility"})) {
    return false;
  }
  const Json& controller = member(value, "controllerPlayerId");
  if (!isText(member(value, "itemId")) || !isText(controller) ||
      !core::isOneOf(member(value, "status"), {"pending", "finalized", "resolving"}) ||
      !core::isOneOf(member(value, "kind"), {"spell", "unit", "gear", "activated", "triggered", "add", "unknown"})) {
    return false;
  }
  const Json& source = member(value, "sourceObjectId");
  const Json& sourceVisibility = member(value, "sourceVisibility");
  // A source id must come with its visibility. The reverse is allowed: a visibility may stand
  // without an id, which tells that a source exists without naming it.
  if (!source.is_discarded() && (!isText(source) || sourceVisibility.is_discarded())) return false;
  if (sourceVisibility.is_discarded()) return true;
  // An owner-only mark is accepted only in the controller's own projection. With controller "p1"
  // it passes for viewer "p1" and fails for "p2" or for no viewer, and that failure rejects the
  // whole chain.
  if (!core::isOneOf(sourceVisibility, {kPublic, kOwnerOnly})) return false;
  // Whose card started an item is the controller's secret until it is revealed.
  return !core::textEquals(sourceVisibility, kOwnerOnly) || isViewer(controller, viewer);
}

bool isScoringPlayer(const Json& value) {
  return core::hasExactKeys(value,
                            {"playerId", "points", "controlledBattlefieldIds", "scoredBattlefieldLocationIds"}) &&
         isText(member(value, "playerId")) && core::isCount(member(value, "points")) &&
         isIdList(member(value, "controlledBattlefieldIds")) && isIdList(member(value, "scoredBattlefieldLocationIds"));
}

// All four fields are required, and a might of 0 is valid. tableConditions reads
// `expectedPlayerId` to tell whose turn it is to assign, and mightToAssign reads the two mights.
bool isCombatDamage(const Json& value) {
  return core::hasExactKeys(value, {"attackerMight", "defenderMight", "attackerSubmitted", "expectedPlayerId"}) &&
         core::isCount(member(value, "attackerMight")) && core::isCount(member(value, "defenderMight")) &&
         member(value, "attackerSubmitted").is_boolean() && isText(member(value, "expectedPlayerId"));
}

bool isActiveCombat(const Json& value) {
  if (!core::hasAllowedKeys(value, {"status", "battlefieldId", "step"},
                            {"combatId", "attackerPlayerId", "defenderPlayerId", "damage"})) {
    return false;
  }
  const Json& step = member(value, "step");
  if (!isText(member(value, "battlefieldId")) ||
      !core::isOneOf(step, {"showdown", "damage", "cleanup", "result", "control", "end"})) {
    return false;
  }
  const Json& damage = member(value, "damage");
  // The combat id and the two players come together or not at all. If just one is present, the
  // text checks below fail on the absent others.
  const bool anySide =
      value.contains("combatId") || value.contains("attackerPlayerId") || value.contains("defenderPlayerId");
  // Without sides only a showdown is possible, and it carries no damage. Once the sides are known,
  // damage may be present or absent at any of the steps.
  if (!anySide) return core::textEquals(step, "showdown") && damage.is_discarded();
  return isText(member(value, "combatId")) && isText(member(value, "attackerPlayerId")) &&
         isText(member(value, "defenderPlayerId")) && (damage.is_discarded() || isCombatDamage(damage));
}

}  // namespace

// The viewer is passed down to the items, where the owner-only rule needs it. An empty item list
// is valid, and both player ids must be present, though either may be null.
bool isChain(const Json& value, Viewer viewer) {
  return core::hasExactKeys(value, {"status", "phase", "priorityPlayerId", "focusPlayerId", "items"}) &&
         core::isOneOf(member(value, "status"), {"open", "closed", "handoff"}) &&
         core::isOneOf(member(value, "phase"), {"open", "finalize", "execute", "resolve", "await-commit", "handoff"}) &&
         isNullOrText(member(value, "priorityPlayerId")) && isNullOrText(member(value, "focusPlayerId")) &&
         isArrayOf(member(value, "items"), [viewer](const Json& item) { return isChainItem(item, viewer); });
}

// Null stands for nobody, but it has to be written out: a projection that leaves a player key out
// fails the exact key check.
bool isPriority(const Json& value) {
  return core::hasExactKeys(value, {"playerId", "focusPlayerId", "window"}) &&
         isNullOrText(member(value, "playerId")) && isNullOrText(member(value, "focusPlayerId")) &&
         core::isOneOf(member(value, "window"), {"open", "closed", "showdown", "choice"});
}

// The order of `battlefieldLocationIds` carries meaning beyond this check, since moveDestinations
// lists the battlefields in that order.
bool isScoring(const Json& value) {
  return core::hasExactKeys(value, {"victoryScore", "battlefieldLocationIds", "players"}) &&
         core::isCount(member(value, "victoryScore")) && isIdList(member(value, "battlefieldLocationIds")) &&
         isArrayOf(member(value, "players"), isScoringPlayer);
}

// The occupant ids must be distinct text. damageTargets later uses this list to confirm that a
// unit really stands on the battlefield being fought over.
bool isBattlefield(const Json& value) {
  return core::hasExactKeys(
             value, {"battlefieldId", "controllerPlayerId", "contestedByPlayerId", "staged", "occupantObjectIds"}) &&
         isText(member(value, "battlefieldId")) && isNullOrText(member(value, "controllerPlayerId")) &&
         isNullOrText(member(value, "contestedByPlayerId")) &&
         core::isOneOf(member(value, "staged"), {"none", "showdown", "combat"}) &&
         isIdList(member(value, "occupantObjectIds"));
}

bool isCombat(const Json& value) {
  const Json& status = member(value, "status");
  // An inactive combat may hold nothing but its status, so one that still carries a combat id or
  // damage is rejected. An unknown status fails as well.
  if (core::textEquals(status, "none")) return core::hasExactKeys(value, {"status"});
  if (core::textEquals(status, "active")) return isActiveCombat(value);
  return false;
}

}  // namespace lumenfall::v2::detail
