// The projection check as a whole: envelope, match header, stage dispatch and the action list.
// The record families have their own files; this one decides the order they run in.
#include <array>
#include <unordered_set>

#include "client/duel/duel_projection.h"
#include "client/duel/json_access.h"
#include "client/duel/projection_build.h"
#include "client/duel/projection_checks.h"

namespace lumenfall::duel {
namespace detail {
namespace {

using namespace std::string_view_literals;

constexpr std::array kProjectionKeys = {"projectionSchema"sv, "viewerPlayerId"sv, "match"sv, "actions"sv};
// These keys are required in every match, while the stage records below are merely allowed until
// the stage is known. After that, kSetupMatchKeys or kPlayingMatchKeys demands the exact set, so a
// new header key must be added to all three lists.
constexpr std::array kHeaderKeys = {"schemaVersion"sv, "rulesetId"sv, "matchId"sv, "dataVersion"sv, "catalogDigest"sv,
                                    "stateVersion"sv,  "eventSeq"sv,  "roster"sv,  "turnOrder"sv,   "stage"sv};
constexpr std::array kStageRecordKeys = {"setup"sv, "players"sv, "board"sv, "resources"sv, "scoring"sv, "frame"sv};
constexpr std::array kSetupMatchKeys = {"schemaVersion"sv, "rulesetId"sv,    "matchId"sv,  "dataVersion"sv,
                                        "catalogDigest"sv, "stateVersion"sv, "eventSeq"sv, "roster"sv,
                                        "turnOrder"sv,     "stage"sv,        "setup"sv};
constexpr std::array kPlayingMatchKeys = {"schemaVersion"sv, "rulesetId"sv,    "matchId"sv,  "dataVersion"sv,
                                          "catalogDigest"sv, "stateVersion"sv, "eventSeq"sv, "roster"sv,
                                          "turnOrder"sv,     "stage"sv,        "players"sv,  "board"sv,
                                          "resources"sv,     "scoring"sv,      "frame"sv};

// The order of the checks matters. checkFrame fills `frame`, which the seat and scoring checks
// use, and checkBoard fills `locations` for the resource, scoring and id checks. The && chain
// keeps that order and stops at the first failure, so no check works with facts from one that
// failed.
bool checkPlaying(const Json& match, ProjectionSchema schema, const Seats& seats) {
  if (!core::hasExactKeys(match, kPlayingMatchKeys)) return false;
  const Json& players = member(match, "players");
  if (!core::isPair(players)) return false;
  const bool v3 = hasV3Match(schema);
  FrameFacts frame;
  if (!checkFrame(member(match, "frame"), seats, hasWindowActions(schema), frame)) return false;
  if (!checkPlayerSeats(players, seats, v3, frame)) return false;
  LocationIds locations;
  return checkBoard(member(match, "board"), seats, v3, locations) &&
         checkResources(member(match, "resources"), seats, locations) &&
         checkScoring(member(match, "scoring"), seats, locations, frame.turnNumber) &&
         checkGlobalIds(match, seats, locations, v3);
}

// No actions for a spectator, outside the viewer's own mulligan decision during setup, in a
// finished match, or while a turn has yet to start.
bool actionsMayBeOffered(const Json& match, const Json& viewer, const Seats& seats) {
  // Tests whether a seat is set, not its number, so a viewer in seat 0 passes.
  if (!seats.viewerSeat) return false;
  if (textEquals(member(match, "stage"), "setup")) {
    const Json& setup = member(match, "setup");
    return !textEquals(member(setup, "stage"), "complete") &&
           textEquals(member(setup, "currentMulliganOwner"), textOf(viewer));
  }
  // The stage has been validated by now, so a match that is not in setup is playing and has a
  // frame.
  const Json& phase = member(member(match, "frame"), "phase");
  return !textEquals(phase, "ended") && !textEquals(phase, "awaiting-turn-start");
}

bool checkActions(const Json& actions, const Json& match, const Json& viewer, ProjectionSchema schema,
                  const Seats& seats) {
  const Json::array_t& list = itemsOf(actions);
  // An empty list passes before the offer rules apply, which is how a projection for a spectator
  // or a finished match gets through.
  if (list.empty()) return true;
  if (!actionsMayBeOffered(match, viewer, seats)) return false;
  // Built once for the whole list, and only after the stage records have passed their checks.
  const ActionMatchFacts facts(match, viewer);
  std::unordered_set<std::string_view> ids;
  ids.reserve(list.size());
  for (const Json& action : list) {
    const std::optional<ActionKind> kind = enumNamed<ActionKind>(member(action, "kind"), kActionKindNames);
    if (!kind) return false;
    // Payment kinds are accepted under every schema. Any other kind fails outright unless the
    // schema has window actions, and only then does checkWindowAction decide.
    const bool passes = isPaymentKind(*kind) ? checkPaymentAction(action, facts)
                                             : hasWindowActions(schema) && checkWindowAction(action, facts);
    // One failed action or one repeated id rejects the whole projection; nothing is filtered out.
    if (!passes || !ids.insert(textOf(member(action, "id"))).second) return false;
  }
  return true;
}

bool checkProjection(const Json& value, ProjectionSchema schema) {
  if (!core::hasExactKeys(value, kProjectionKeys)) return false;
  const Json& viewer = member(value, "viewerPlayerId");
  const Json& match = member(value, "match");
  const Json& actions = member(value, "actions");
  // The JSON must name the very schema asked for: a V3 projection checked as V2 fails here,
  // whatever else it holds.
  if (!textEquals(member(value, "projectionSchema"), schemaId(schema)) || !actions.is_array() ||
      !(viewer.is_null() || core::isNonBlank(viewer)) || !match.is_object()) {
    return false;
  }
  Seats seats;
  // Must run before the stage checks, because it fills `seats`, which they and the action check
  // depend on.
  if (!checkMatchHeader(match, schema, viewer, seats)) return false;

  const Json& stage = member(match, "stage");
  if (textEquals(stage, "setup")) {
    if (!core::hasExactKeys(match, kSetupMatchKeys) ||
        !checkSetup(member(match, "setup"), member(match, "turnOrder"), seats)) {
      return false;
    }
  } else if (textEquals(stage, "playing")) {
    if (!checkPlaying(match, schema, seats)) return false;
  } else {
    return false;
  }
  return checkActions(actions, match, viewer, schema, seats);
}

}  // namespace

// Meaningful only once the roster loop in checkMatchHeader has filled both ids.
bool Seats::isRosterId(const Json& value) const {
  return value.is_string() && (textOf(value) == ids[0] || textOf(value) == ids[1]);
}

// `seat` must be 0 or 1; the index itself is not tested.
bool Seats::isSeatId(const Json& value, std::size_t seat) const {
  return value.is_string() && textOf(value) == ids[seat];
}

bool checkMatchHeader(const Json& match, ProjectionSchema schema, const Json& viewer, Seats& seats) {
  if (!core::hasAllowedKeys(match, kHeaderKeys, kStageRecordKeys)) return false;
  if (!numberEquals(member(match, "schemaVersion"), schemaVersionOf(schema)) ||
      !textEquals(member(match, "rulesetId"), kRulesetId) || !core::isNonBlank(member(match, "matchId")) ||
      !core::isNonBlank(member(match, "dataVersion")) || !core::isNonBlank(member(match, "catalogDigest")) ||
      !core::isCount(member(match, "stateVersion")) || !core::isCount(member(match, "eventSeq"))) {
    return false;
  }
  const Json& roster = member(match, "roster");
  const Json& turnOrder = member(match, "turnOrder");
  if (!core::isPair(roster) || !core::isPair(turnOrder)) return false;
  for (std::size_t seat = 0; seat < 2; ++seat) {
    const Json& entry = element(roster, seat);
    if (!core::hasExactKeys(entry, {"playerId", "displayName"}) || !core::isNonBlank(member(entry, "playerId")) ||
        !core::isNonBlank(member(entry, "displayName"))) {
      return false;
    }
    seats.ids[seat] = textOf(member(entry, "playerId"));
  }
  // Distinct ids make each id stand for one seat, which the viewer's seat and the turn order test
  // below rely on.
  if (seats.ids[0] == seats.ids[1]) return false;
  if (!viewer.is_null()) {
    if (!seats.isRosterId(viewer)) return false;
    // The viewer is known to be in the roster, so an id that is not seat 0's must be seat 1's. A
    // null viewer skips this block and leaves the seat unset, which marks a spectator.
    seats.viewerSeat = textOf(viewer) == seats.ids[0] ? 0 : 1;
  }
  // Two distinct entries, both from a roster of two, can only be a reordering of it: for players a
  // and b, [a, b] and [b, a] pass while [a, a] fails.
  return core::isDistinctNonBlankList(turnOrder) && seats.isRosterId(element(turnOrder, 0)) &&
         seats.isRosterId(element(turnOrder, 1));
}

}  // namespace detail

std::optional<ProjectionSchema> projectionSchemaNamed(std::string_view schemaId) {
  return enumNamed<ProjectionSchema>(schemaId, kProjectionSchemaIds);
}

bool checkDuelProjection(const core::Json& value, ProjectionSchema schema) {
  // A throw from any nested check, even a failed allocation, counts as a failed check.
  try {
    return detail::checkProjection(value, schema);
  } catch (...) {
    return false;
  }
}

bool checkDuelProjection(const core::Json& value, std::string_view schemaId) {
  const std::optional<ProjectionSchema> schema = projectionSchemaNamed(schemaId);
  return schema && checkDuelProjection(value, *schema);
}

bool isAcceptedDuelProjection(const core::Json& value) {
  // At most one round can succeed, since each schema demands its own id in `projectionSchema`; the
  // other rounds end at that comparison.
  for (const ProjectionSchema schema :
       {ProjectionSchema::V1, ProjectionSchema::V2, ProjectionSchema::V3, ProjectionSchema::V3Actions1}) {
    if (checkDuelProjection(value, schema)) return true;
  }
  return false;
}

std::optional<DuelProjection> readDuelProjection(const core::Json& value) {
  // `projectionSchema` names the one schema the projection can pass, so only that one is tried.
  const std::optional<ProjectionSchema> schema =
      projectionSchemaNamed(detail::textOf(detail::member(value, "projectionSchema")));
  if (!schema || !checkDuelProjection(value, *schema)) return std::nullopt;
  // The check handles its own exceptions, but the conversion and the hash run outside it and
  // allocate, so they need a handler too.
  try {
    // Setting the low bit of the hash maps 6 and 7 both to 7, so equal fingerprints do not prove
    // equal JSON.
    DuelProjection projection = detail::buildProjection(value, *schema);
    // Never 0, which stands for "not read from JSON".
    projection.fingerprint = std::hash<core::Json>{}(value) | 1U;
    return projection;
  } catch (...) {
    return std::nullopt;
  }
}

// Null covers a match in setup, a frame without the extension and a frame with no pending choice.
// A hidden choice still gives a pointer, to a record with default fields. The pointer refers into
// `projection` and must not outlive it.
const PendingChoice* pendingChoiceOf(const DuelProjection& projection) {
  const auto& playing = projection.match.playing;
  if (!playing || !playing->frame.extension) return nullptr;
  const auto& choice = playing->frame.extension->pendingChoice;
  return choice ? &*choice : nullptr;
}

}  // namespace lumenfall::duel
