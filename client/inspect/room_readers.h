#pragma once

#include "client/inspect/reader.h"

namespace lumenfall::inspect {

// `room-message`: any message the room service sends, with its nested payloads.
Reader roomMessageReader();
// `foundation-projection`: a bare foundation or synthetic-demo projection.
Reader foundationProjectionReader();

}  // namespace lumenfall::inspect
