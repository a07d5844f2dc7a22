/*
 * Tests single JSON values against the protocol's word lists and text rules, giving the record
 * checks their building blocks. Player ids take two steps: viewerOf turns a JSON value into an
 * optional view, and isViewer compares ids with it. The only shared data are constant tables, so
 * the checks may run in any order.
 */
#include "client/v2/vocabulary.h"

#include "client/core/json_access.h"

namespace lumenfall::v2 {

// The size is fixed here and in the header. An extra name fails to compile, but a missing one
// would leave an empty entry at the end, so change both sizes with the list.
const std::array<std::string_view, 81> kTimingPoints = {
    "turn-start",
    "awaken-start",
    "awaken-end",
    "beginning-start",
    "beginning-end",
    "channel-start",
    "channel-end",
    "draw-start",
    "draw-end",
    "main-start",
    "main-end",
    "turn-end",
    "cleanup-start",
    "cleanup-end",
    "object-enters-zone",
    "object-leaves-zone",
    "object-enters-board",
    "object-leaves-board",
    "object-enters-battlefield",
    "object-leaves-battlefield",
    "object-enters-base",
    "object-leaves-base",
    "object-enters-deck",
    "object-leaves-deck",
    "object-enters-hand",
    "object-leaves-hand",
    "object-enters-rune-deck",
    "object-leaves-rune-deck",
    "object-enters-rune-zone",
    "object-leaves-rune-zone",
    "object-enters-trash",
    "object-leaves-trash",
    "object-enters-banishment",
    "object-leaves-banishment",
    "object-enters-chain",
    "object-leaves-chain",
    "card-played",
    "became-target",
    "object-killed",
    "object-readied",
    "object-exhausted",
    "attack-declared",
    "defense-declared",
    "showdown-open",
    "combat-damage-before",
    "combat-damage-after",
    "showdown-close",
    "combat-end",
    "chain-item-pending",
    "chain-item-finalize",
    "chain-item-resolve",
    "control-established",
    "control-lost",
    "conquer",
    "hold",
    "score",
    "final-point",
    "object-moved",
    "card-drawn",
    "card-discarded",
    "damage-dealt",
    "unit-stunned",
    "xp-gained",
    "buff-added",
    "buff-spent",
    "empowered-changed",
    "contested-applied",
    "contested-removed",
    "card-recycled",
    "card-banished",
    "card-revealed",
    "objects-shown-off",
    "card-hidden",
    "card-burned",
    "cards-looked-at",
    "object-attached",
    "might-changed",
    "ability-activated",
    "combat-start",
    "combat-result",
    "points-gained",
};

bool isTimingPoint(const Json& value) {
  return core::isOneOf(value, core::KeyList(kTimingPoints));
}

// The result points into the string held by `value`, which must outlive it.
Viewer viewerOf(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return core::textOf(value);
}

// With no viewer this is false for any id, so a spectator never counts as the owner.
bool isViewer(const Json& playerId, Viewer viewer) {
  return viewer.has_value() && playerId.is_string() && core::textOf(playerId) == *viewer;
}

bool isText(const Json& value) {
  return core::isTrimmedText(value);
}

bool isNullOrText(const Json& value) {
  return value.is_null() || isText(value);
}

bool isIdList(const Json& value) {
  return core::isDistinctTrimmedList(value);
}

// An empty object passes; anything that is not an object fails.
bool isV2CountMap(const Json& value) {
  constexpr std::size_t kKeyBound = 64;
  const auto* members = value.get_ptr<const Json::object_t*>();
  if (members == nullptr) return false;
  for (const auto& [key, count] : *members) {
    // Length is counted in UTF-16 units, so a character outside the basic plane counts as two: 32
    // of them fit the bound, while 33 make 66 and fail.
    const std::size_t length = core::utf16Length(key);
    if (length < 1 || length > kKeyBound || !core::isTrimmed(key) || !core::isCount(count)) return false;
  }
  return true;
}

bool isZoneName(const Json& value) {
  return core::isOneOf(value, core::KeyList(kZoneNames));
}

}  // namespace lumenfall::v2
