// The match before its first turn: mulligan decisions and the battlefields each seat brought.
#include <unordered_set>

#include "client/duel/json_access.h"
#include "client/duel/location_id.h"
#include "client/duel/projection_checks.h"

namespace lumenfall::duel::detail {
namespace {

using namespace std::string_view_literals;

constexpr std::array kSetupKeys = {"stage"sv,   "turnOrder"sv,           "firstPlayerId"sv, "currentMulliganOwner"sv,
                                   "players"sv, "selectedBattlefields"sv};
constexpr std::array kSeatKeys = {"playerId"sv,      "legend"sv,        "champion"sv,      "handCount"sv,
                                  "mainDeckCount"sv, "runeDeckCount"sv, "mulliganStatus"sv};
constexpr std::array kViewerSeatKeys = {"playerId"sv,      "legend"sv,        "champion"sv,       "handCount"sv,
                                        "mainDeckCount"sv, "runeDeckCount"sv, "mulliganStatus"sv, "hand"sv};

bool isCardRef(const Json& value) {
  return core::hasExactKeys(value, {"cardId"}) && core::isNonBlank(member(value, "cardId"));
}

// Unlike a seat during play, a setup seat must have a champion, so null fails. Each seat also
// carries its rune deck count and mulligan status here.
bool checkSetupSeat(const Json& seat, std::size_t index, const Seats& seats) {
  const bool viewerSeat = seats.isViewerSeat(index);
  if (!(viewerSeat ? core::hasExactKeys(seat, kViewerSeatKeys) : core::hasExactKeys(seat, kSeatKeys))) {
    return false;
  }
  if (!seats.isSeatId(member(seat, "playerId"), index) || !isCardRef(member(seat, "legend")) ||
      !isCardRef(member(seat, "champion")) || !core::isCount(member(seat, "handCount")) ||
      !core::isCount(member(seat, "mainDeckCount")) || !core::isCount(member(seat, "runeDeckCount")) ||
      !core::isOneOf(member(seat, "mulliganStatus"), {"pending", "complete"})) {
    return false;
  }
  if (!viewerSeat) return true;
  const Json& hand = member(seat, "hand");
  // countOf can be used because handCount was accepted as a count above. A hand of three cards
  // with a handCount of 4 fails.
  return checkCardList(hand) && static_cast<std::int64_t>(itemsOf(hand).size()) == countOf(member(seat, "handCount"));
}

// Entry 0 must belong to seat 0 and entry 1 to seat 1. That order lets hasDistinctSetupIds derive
// the battlefield locations by index.
bool checkSelectedBattlefield(const Json& battlefield, std::size_t index, const Seats& seats) {
  return core::hasExactKeys(battlefield, {"playerId", "instanceId", "cardId"}) &&
         seats.isSeatId(member(battlefield, "playerId"), index) &&
         core::isNonBlank(member(battlefield, "instanceId")) && core::isNonBlank(member(battlefield, "cardId"));
}

// Roster ids, instance ids, the four derived location ids and the viewer's hand uids share one
// namespace before the board exists.
bool hasDistinctSetupIds(const Json& setup, const Seats& seats) {
  const Json& selected = member(setup, "selectedBattlefields");
  const std::array<std::string_view, 2> instanceIds = {textOf(member(element(selected, 0), "instanceId")),
                                                       textOf(member(element(selected, 1), "instanceId"))};
  // Owns the derived strings that the set below only views. It is declared before the set and so
  // outlives it.
  const LocationIds locations = {baseLocationId(seats.ids[0]), baseLocationId(seats.ids[1]),
                                 battlefieldLocationId(instanceIds[0]), battlefieldLocationId(instanceIds[1])};
  // Stays null when there is no viewer seat, in which case no hand uids take part in the
  // comparison.
  const Json* hand = nullptr;
  if (seats.viewerSeat) hand = &member(element(member(setup, "players"), *seats.viewerSeat), "hand");

  std::unordered_set<std::string_view> ids;
  // The 8 is two roster ids, two instance ids and four location ids; a hand of 4 cards raises it
  // to 12.
  ids.reserve(8 + (hand ? itemsOf(*hand).size() : 0));
  for (const std::string_view id : seats.ids) ids.insert(id);
  for (const std::string_view id : instanceIds) {
    // Fails when an instance id equals a player id or when both seats name the same instance.
    if (!ids.insert(id).second) return false;
  }
  for (const std::string& id : locations) {
    if (!ids.insert(id).second) return false;
  }
  if (hand) {
    for (const Json& card : itemsOf(*hand)) {
      if (!ids.insert(textOf(member(card, "uid"))).second) return false;
    }
  }
  // Card ids are kept out of the set because both seats may bring the same battlefield card. They
  // only must not equal one of the four location ids.
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string_view cardId = textOf(member(element(selected, i), "cardId"));
    for (const std::string& location : locations) {
      if (cardId == location) return false;
    }
  }
  return true;
}

// Exactly two mulligan states exist: both seats pending with the first player deciding, and the
// first player complete with the second deciding. Both complete ends the mulligan.
bool checkMulliganOrder(const Json& setup, const Seats& seats) {
  // For the mulligan stage, in turn order: pending/pending needs the first player as owner, and
  // complete/pending the second. Pending/complete finds the first player as decider but fails the
  // last test, and complete/complete finds no decider.
  const Json& turnOrder = member(setup, "turnOrder");
  const Json& players = member(setup, "players");
  // Turn order may begin with seat 1 while `players` is in seat order, so the id is mapped to a
  // seat first. An id other than that of seat 0 is taken as seat 1, so the ids must come from the
  // roster.
  const auto isPending = [&](const Json& playerId) {
    const std::size_t seat = textOf(playerId) == seats.ids[0] ? 0 : 1;
    return textEquals(member(element(players, seat), "mulliganStatus"), "pending");
  };
  const Json* decider = nullptr;
  // Stops at the first pending player in turn order, who is the one that has to decide now.
  for (std::size_t i = 0; i < 2 && decider == nullptr; ++i) {
    if (isPending(element(turnOrder, i))) decider = &element(turnOrder, i);
  }
  const Json& owner = member(setup, "currentMulliganOwner");
  // A complete stage allows neither a pending seat nor a named owner.
  if (textEquals(member(setup, "stage"), "complete")) return decider == nullptr && owner.is_null();
  return decider != nullptr && owner.is_string() && textOf(owner) == textOf(*decider) &&
         isPending(element(turnOrder, 1));
}

}  // namespace

