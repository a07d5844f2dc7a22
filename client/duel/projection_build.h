// Typed records from JSON that has already passed its check. The builders trust that check: they
// test nothing and read every field by name.
#pragma once

#include "client/core/value_checks.h"
#include "client/duel/cost_build.h"
#include "client/duel/duel_projection.h"

namespace lumenfall::duel::detail {

DuelProjection buildProjection(const core::Json& projection, ProjectionSchema schema);

}  // namespace lumenfall::duel::detail
