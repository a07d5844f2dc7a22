#pragma once

#include "client/inspect/reader.h"

namespace lumenfall::inspect {

// `duel-projection`: a bare projection of any accepted schema.
Reader duelProjectionReader();
// `owner-deck-confirmation`: the whole message.
Reader ownerDeckConfirmationReader();
// `duel-command --profile payment|duel-command-v3-actions-1`.
Reader duelCommandReader();
// `command-packet --projection FILE`: the packet against the send-time checks for that projection.
Reader commandPacketReader();
// `duel-actions`: one line per offered action (its id and whether it passed), then the verdict.
Reader duelActionsReader();

}  // namespace lumenfall::inspect
