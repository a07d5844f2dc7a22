// The one rule for a player's name, wherever the client takes or sends one: the profile's nickname, the
// room-protocol "昵称" field, the protocol v2 "玩家名" field and the create/join requests of both protocols.
//
// A name counts in code points after trimming, so an emoji counts one like a Chinese character. Text
// fields limit typing in UTF-16 units, where an emoji takes two; a field therefore carries twice the
// code-point limit, never refuses a name the rule accepts, and the rule itself is checked on submit.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "client/core/value_checks.h"

namespace lumenfall::core {

inline constexpr std::size_t kPlayerNameMaxCodePoints = 24;
inline constexpr std::size_t kPlayerNameFieldMaxUnits = 2 * kPlayerNameMaxCodePoints;
// Names other peers of the room protocol may send are bounded in UTF-16 units instead.
inline constexpr std::size_t kPlayerNameWireMaxUnits = 32;

// What a request refuses a name with.
inline constexpr std::string_view kInvalidPlayerNameText = "昵称无效，请重新输入。";

// The trimmed name and its length in code points, as the profile shows it while the player types.
std::size_t playerNameLength(std::string_view typed);
// The trimmed name when it holds 1 to kPlayerNameMaxCodePoints code points.
std::optional<std::string> checkedPlayerName(std::string_view typed);
// A player name read from the service: a clean token that either fits the protocol's unit bound or is a
// name this rule accepts (20 emoji are 40 units).
bool isPlayerNameValue(const Json& value);

}  // namespace lumenfall::core
