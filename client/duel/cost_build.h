// The resolved cost record, from JSON that has already passed its check: built the same way for a
// pending payment of a projection and for an offered action's cost.
#pragma once

#include "client/core/value_checks.h"
#include "client/duel/duel_match.h"

namespace lumenfall::duel::detail {

ResolvedCost buildResolvedCost(const core::Json& cost);

}  // namespace lumenfall::duel::detail
