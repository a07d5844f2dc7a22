// The duel projection: one viewer's snapshot of a "lumenfall-duel" match plus the actions offered
// to that viewer. Accepted whole or rejected whole; an accepted projection is only ever read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/value_checks.h"
#include "client/duel/duel_match.h"
#include "client/duel/duel_vocabulary.h"
#include "client/duel/offered_action.h"

namespace lumenfall::duel {

struct DuelProjection {
  ProjectionSchema projectionSchema = ProjectionSchema::V1;
  std::optional<std::string> viewerPlayerId;  // none: spectator view
  DuelMatch match;
  std::vector<OfferedAction> actions;
  // A hash of the JSON the projection was read from: equal for equal projections, so a view can tell
  // an unchanged projection without comparing it. 0 for a projection built in code.
  std::uint64_t fingerprint = 0;
};

std::optional<ProjectionSchema> projectionSchemaNamed(std::string_view schemaId);

// Whether `value` is a valid projection of the schema `schemaId`. Pure; never throws.
bool checkDuelProjection(const core::Json& value, std::string_view schemaId);
bool checkDuelProjection(const core::Json& value, ProjectionSchema schema);
// Whether `value` is a valid projection of any of the four schemas.
bool isAcceptedDuelProjection(const core::Json& value);
// The typed projection when `value` is accepted; none otherwise (nothing of it is kept).
std::optional<DuelProjection> readDuelProjection(const core::Json& value);

// The frame's pending choice; null outside stage "playing", outside the v3-actions-1 frame, or when
// no choice is pending.
const PendingChoice* pendingChoiceOf(const DuelProjection& projection);

}  // namespace lumenfall::duel
