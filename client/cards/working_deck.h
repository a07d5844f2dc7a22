// The deck the player is editing, kept across runs in local storage.
#pragma once

#include <string_view>

#include "client/cards/deck.h"
#include "client/platform/storage.h"

namespace lumenfall::cards {

inline constexpr std::string_view kWorkingDeckKey = "lumenfall.desktop-client.deck";

// The stored deck; an empty deck when there is no storage or nothing readable is stored. Reads the
// current form (version 2, six zones) and the older one (version 1, main deck `entries` only).
Deck loadWorkingDeck(platform::Storage* storage);
// Writes {"schemaVersion": 2, six zones}; false when nothing was written.
bool saveWorkingDeck(platform::Storage* storage, const Deck& deck);

}  // namespace lumenfall::cards
