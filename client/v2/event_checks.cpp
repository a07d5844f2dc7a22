/*
 * Validates protocol v2 event JSON at two levels of strictness and decides whether a viewer may be
 * shown an event. The strict check settles the audience first, then tests each payload field on
 * its own and against that audience. It knows nothing of the viewer, so the match store follows it
 * with the separate addressing check. The loose check does shape and addressing together and
 * therefore takes the viewer itself. No state is kept; the functions only read the JSON they are
 * given.
 */
#include "client/v2/event_checks.h"

#include "client/core/json_access.h"

namespace lumenfall::v2 {
namespace {

using core::member;

// An owner-only audience must name its owner, while a public or hidden one must not: a hidden
// audience with an "ownerPlayerId" fails on the extra key. An unknown visibility fails too.
bool isAudience(const Json& audience) {
  const Json& visibility = member(audience, "visibility");
  if (core::textEquals(visibility, kOwnerOnly)) {
    return core::hasExactKeys(audience, {"visibility", "ownerPlayerId"}) && isText(member(audience, "ownerPlayerId"));
  }
  return core::isOneOf(visibility, {kPublic, kHidden}) && core::hasExactKeys(audience, {"visibility"});
}

bool isPayloadField(const Json& field) {
  const Json& visibility = member(field, "visibility");
  // A field marked hidden that still carries a value or an owner is refused, so hidden content
  // cannot travel under that mark.
  if (core::textEquals(visibility, kHidden)) return core::hasExactKeys(field, {"visibility"});
  if (core::textEquals(visibility, kPublic)) {
    return core::hasExactKeys(field, {"visibility", "value"}) && core::isJsonValue(member(field, "value"));
  }
  if (core::textEquals(visibility, kOwnerOnly)) {
    return core::hasExactKeys(field, {"visibility", "ownerPlayerId", "value"}) &&
           isText(member(field, "ownerPlayerId")) && core::isJsonValue(member(field, "value"));
  }
  return false;
}

// Under a hidden audience nothing may be shown; under an owner-only audience nothing may be shown
// to a third party.
bool fitsAudience(const Json& field, const Json& audience) {
  const Json& audienceVisibility = member(audience, "visibility");
  const Json& visibility = member(field, "visibility");
  if (core::textEquals(audienceVisibility, kHidden)) return core::textEquals(visibility, kHidden);
  // Ids need comparing only when both sides are owner-only. With an audience owned by "p1", an
  // owner-only field of "p2" fails, while a public or hidden field falls through to true.
  if (core::textEquals(audienceVisibility, kOwnerOnly) && core::textEquals(visibility, kOwnerOnly)) {
    return member(field, "ownerPlayerId") == member(audience, "ownerPlayerId");
  }
  return true;
}

bool isPayload(const Json& payload, const Json& audience) {
  const auto* fields = payload.get_ptr<const Json::object_t*>();
  if (fields == nullptr) return false;
  for (const auto& [name, field] : *fields) {
    // The field's own shape is tested first, so fitsAudience only compares a known visibility. An
    // empty payload object passes.
    if (!isPayloadField(field) || !fitsAudience(field, audience)) return false;
  }
  return true;
}

bool isLooseField(const Json& field, Viewer viewer) {
  if (!core::isRecord(field)) return false;
  const Json& visibility = member(field, "visibility");
  if (core::textEquals(visibility, kHidden)) return true;
  // Only the presence of "value" is required here; its content is not examined, and extra keys do
  // not matter.
  if (core::textEquals(visibility, kPublic)) return field.contains("value");
  if (core::textEquals(visibility, kOwnerOnly)) {
    const Json& owner = member(field, "ownerPlayerId");
    return isText(owner) && isViewer(owner, viewer) && field.contains("value");
  }
  return false;
}

}  // namespace

bool isV2Event(const Json& value) {
  if (!core::hasExactKeys(value, {"contract", "seq", "eventSeq", "stateVersion", "timingPoint", "audience", "payload"}))
    return false;
  const Json& audience = member(value, "audience");
  // The audience is checked before the payload because the fields' owners are compared with the
  // audience's owner.
  return core::textEquals(member(value, "contract"), kEventContract) && core::isCount(member(value, "seq"), 1) &&
         core::isCount(member(value, "eventSeq"), 1) && core::isCount(member(value, "stateVersion")) &&
         isTimingPoint(member(value, "timingPoint")) && isAudience(audience) &&
         isPayload(member(value, "payload"), audience);
}

bool isAddressedToViewer(const Json& event, Viewer viewer) {
  const Json& audience = member(event, "audience");
  const Json& audienceVisibility = member(audience, "visibility");
  if (core::textEquals(audienceVisibility, kHidden)) return false;
  if (core::textEquals(audienceVisibility, kOwnerOnly) && !isViewer(member(audience, "ownerPlayerId"), viewer)) {
    return false;
  }
  const auto* fields = member(event, "payload").get_ptr<const Json::object_t*>();
  if (fields == nullptr) return true;
  // One owner-only field for another player withholds the whole event, its public fields included;
  // nothing is cut out of it.
  for (const auto& [name, field] : *fields) {
    if (core::textEquals(member(field, "visibility"), kOwnerOnly) &&
        !isViewer(member(field, "ownerPlayerId"), viewer)) {
      return false;
    }
  }
  return true;
}

bool isEmbeddedEvent(const Json& value, Viewer viewer) {
  if (!core::isRecord(value)) return false;
  const Json& audience = member(value, "audience");
  const auto* fields = member(value, "payload").get_ptr<const Json::object_t*>();
  // No minimum of 1 is passed for seq and eventSeq, so an event with seq 0 passes here and fails
  // isV2Event.
  if (!core::textEquals(member(value, "contract"), kEventContract) || !core::isCount(member(value, "seq")) ||
      !core::isCount(member(value, "eventSeq")) || !core::isCount(member(value, "stateVersion")) ||
      !isTimingPoint(member(value, "timingPoint")) || !core::isRecord(audience) || fields == nullptr) {
    return false;
  }
  const Json& audienceVisibility = member(audience, "visibility");
  if (core::textEquals(audienceVisibility, kHidden)) return false;
  if (core::textEquals(audienceVisibility, kOwnerOnly)) {
    const Json& owner = member(audience, "ownerPlayerId");
    if (!isText(owner) || !isViewer(owner, viewer)) return false;
  }
  for (const auto& [name, field] : *fields) {
    if (!isLooseField(field, viewer)) return false;
  }
  return true;
}

}  // namespace lumenfall::v2
