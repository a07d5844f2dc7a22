// What a screen reader is told while a match runs: a new prompt for the player, whose turn it is, and
// the end of the match with its result. One short sentence per state; the live region speaks it when
// it changes, so the sentence names only what the player must act on.
#pragma once

#include <string>

#include "client/duel/duel_projection.h"
#include "client/room/foundation_records.h"
#include "client/ui/node.h"

namespace lumenfall::app {

// The sentence for a room match projection (synthetic-demo or foundation) seen by `viewerId`.
std::string roomMatchAnnouncement(const room::FoundationProjection& projection, const std::string& viewerId);
// The sentence for a duel projection; a spectator hears the same facts with names only.
std::string duelAnnouncement(const duel::DuelProjection& projection);

// The polite live region carrying the sentence; hidden from sight, present in every render so that a
// change of its text is announced.
ui::Node matchAnnouncer(std::string sentence);

}  // namespace lumenfall::app
