// The protocol v2 projection: the server's whole picture of a match for one viewer.
#pragma once

#include "client/v2/vocabulary.h"

namespace lumenfall::v2 {

// A V2Projection, every viewer-dependent rule applied with the projection's own `viewerPlayerId`:
// nothing owner-only of another player, no hand but the viewer's, no identity of a hidden card.
// Walks the value once and copies nothing. Never throws.
bool isV2Projection(const Json& value);

// A V2Location (`base` with `playerId`, or `battlefield` with `battlefieldId`); also the shape of
// play and move destinations.
bool isV2Location(const Json& value);

}  // namespace lumenfall::v2
