#pragma once

#include "client/inspect/reader.h"

namespace lumenfall::inspect {

// `v2-message [--viewer PLAYER_ID] [--room ROOM_ID]`: one protocol v2 server frame, as the client
// holding that seat of that room judges it on its own (nothing that needs earlier frames).
Reader v2MessageReader();

}  // namespace lumenfall::inspect
