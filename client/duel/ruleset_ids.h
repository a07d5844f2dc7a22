// The rule sets a room can run, as the room service names them. Every layer that tells them apart (the
// duel readers, both room protocols, the pages) uses these names, so a rename happens in one place.
#pragma once

#include <string_view>

namespace lumenfall::duel {

inline constexpr std::string_view kDuelRulesetId = "lumenfall-duel";
inline constexpr std::string_view kFoundationRulesetId = "lumenfall-foundation";
inline constexpr std::string_view kSyntheticDemoRulesetId = "synthetic-demo";

}  // namespace lumenfall::duel
