// The players' seats during play, their card lists, and the one id namespace of a playing match.
#include <unordered_set>

#include "client/duel/json_access.h"
#include "client/duel/projection_checks.h"

namespace lumenfall::duel::detail {
namespace {

using namespace std::string_view_literals;

// `hand` is missing here on purpose of the exact match: a frame that carries a hand for a seat
// other than the viewer's is refused, not merely read without it.
constexpr std::array kSeatKeys = {"playerId"sv, "champion"sv, "legend"sv, "handCount"sv, "mainDeckCount"sv, "trash"sv};
constexpr std::array kViewerSeatKeys = {"playerId"sv,      "champion"sv, "legend"sv, "handCount"sv,
                                        "mainDeckCount"sv, "trash"sv,    "hand"sv};
constexpr std::array kV3LegendKeys = {"cardId"sv, "controllerPlayerId"sv, "readiness"sv};

bool isCardRef(const Json& value) {
  return core::hasExactKeys(value, {"cardId"}) && core::isNonBlank(member(value, "cardId"));
}

// Without v3 the legend is a bare card reference, and the v3 fields would make it fail. With v3
// the controller may be either roster player, so control by the opponent is accepted.
bool checkLegend(const Json& legend, const Seats& seats, bool v3, const FrameFacts& frame) {
  if (!v3) return isCardRef(legend);
  if (!core::hasExactKeys(legend, kV3LegendKeys) || !core::isNonBlank(member(legend, "cardId")) ||
      !seats.isRosterId(member(legend, "controllerPlayerId"))) {
    return false;
  }
  const Json& readiness = member(legend, "readiness");
  if (core::isOneOf(readiness, {"ready", "exhausted"})) return true;
  // A legend is only unestablished before the very first turn has started.
  return textEquals(readiness, "not-established") && frame.phase == Phase::AwaitingTurnStart && frame.turnNumber == 1;
}

// With no viewer seat, isViewerSeat is false for both indexes, so neither seat may carry a hand.
bool checkPlayerSeat(const Json& seat, std::size_t index, const Seats& seats, bool v3, const FrameFacts& frame) {
  const bool viewerSeat = seats.isViewerSeat(index);
  if (!(viewerSeat ? core::hasExactKeys(seat, kViewerSeatKeys) : core::hasExactKeys(seat, kSeatKeys))) {
    return false;
  }
  const Json& champion = member(seat, "champion");
  // The champion may be null during play, while the legend must be present. handCount is proved to
  // be a count here, which the comparison at the end depends on.
  if (!seats.isSeatId(member(seat, "playerId"), index) || !(champion.is_null() || isCardRef(champion)) ||
      !checkLegend(member(seat, "legend"), seats, v3, frame) || !core::isCount(member(seat, "handCount")) ||
      !core::isCount(member(seat, "mainDeckCount")) || !checkCardList(member(seat, "trash"))) {
    return false;
  }
  if (!viewerSeat) return true;
  const Json& hand = member(seat, "hand");
  // The viewer's visible cards must agree with the announced number: a handCount of 4 with three
  // cards listed fails.
  return checkCardList(hand) && static_cast<std::int64_t>(itemsOf(hand).size()) == countOf(member(seat, "handCount"));
}

// Collects ids of one namespace; any repeat fails the whole collection.
class IdNamespace {
 public:
  // The expected size only saves rehashing. A wrong estimate would not change any answer.
  explicit IdNamespace(std::size_t expected) { ids_.reserve(expected); }
  // Stores a view, not a copy, so the JSON and the location strings must live as long as this
  // object.
  bool add(std::string_view id) { return ids_.insert(id).second; }
  // Stops at the first repeat, leaving the earlier ids in the set. The namespace is of no further
  // use after a failure.
  bool addMembers(const Json& list, std::string_view key) {
    for (const Json& item : itemsOf(list)) {
      if (!add(textOf(member(item, key)))) return false;
    }
    return true;
  }

 private:
  std::unordered_set<std::string_view> ids_;
};

}  // namespace

// An empty array passes. Two copies of a card may share a cardId; only the uid has to differ.
// Uniqueness across lists is left to checkGlobalIds.
bool checkCardList(const Json& list) {
  if (!list.is_array()) return false;
  std::unordered_set<std::string_view> uids;
  uids.reserve(itemsOf(list).size());
  for (const Json& card : itemsOf(list)) {
    const Json& uid = member(card, "uid");
    if (!core::hasExactKeys(card, {"uid", "cardId"}) || !core::isNonBlank(uid) ||
        !core::isNonBlank(member(card, "cardId")) || !uids.insert(textOf(uid)).second) {
      return false;
    }
  }
  return true;
}

// isPair is tested first, so both elements exist before they are read.
bool checkPlayerSeats(const Json& players, const Seats& seats, bool v3Legend, const FrameFacts& frame) {
  return core::isPair(players) && checkPlayerSeat(element(players, 0), 0, seats, v3Legend, frame) &&
         checkPlayerSeat(element(players, 1), 1, seats, v3Legend, frame);
}

// Compares ids without testing the shape of the records, so it counts on checkPlayerSeats,
// checkBoard and checkResources having accepted the same match. `locations` must already be
// filled.
bool checkGlobalIds(const Json& match, const Seats& seats, const LocationIds& locations, bool withGears) {
  const Json& players = member(match, "players");
  const Json& board = member(match, "board");
  const Json& resourceBases = member(member(match, "resources"), "bases");
  const Json& gears = withGears ? member(board, "gears") : absent();

  // The 8 covers two roster ids, four location ids and two battlefields. With 3 units and no gears
  // the estimate is 11 before the lists of the seats are added.
  std::size_t expected = 8 + itemsOf(member(board, "units")).size() + itemsOf(gears).size();
  for (std::size_t seat = 0; seat < 2; ++seat) {
    const Json& player = element(players, seat);
    const Json& base = element(resourceBases, seat);
    expected += itemsOf(member(player, "hand")).size() + itemsOf(member(player, "trash")).size() +
                itemsOf(member(base, "baseRunes")).size() + itemsOf(member(base, "goldTokens")).size();
  }
  IdNamespace ids(expected);

  for (const std::string_view id : seats.ids) {
    if (!ids.add(id)) return false;
  }
  for (const std::string& id : locations) {
    if (!ids.add(id)) return false;
  }
  for (std::size_t seat = 0; seat < 2; ++seat) {
    const Json& player = element(players, seat);
    const Json& base = element(resourceBases, seat);
    // One set serves both seats, so a uid in one player's hand that also appears in the other
    // player's trash fails here.
    if (!ids.addMembers(member(player, "hand"), "uid") || !ids.addMembers(member(player, "trash"), "uid") ||
        !ids.addMembers(member(base, "baseRunes"), "uid") || !ids.addMembers(member(base, "goldTokens"), "uid")) {
      return false;
    }
  }
  // Objects on the board come last and are compared with everything collected above, so a unit
  // whose objectId equals a card uid fails.
  return ids.addMembers(member(board, "units"), "objectId") &&
         ids.addMembers(member(board, "battlefields"), "instanceId") && ids.addMembers(gears, "uid");
}

}  // namespace lumenfall::duel::detail
