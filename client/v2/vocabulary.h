// Protocol v2 constants and the field vocabulary every v2 record check is written in.
//
// Text fields are trimmed text of 1 to 512 UTF-16 units; counts are safe integers of at least 0; id
// lists are arrays of distinct text; count maps have trimmed keys of at most 64 units.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "client/core/value_checks.h"
#include "client/duel/ruleset_ids.h"

namespace lumenfall::v2 {

using core::Json;

inline constexpr std::string_view kProtocolVersion = "2.0.0";
inline constexpr std::string_view kEventContract = "lumenfall.protocol.v2.event";
inline constexpr std::string_view kProjectionContract = "lumenfall.protocol.v2.projection";
inline constexpr std::string_view kRulesetVersion = "core-1.5";
inline constexpr std::string_view kCreateRoomRulesetId = duel::kDuelRulesetId;

inline constexpr std::string_view kPublic = "public";
inline constexpr std::string_view kOwnerOnly = "owner-only";
inline constexpr std::string_view kHidden = "hidden";

inline constexpr std::array<std::string_view, 13> kZoneNames = {
    "base", "board",     "battlefield", "champion",   "legend", "rune-zone", "hand",
    "deck", "rune-deck", "trash",       "banishment", "chain",  "facedown"};

inline constexpr std::array<std::string_view, 10> kPhases = {"setup", "awaken", "beginning", "channel",    "draw",
                                                             "main",  "combat", "ending",    "expiration", "ended"};

// The rules timing points an event may name.
extern const std::array<std::string_view, 81> kTimingPoints;
bool isTimingPoint(const Json& value);

// The player a projection or event is checked for: a seat's player id, or none for a spectator.
// A view into text owned by the caller (usually the projection under test).
using Viewer = std::optional<std::string_view>;
// The viewer named by a JSON value: a string, or none for null and anything else.
Viewer viewerOf(const Json& value);
bool isViewer(const Json& playerId, Viewer viewer);

bool isText(const Json& value);
bool isNullOrText(const Json& value);
bool isIdList(const Json& value);
bool isV2CountMap(const Json& value);
bool isZoneName(const Json& value);
// An array whose every element passes `check` (an empty array passes).
template <typename Check>
bool isArrayOf(const Json& value, Check&& check) {
  const auto* elements = value.get_ptr<const Json::array_t*>();
  if (elements == nullptr) return false;
  for (const Json& element : *elements) {
    if (!check(element)) return false;
  }
  return true;
}

}  // namespace lumenfall::v2
