// Rune pools, base runes and gold tokens of each seat, and the score board.
#include <unordered_set>

#include "client/duel/json_access.h"
#include "client/duel/projection_checks.h"

namespace lumenfall::duel::detail {
namespace {

using namespace std::string_view_literals;

constexpr std::array kBaseRuneKeys = {
    "uid"sv, "cardId"sv, "domain"sv, "readied"sv, "ownerPlayerId"sv, "controllerPlayerId"sv, "locationId"sv};
// A gold token carries neither cardId nor domain. Because keys are matched exactly, a token sent
// with either of them is refused.
constexpr std::array kGoldTokenKeys = {"uid"sv, "readied"sv, "ownerPlayerId"sv, "controllerPlayerId"sv, "locationId"sv};
constexpr std::array kResourceBaseKeys = {"playerId"sv, "locationId"sv, "baseRunes"sv, "goldTokens"sv};
constexpr std::array kScoringKeys = {"playerIds"sv, "battlefieldLocationIds"sv, "victoryScore"sv, "turnNumber"sv,
                                     "players"sv};

// Energy and the power amounts must each be a count, and their combined sum must also stay within
// the safe range. The sum serves only this test and is then dropped.
bool checkRunePool(const Json& pool) {
  const Json& energy = member(pool, "energy");
  const Json& power = member(pool, "power");
  if (!core::hasExactKeys(pool, {"energy", "power"}) || !core::isCount(energy) ||
      !core::hasExactKeys(power, kRunePoolPowerKeys)) {
    return false;
  }
  // Energy starts the running total: energy 3 with powers 1 and 2 gives 3, 4, 6. Each step goes
  // through addSafely, so the pool fails at the first addition that is refused.
  double total = numberOf(energy);
  for (const std::string_view key : kRunePoolPowerKeys) {
    const Json& amount = member(power, key);
    if (!core::isCount(amount) || !core::addSafely(total, numberOf(amount))) return false;
  }
  return true;
}

// The record at index 0 must name the player of seat 0, and likewise for seat 1. Two otherwise
// correct records in swapped order fail.
bool checkResourcePlayer(const Json& player, std::size_t seat, const Seats& seats) {
  return core::hasExactKeys(player, {"playerId", "runePool", "runeDeckCount"}) &&
         seats.isSeatId(member(player, "playerId"), seat) && checkRunePool(member(player, "runePool")) &&
         core::isCount(member(player, "runeDeckCount"));
}

// Base runes and gold tokens belong to, are controlled by, and stand at the seat's own base.
bool isSeatHeld(const Json& item, std::size_t seat, const Seats& seats, std::string_view baseLocation) {
  // All three place fields are tested, so an item with the right owner but the opponent as
  // controller fails. The readied flag is tested here too because runes and gold tokens share it.
  return seats.isSeatId(member(item, "ownerPlayerId"), seat) &&
         seats.isSeatId(member(item, "controllerPlayerId"), seat) &&
         textEquals(member(item, "locationId"), baseLocation) && member(item, "readied").is_boolean();
}

// `uids` belongs to the caller and is filled across both lists and both seats. It holds views into
// the JSON text, so the JSON must outlive the set.
bool checkResourceBase(const Json& base, std::size_t seat, const Seats& seats, const LocationIds& locations,
                       std::unordered_set<std::string_view>& uids) {
  const Json& runes = member(base, "baseRunes");
  const Json& tokens = member(base, "goldTokens");
  if (!core::hasExactKeys(base, kResourceBaseKeys) || !seats.isSeatId(member(base, "playerId"), seat) ||
      !textEquals(member(base, "locationId"), locations[seat]) || !runes.is_array() || !tokens.is_array()) {
    return false;
  }
  for (const Json& rune : itemsOf(runes)) {
    const Json& uid = member(rune, "uid");
    // The insert comes last in the chain: the uid joins the set only after it has proved to be
    // non-blank text and the rest of the rune has passed. A failed insert means the uid was
    // already taken.
    if (!core::hasExactKeys(rune, kBaseRuneKeys) || !core::isNonBlank(uid) ||
        !core::isNonBlank(member(rune, "cardId")) || !core::isOneOf(member(rune, "domain"), kDomainNames) ||
        !isSeatHeld(rune, seat, seats, locations[seat]) || !uids.insert(textOf(uid)).second) {
      return false;
    }
  }
  for (const Json& token : itemsOf(tokens)) {
    const Json& uid = member(token, "uid");
    // The set already holds the runes at this point, so a gold token that reuses a rune's uid
    // fails just like a repeated token.
    if (!core::hasExactKeys(token, kGoldTokenKeys) || !core::isNonBlank(uid) ||
        !isSeatHeld(token, seat, seats, locations[seat]) || !uids.insert(textOf(uid)).second) {
      return false;
    }
  }
  return true;
}

// A player may have scored either battlefield, not just the one of the own seat. As the list must
// be distinct and each entry must be one of two ids, it can hold at most two entries.
bool checkScoringPlayer(const Json& player, std::size_t seat, const Seats& seats, const LocationIds& locations) {
  const Json& scored = member(player, "scoredBattlefieldLocationIds");
  if (!core::hasExactKeys(player, {"playerId", "points", "scoredBattlefieldLocationIds"}) ||
      !seats.isSeatId(member(player, "playerId"), seat) || !core::isCount(member(player, "points")) ||
      !core::isDistinctNonBlankList(scored)) {
    return false;
  }
  for (const Json& location : itemsOf(scored)) {
    // These are entries 2 and 3 of `locations`. Entries 0 and 1 are bases, so a base id listed as
    // scored is refused.
    if (!textEquals(location, locations[kFirstBattlefield]) &&
        !textEquals(location, locations[kFirstBattlefield + 1])) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Needs `locations` as filled by checkBoard, since each base record is compared with the derived
// id of its seat.
bool checkResources(const Json& resources, const Seats& seats, const LocationIds& locations) {
  const Json& players = member(resources, "players");
  const Json& bases = member(resources, "bases");
  if (!core::hasExactKeys(resources, {"players", "bases"}) || !core::isPair(players) || !core::isPair(bases)) {
    return false;
  }
  // Declared outside the loop so that it spans both seats: a rune of seat 0 and a gold token of
  // seat 1 with the same uid fail.
  std::unordered_set<std::string_view> uids;
  for (std::size_t seat = 0; seat < 2; ++seat) {
    if (!checkResourcePlayer(element(players, seat), seat, seats) ||
        !checkResourceBase(element(bases, seat), seat, seats, locations, uids)) {
      return false;
    }
  }
  return true;
}

// The scoring turn may lag behind the frame but not run ahead of it: with the frame at turn 5,
// scoring turns 4 and 5 pass and 6 fails. countOf is evaluated only after isCount has accepted the
// value.
bool checkScoring(const Json& scoring, const Seats& seats, const LocationIds& locations, std::int64_t frameTurnNumber) {
  const Json& playerIds = member(scoring, "playerIds");
  const Json& battlefieldIds = member(scoring, "battlefieldLocationIds");
  const Json& players = member(scoring, "players");
  const Json& turnNumber = member(scoring, "turnNumber");
  if (!core::hasExactKeys(scoring, kScoringKeys) || !core::isPair(playerIds) || !core::isPair(battlefieldIds) ||
      !core::isPair(players) || !core::isPositiveCount(member(scoring, "victoryScore")) || !core::isCount(turnNumber) ||
      countOf(turnNumber) > frameTurnNumber) {
    return false;
  }
  for (std::size_t seat = 0; seat < 2; ++seat) {
    // Seat 0 pairs with locations[2] and seat 1 with locations[3], so battlefields listed in
    // reverse order fail even though both ids are known.
    if (!seats.isSeatId(element(playerIds, seat), seat) ||
        !textEquals(element(battlefieldIds, seat), locations[kFirstBattlefield + seat]) ||
        !checkScoringPlayer(element(players, seat), seat, seats, locations)) {
      return false;
    }
  }
  return true;
}

}  // namespace lumenfall::duel::detail
