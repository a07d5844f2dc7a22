// The record-family checks a projection check is composed of. Each takes the raw JSON under test
// and, where visibility matters, the viewer the projection is for.
#pragma once

#include "client/v2/vocabulary.h"

namespace lumenfall::v2::detail {

bool isPlayer(const Json& value);
bool isZone(const Json& value, Viewer viewer);
bool isObject(const Json& value, Viewer viewer);

bool isChain(const Json& value, Viewer viewer);
bool isPriority(const Json& value);
bool isScoring(const Json& value);
bool isBattlefield(const Json& value);
bool isCombat(const Json& value);

bool isPendingChoice(const Json& value, Viewer viewer);
bool isActionOptions(const Json& value);

}  // namespace lumenfall::v2::detail
