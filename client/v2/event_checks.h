// Protocol v2 events: the full event check, the looser check of events embedded in a projection, and
// the addressing rule that keeps owner-only information away from every other seat.
#pragma once

#include "client/v2/vocabulary.h"

namespace lumenfall::v2 {

// A V2Event: exact keys, contract, counters, a known timing point, a V2Audience and payload fields
// that each fit the audience. Never throws.
bool isV2Event(const Json& value);

// Whether `event` may be shown to `viewer`: not when its audience is hidden, nor when its audience or
// any payload field is owner-only for another player (with no viewer, for anyone). Reads the event
// defensively, so it answers for any value.
bool isAddressedToViewer(const Json& event, Viewer viewer);

// The looser test each entry of a projection's `events` must pass for the projection to pass: keys
// beyond the tested ones are free, counters may be 0, and nothing owner-only may name another
// player. An entry that passes this but fails isV2Event is kept out of the match store's events.
bool isEmbeddedEvent(const Json& value, Viewer viewer);

}  // namespace lumenfall::v2
