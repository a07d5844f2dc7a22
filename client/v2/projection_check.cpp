/*
 * Checks a whole match projection from the outside in: exact keys first, then the viewer, the
 * header fields and players, and last the lists and records. The viewer is taken from the
 * projection itself and handed down to the zone, object, chain, choice and event checks, because
 * what may appear depends on who is looking. A zone record runs the object check on its own
 * objects, so they obey the same rules as those in the top-level list. One failed check refuses
 * the whole projection.
 */
#include "client/v2/projection_checks.h"

#include <unordered_set>

#include "client/core/json_access.h"
#include "client/v2/event_checks.h"
#include "client/v2/projection_parts.h"

namespace lumenfall::v2 {
namespace {

using core::member;

// Zones whose contents are secret to everyone: neither their order nor a card's identity is sent.
bool isSecretZone(const Json& zone) {
  // Takes no viewer, so these zones are closed to their owner as well, unlike the hand, which its
  // owner may see.
  return core::isOneOf(zone, {"deck", "rune-deck", "facedown"});
}

// Each key must be a known zone name, but a known zone may be left out: the loop looks only at the
// keys that were sent.
bool isPlayerZoneCounts(const Json& value) {
  if (!isV2CountMap(value)) return false;
  for (const auto& [zone, count] : value.get_ref<const Json::object_t&>()) {
    bool known = false;
    for (const std::string_view name : kZoneNames) known = known || name == zone;
    if (!known) return false;
  }
  return true;
}

// Players with distinct ids, one of which is the active player.
bool hasPlayers(const Json& players, const Json& activePlayerId) {
  // isPlayer has to pass for the whole array before the loop, which reads each playerId as text
  // without testing it again.
  if (!isArrayOf(players, detail::isPlayer) || players.empty() || !isText(activePlayerId)) return false;
  std::unordered_set<std::string_view> ids;
  for (const Json& player : players.get_ref<const Json::array_t&>()) {
    // insert reports false for an id already in the set, so players p1, p2, p1 fail at the third.
    // The set holds views into the JSON, which stays unchanged during the check.
    if (!ids.insert(core::textOf(member(player, "playerId"))).second) return false;
  }
  return ids.contains(core::textOf(activePlayerId));
}

// A missing key comes back from member as a discarded value and passes; a key that is present must
// satisfy the check.
template <typename Check>
bool isAbsentOr(const Json& record, std::string_view key, Check&& check) {
  const Json& value = member(record, key);
  return value.is_discarded() || check(value);
}

}  // namespace

bool isV2Location(const Json& value) {
  const Json& kind = member(value, "kind");
  if (core::textEquals(kind, "base")) {
    // Exact keys keep the two kinds apart: a base that also carries a battlefieldId is refused
    // rather than read as either.
    return core::hasExactKeys(value, {"kind", "playerId"}) && isText(member(value, "playerId"));
  }
  if (core::textEquals(kind, "battlefield")) {
    return core::hasExactKeys(value, {"kind", "battlefieldId"}) && isText(member(value, "battlefieldId"));
  }
  return false;
}

namespace detail {

bool isPlayer(const Json& value) {
  if (!core::hasExactKeys(value, {"playerId", "name", "score", "energy", "xp", "handCount", "deckCount",
                                  "runeDeckCount", "power", "zoneCounts"})) {
    return false;
  }
  for (const std::string_view count : {"score", "energy", "xp", "handCount", "deckCount", "runeDeckCount"}) {
    if (!core::isCount(member(value, count))) return false;
  }
  return isText(member(value, "playerId")) && isText(member(value, "name")) && isV2CountMap(member(value, "power")) &&
         isPlayerZoneCounts(member(value, "zoneCounts"));
}

bool isZone(const Json& value, Viewer viewer) {
  if (!core::hasAllowedKeys(value, {"zone", "ownerPlayerId", "count"}, {"objects", "order"})) return false;
  const Json& zone = member(value, "zone");
  const Json& owner = member(value, "ownerPlayerId");
  const Json& count = member(value, "count");
  if (!isZoneName(zone) || !isText(owner) || !core::isCount(count)) return false;
  const Json& objects = member(value, "objects");
  const Json& order = member(value, "order");
  // A secret zone may tell only its count. An empty objects or order list is refused too, since
  // the test is for presence, not content.
  if (isSecretZone(zone) && (!objects.is_discarded() || !order.is_discarded())) return false;
  if (!order.is_discarded() && !isIdList(order)) return false;
  // Leaving before the hand rule matters: another player's hand sent as a bare count of 5 is
  // accepted, and it is refused only once it lists objects.
  if (objects.is_discarded()) return true;
  if (core::textEquals(zone, "hand") && !isViewer(owner, viewer)) return false;
  // When objects are listed, the count must agree with them: count 3 with two objects fails. The
  // viewer is passed on, so each object is also tested for what this viewer may see.
  return isArrayOf(objects, [viewer](const Json& object) { return isObject(object, viewer); }) &&
         core::numberEquals(count, static_cast<double>(objects.size()));
}

// Checks shape first and visibility after, since the later rules read faceDown as a boolean and
// compare the owner as text. Visibility is judged by the owner; controllerPlayerId plays no part
// in it, so controlling another player's object does not open it to the viewer.
bool isObject(const Json& value, Viewer viewer) {
  if (!core::hasAllowedKeys(value, {"objectId", "zone", "ownerPlayerId", "faceDown", "visibility"},
                            {"zoneEntryId", "controllerPlayerId", "cardId", "name", "location", "exhausted", "damage",
                             "might", "counters"})) {
    return false;
  }
  const Json& zone = member(value, "zone");
  const Json& owner = member(value, "ownerPlayerId");
  const Json& faceDown = member(value, "faceDown");
  const Json& visibility = member(value, "visibility");
  if (!isText(member(value, "objectId")) || !isZoneName(zone) || !isText(owner) || !faceDown.is_boolean() ||
      !core::isOneOf(visibility, {kPublic, kOwnerOnly})) {
    return false;
  }
  const bool fieldsValid = isAbsentOr(value, "zoneEntryId", [](const Json& v) { return core::isCount(v); }) &&
                           isAbsentOr(value, "controllerPlayerId", isText) && isAbsentOr(value, "cardId", isText) &&
                           isAbsentOr(value, "name", isText) && isAbsentOr(value, "location", isV2Location) &&
                           isAbsentOr(value, "exhausted", [](const Json& v) { return v.is_boolean(); }) &&
                           isAbsentOr(value, "damage", [](const Json& v) { return core::isCount(v); }) &&
                           isAbsentOr(value, "might", [](const Json& v) { return core::isCount(v); }) &&
                           isAbsentOr(value, "counters", isV2CountMap);
  if (!fieldsValid) return false;

  const bool hasCardId = value.contains("cardId");
  if (faceDown.get<bool>() && hasCardId) return false;
  // Even the owner gets no card id or name for an object in a secret zone. The object itself may
  // still be listed.
  if (isSecretZone(zone) && (hasCardId || value.contains("name"))) return false;
  if (core::textEquals(visibility, kOwnerOnly) && !isViewer(owner, viewer)) return false;
  // Not covered by the line above: an object in another player's hand that is marked public passes
  // that test and is stopped here.
  if (core::textEquals(zone, "hand") && !isViewer(owner, viewer)) return false;
  return true;
}

}  // namespace detail

bool isV2Projection(const Json& value) {
  if (!core::hasAllowedKeys(value,
                            {"projectionContract", "protocolVersion", "rulesetVersion", "matchId", "viewerPlayerId",
                             "stateVersion", "eventSeq", "phase", "turnNumber", "activePlayerId", "players", "zones",
                             "objects", "chain", "priority", "scoring", "pendingChoice", "winnerPlayerId", "events"},
                            {"battlefields", "combat", "actionOptions"})) {
    return false;
  }
  const Json& viewerPlayerId = member(value, "viewerPlayerId");
  if (!isNullOrText(viewerPlayerId)) return false;
  // Fixed before any list is examined, because each viewer-dependent check below must use the same
  // viewer.
  const Viewer viewer = viewerOf(viewerPlayerId);

  // Turn numbers start at 1, so 0 is refused, while the two version counters may be 0. The active
  // player must be one of the listed players, which hasPlayers tests.
  const bool header =
      core::textEquals(member(value, "projectionContract"), kProjectionContract) &&
      core::textEquals(member(value, "protocolVersion"), kProtocolVersion) &&
      core::textEquals(member(value, "rulesetVersion"), kRulesetVersion) && isText(member(value, "matchId")) &&
      core::isCount(member(value, "stateVersion")) && core::isCount(member(value, "eventSeq")) &&
      core::isOneOf(member(value, "phase"), core::KeyList(kPhases)) && core::isCount(member(value, "turnNumber"), 1) &&
      hasPlayers(member(value, "players"), member(value, "activePlayerId")) &&
      isNullOrText(member(value, "winnerPlayerId"));
  if (!header) return false;

  // Turns a check that needs a viewer into the one-argument form isArrayOf calls for each element.
  // Both values are captured by copy, so the returned check does not depend on this lambda.
  const auto forViewer = [viewer](bool (*check)(const Json&, Viewer)) {
    return [viewer, check](const Json& element) { return check(element, viewer); };
  };
  return isArrayOf(member(value, "zones"), forViewer(detail::isZone)) &&
         isArrayOf(member(value, "objects"), forViewer(detail::isObject)) &&
         detail::isChain(member(value, "chain"), viewer) && detail::isPriority(member(value, "priority")) &&
         detail::isScoring(member(value, "scoring")) &&
         detail::isPendingChoice(member(value, "pendingChoice"), viewer) &&
         isArrayOf(member(value, "events"), forViewer(isEmbeddedEvent)) &&
         isAbsentOr(value, "battlefields", [](const Json& list) { return isArrayOf(list, detail::isBattlefield); }) &&
         isAbsentOr(value, "combat", detail::isCombat) && isAbsentOr(value, "actionOptions", detail::isActionOptions);
}

}  // namespace lumenfall::v2
