// Board locations are named by derived ids, never by free text: the compact JSON text of a
// two-element array, e.g. ["duel-base","p1"]. The checks and the table both compare against these.
#pragma once

#include <string>
#include <string_view>

namespace lumenfall::duel {

// The location id of the base of `playerId`.
std::string baseLocationId(std::string_view playerId);
// The location id of the battlefield with this instance id.
std::string battlefieldLocationId(std::string_view instanceId);

}  // namespace lumenfall::duel