// Tests the shape of the whole record before the rules that relate its parts, because the two
// helpers called at the end read fields without testing them again.
bool checkSetup(const Json& setup, const Json& matchTurnOrder, const Seats& seats) {
  if (!core::hasExactKeys(setup, kSetupKeys) || !core::isOneOf(member(setup, "stage"), {"mulligan", "complete"})) {
    return false;
  }
  const Json& turnOrder = member(setup, "turnOrder");
  if (!core::isPair(turnOrder)) return false;
  for (std::size_t i = 0; i < 2; ++i) {
    // The setup must repeat the turn order of the match position by position; the same two ids in
    // reverse order fail.
    if (!element(turnOrder, i).is_string() || !textEquals(element(matchTurnOrder, i), textOf(element(turnOrder, i)))) {
      return false;
    }
  }
  if (!textEquals(member(setup, "firstPlayerId"), textOf(element(turnOrder, 0)))) return false;
  const Json& owner = member(setup, "currentMulliganOwner");
  // Only the type is settled here. Whether the owner is the right player depends on the mulligan
  // states, which are checked further down.
  if (!owner.is_null() && !owner.is_string()) return false;

  const Json& players = member(setup, "players");
  const Json& selected = member(setup, "selectedBattlefields");
  if (!core::isPair(players) || !core::isPair(selected)) return false;
  for (std::size_t seat = 0; seat < 2; ++seat) {
    if (!checkSetupSeat(element(players, seat), seat, seats) ||
        !checkSelectedBattlefield(element(selected, seat), seat, seats)) {
      return false;
    }
  }
  // Both helpers rely on the loop above: one reads the instance ids and hand uids, the other the
  // mulligan status of each seat.
  return hasDistinctSetupIds(setup, seats) && checkMulliganOrder(setup, seats);
}

}  // namespace lumenfall::duel::detail
