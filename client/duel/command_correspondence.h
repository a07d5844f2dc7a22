// Whether a command is one the server offered: the client never sends a command that does not
// correspond to an enabled offered action of the projection on screen.
#pragma once

#include "client/duel/duel_command.h"
#include "client/duel/duel_projection.h"
#include "client/duel/offered_action.h"

namespace lumenfall::duel {

// `command` has passed its command check; `action` is one of `projection`'s actions.
bool commandMatchesOffer(const DuelCommand& command, const OfferedAction& action, const DuelProjection& projection);

}  // namespace lumenfall::duel
