// The board: two bases, two battlefields, the units standing on them and, from schema version 3
// on, the gears. Locations and units are indexed by id once, so every rule below is a lookup.
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "client/duel/json_access.h"
#include "client/duel/location_id.h"
#include "client/duel/projection_checks.h"

namespace lumenfall::duel::detail {
namespace {

using namespace std::string_view_literals;

// The key match is exact, so a board checked without gears is rejected if it carries "gears", and
// one checked with gears is rejected if it lacks them.
constexpr std::array kBoardKeys = {"bases"sv, "battlefields"sv, "units"sv};
constexpr std::array kBoardKeysWithGears = {"bases"sv, "battlefields"sv, "units"sv, "gears"sv};
constexpr std::array kBattlefieldKeys = {
    "locationId"sv, "instanceId"sv,         "cardId"sv,   "ownerPlayerId"sv, "controllerPlayerId"sv,
    "contested"sv,  "contestingPlayerId"sv, "showdown"sv, "combat"sv,        "occupancy"sv};
constexpr std::array kUnitKeys = {"objectId"sv, "controllerPlayerId"sv, "ownerPlayerId"sv, "locationId"sv, "readied"sv,
                                  "trait"sv,    "totalDamage"sv,        "damageMarks"sv};
constexpr std::array kTokenTraitKeys = {"kind"sv, "name"sv, "baseMight"sv, "tags"sv};
constexpr std::array kGearKeys = {"uid"sv,        "cardId"sv,  "controllerPlayerId"sv,
                                  "locationId"sv, "readied"sv, "attachedToUID"sv};

// One past the last valid index: bases take 0 and 1, battlefields 2 and 3. It must be tested for
// before an index is used on a four-element array.
constexpr std::size_t kNoLocation = 4;

bool isNullOrRosterId(const Json& value, const Seats& seats) {
  return value.is_null() || seats.isRosterId(value);
}

// A linear scan over the four derived ids. A value that is not a string counts as an unknown
// location, so callers need no type check of their own.
std::size_t locationIndex(const Json& locationId, const LocationIds& locations) {
  if (!locationId.is_string()) return kNoLocation;
  for (std::size_t i = 0; i < locations.size(); ++i) {
    if (locations[i] == textOf(locationId)) return i;
  }
  return kNoLocation;
}

// Bases come in seat order: the base at position 0 must belong to seat 0. The caller must have
// filled `locations[seat]` before this runs.
bool checkBase(const Json& base, std::size_t seat, const Seats& seats, const LocationIds& locations) {
  return core::hasExactKeys(base, {"locationId", "ownerPlayerId", "occupancy"}) &&
         textEquals(member(base, "locationId"), locations[seat]) &&
         seats.isSeatId(member(base, "ownerPlayerId"), seat) && core::isDistinctNonBlankList(member(base, "occupancy"));
}

// Showdown and combat climb one ladder: no combat without a showdown, an active combat only in an
// active showdown, and any showdown only on a contested battlefield.
bool isOnContestLadder(const Json& battlefield) {
  const Json& showdown = member(battlefield, "showdown");
  const Json& combat = member(battlefield, "combat");
  // With showdown "none", any other combat state fails here, so the last line only has to tie a
  // showdown to the contested flag.
  if (textEquals(showdown, "none") && !textEquals(combat, "none")) return false;
  if (textEquals(combat, "active") && !textEquals(showdown, "active")) return false;
  return textEquals(showdown, "none") || member(battlefield, "contested") == true;
}

// Also derives the battlefield's location id into `locations`.
bool checkBattlefield(const Json& battlefield, std::size_t seat, const Seats& seats, LocationIds& locations) {
  if (!core::hasExactKeys(battlefield, kBattlefieldKeys)) return false;
  const Json& instanceId = member(battlefield, "instanceId");
  if (!core::isNonBlank(instanceId)) return false;
  // The reference writes into the caller's array, so the id derived here serves every later
  // lookup. The instance id has to pass its check first, because the location is built from its
  // text.
  std::string& location = locations[kFirstBattlefield + seat];
  location = battlefieldLocationId(textOf(instanceId));

  const Json& controller = member(battlefield, "controllerPlayerId");
  const Json& contesting = member(battlefield, "contestingPlayerId");
  const Json& contested = member(battlefield, "contested");
  // A contesting player is present exactly when the battlefield is contested: true with null and
  // false with an id both make the two sides equal and fail. The contesting player must also
  // differ from the controller. The boolean and roster tests come first so that the value reads
  // after them meet the right types.
  if (!textEquals(member(battlefield, "locationId"), location) || !core::isNonBlank(member(battlefield, "cardId")) ||
      !seats.isSeatId(member(battlefield, "ownerPlayerId"), seat) || !isNullOrRosterId(controller, seats) ||
      !contested.is_boolean() || !isNullOrRosterId(contesting, seats) ||
      contested.get<bool>() == contesting.is_null() ||
      (contesting.is_string() && controller.is_string() && textOf(contesting) == textOf(controller)) ||
      !core::isOneOf(member(battlefield, "showdown"), kContestStateNames) ||
      !core::isOneOf(member(battlefield, "combat"), kContestStateNames) ||
      !core::isDistinctNonBlankList(member(battlefield, "occupancy"))) {
    return false;
  }
  return isOnContestLadder(battlefield);
}

// The kind decides which exact set of keys is allowed, and a kind other than "card" or "token"
// fails.
bool checkTrait(const Json& trait) {
  const Json& kind = member(trait, "kind");
  if (textEquals(kind, "card")) {
    return core::hasExactKeys(trait, {"kind", "cardId"}) && core::isNonBlank(member(trait, "cardId"));
  }
  return textEquals(kind, "token") && core::hasExactKeys(trait, kTokenTraitKeys) &&
         core::isNonBlank(member(trait, "name")) && core::isCount(member(trait, "baseMight")) &&
         core::isDistinctNonBlankList(member(trait, "tags"));
}

// The marks must account for the whole total: marks of 2 and 3 need a totalDamage of 5, and an
// empty list needs 0. A mark that is not positive, names someone outside the roster or cannot be
// added to the sum rejects the unit.
bool checkDamage(const Json& unit, const Seats& seats) {
  const Json& totalDamage = member(unit, "totalDamage");
  const Json& marks = member(unit, "damageMarks");
  if (!core::isCount(totalDamage) || !marks.is_array()) return false;
  double sum = 0;
  for (const Json& mark : itemsOf(marks)) {
    const Json& amount = member(mark, "amount");
    if (!core::hasExactKeys(mark, {"amount", "responsiblePlayerId"}) || !core::isPositiveCount(amount) ||
        !seats.isRosterId(member(mark, "responsiblePlayerId")) || !core::addSafely(sum, numberOf(amount))) {
      return false;
    }
  }
  return sum == numberOf(totalDamage);
}

// Checks one unit on its own. Its locationId only has to be non-blank here; whether it names a
// real place and agrees with the occupancy lists is left to checkUnitPlacement, which needs the
// finished index.
bool checkUnit(const Json& unit, const Seats& seats) {
  return core::hasExactKeys(unit, kUnitKeys) && core::isNonBlank(member(unit, "objectId")) &&
         seats.isRosterId(member(unit, "controllerPlayerId")) && seats.isRosterId(member(unit, "ownerPlayerId")) &&
         core::isNonBlank(member(unit, "locationId")) && member(unit, "readied").is_boolean() &&
         checkTrait(member(unit, "trait")) && checkDamage(unit, seats);
}

// The board's places and who stands where, indexed by id.
struct BoardIndex {
  // The pointers here and the views used as keys below refer into the board's JSON, so the board
  // must stay alive and unchanged while the index is in use.
  std::array<const Json*, 4> places{};  // bases then battlefields, like LocationIds
  std::unordered_map<std::string_view, std::size_t> occupantPlace;
  std::unordered_map<std::string_view, const Json*> units;
};

// Roster ids, location ids and instance ids are eight distinct names; unit ids are distinct and
// none of them reuses one of those eight.
bool indexBoard(const Json& board, const Seats& seats, const LocationIds& locations, BoardIndex& index) {
  const Json& bases = member(board, "bases");
  const Json& battlefields = member(board, "battlefields");
  // Six names are set here; the last two slots take the battlefields' instance ids just below,
  // before the pairwise comparison.
  std::array<std::string_view, 8> names = {seats.ids[0], seats.ids[1], locations[0],
                                           locations[1], locations[2], locations[3]};
  names[6] = textOf(member(element(battlefields, 0), "instanceId"));
  names[7] = textOf(member(element(battlefields, 1), "instanceId"));
  for (std::size_t i = 0; i < names.size(); ++i) {
    for (std::size_t j = i + 1; j < names.size(); ++j) {
      if (names[i] == names[j]) return false;
    }
  }
  for (std::size_t i = 0; i < 2; ++i) {
    index.places[i] = &element(bases, i);
    index.places[kFirstBattlefield + i] = &element(battlefields, i);
    // A battlefield's card id may not equal one of the four location ids, though both battlefields
    // may share a card id.
    if (locationIndex(member(element(battlefields, i), "cardId"), locations) != kNoLocation) {
      return false;
    }
  }

  const Json::array_t& units = itemsOf(member(board, "units"));
  index.units.reserve(units.size());
  for (const Json& unit : units) {
    const std::string_view id = textOf(member(unit, "objectId"));
    for (const std::string_view name : names) {
      if (id == name) return false;
    }
    // emplace reports false for an id already present, which is how duplicate units are caught.
    if (!index.units.emplace(id, &unit).second) return false;
  }

  // Each occupancy entry must name a known unit, and no unit may be listed twice, even at
  // different places. Equal counts at the end therefore mean that every unit is listed exactly
  // once: three units with only two entries fail.
  std::size_t occupants = 0;
  index.occupantPlace.reserve(units.size());
  for (std::size_t place = 0; place < index.places.size(); ++place) {
    for (const Json& occupant : itemsOf(member(*index.places[place], "occupancy"))) {
      if (!index.units.count(textOf(occupant))) return false;
      if (!index.occupantPlace.emplace(textOf(occupant), place).second) return false;
      ++occupants;
    }
  }
  return occupants == units.size();
}

// The unit's own locationId and the occupancy lists state the same fact twice, and both must
// agree. After that, the unit's controller must be allowed to stand there: a base takes only its
// owner's units.
bool checkUnitPlacement(const Json& unit, const BoardIndex& index, const LocationIds& locations) {
  const std::size_t place = locationIndex(member(unit, "locationId"), locations);
  if (place == kNoLocation) return false;
  const auto listed = index.occupantPlace.find(textOf(member(unit, "objectId")));
  if (listed == index.occupantPlace.end() || listed->second != place) return false;
  const Json& controller = member(unit, "controllerPlayerId");
  const Json& location = *index.places[place];
  if (place < kFirstBattlefield) {
    return textEquals(member(location, "ownerPlayerId"), textOf(controller));
  }
  // At a contested battlefield either player's units may stand.
  if (member(location, "contested") == true) return true;
  // An uncontested battlefield takes only its controller's units, so one with a null controller
  // must be empty.
  return textEquals(member(location, "controllerPlayerId"), textOf(controller));
}

// Checks one gear on its own. The host id only has to be null or non-blank, because the host may
// be a gear later in the list that is not indexed yet.
bool checkGear(const Json& gear, const Seats& seats, const LocationIds& locations) {
  const Json& host = member(gear, "attachedToUID");
  return core::hasExactKeys(gear, kGearKeys) && core::isNonBlank(member(gear, "uid")) &&
         core::isNonBlank(member(gear, "cardId")) && seats.isRosterId(member(gear, "controllerPlayerId")) &&
         locationIndex(member(gear, "locationId"), locations) != kNoLocation && member(gear, "readied").is_boolean() &&
         (host.is_null() || core::isNonBlank(host));
}

// A chain of attachments through gears may end at a unit or nowhere, but never loop.
bool hasAttachmentCycle(const std::vector<const Json*>& gears,
                        const std::unordered_map<std::string_view, std::size_t>& gearIndex) {
  // OnPath marks gears on the chain being followed now, Done those on chains already known to end.
  // Keeping them apart matters: if A and C are both attached to B, reaching B again from C is no
  // loop.
  enum class Mark : unsigned char { Unvisited, OnPath, Done };
  std::vector<Mark> marks(gears.size(), Mark::Unvisited);
  std::vector<std::size_t> path;
  for (std::size_t start = 0; start < gears.size(); ++start) {
    path.clear();
    std::size_t at = start;
    while (marks[at] == Mark::Unvisited) {
      marks[at] = Mark::OnPath;
      path.push_back(at);
      const Json& next = member(*gears[at], "attachedToUID");
      const auto found = next.is_string() ? gearIndex.find(textOf(next)) : gearIndex.end();
      // The host is not a gear, or there is none, so the chain ends here.
      if (found == gearIndex.end()) break;
      at = found->second;
      // Back on the current path: with A attached to B and B to A, the walk marks A, then B, and
      // finds A still OnPath. A gear attached to itself is caught the same way.
      if (marks[at] == Mark::OnPath) return true;
    }
    // Later walks stop at these gears, so each gear is followed only once.
    for (const std::size_t visited : path) marks[visited] = Mark::Done;
  }
  return false;
}

// The first pass checks and indexes all gears, and the second resolves hosts, so a gear may be
// listed before the gear it is attached to.
bool checkGears(const Json& gearList, const Seats& seats, const LocationIds& locations, const BoardIndex& board) {
  if (!gearList.is_array()) return false;
  std::vector<const Json*> gears;
  std::unordered_map<std::string_view, std::size_t> gearIndex;
  gears.reserve(itemsOf(gearList).size());
  gearIndex.reserve(itemsOf(gearList).size());
  for (const Json& gear : itemsOf(gearList)) {
    if (!checkGear(gear, seats, locations)) return false;
    // The stored position is the current size of `gears`, so this must run before the push_back. A
    // repeated uid fails.
    if (!gearIndex.emplace(textOf(member(gear, "uid")), gears.size()).second) return false;
    gears.push_back(&gear);
  }

  for (const Json* gear : gears) {
    const Json& hostId = member(*gear, "attachedToUID");
    const Json* host = nullptr;
    if (hostId.is_string()) {
      const auto unit = board.units.find(textOf(hostId));
      // Only a unit with a "card" trait can be a host. The id of a token unit falls through to the
      // gear lookup and is rejected if no gear has it.
      if (unit != board.units.end() && textEquals(member(member(*unit->second, "trait"), "kind"), "card")) {
        host = unit->second;
      } else if (const auto hostGear = gearIndex.find(textOf(hostId)); hostGear != gearIndex.end()) {
        host = gears[hostGear->second];
      } else {
        return false;
      }
      // A gear is where its host is. As this holds for each link, a whole chain of attachments
      // shares one location.
      if (!textEquals(member(*host, "locationId"), textOf(member(*gear, "locationId")))) return false;
    }
    const std::size_t place = locationIndex(member(*gear, "locationId"), locations);
    if (place < kFirstBattlefield) {
      // Base positions equal seat positions, so `place` also picks the owner. A gear controlled by
      // the other player may be at this base only when its direct host is controlled by the owner.
      // Battlefields have no such rule.
      const std::string_view owner = seats.ids[place];
      const bool ownerControls = textOf(member(*gear, "controllerPlayerId")) == owner ||
                                 (host != nullptr && textOf(member(*host, "controllerPlayerId")) == owner);
      if (!ownerControls) return false;
    }
  }
  return !hasAttachmentCycle(gears, gearIndex);
}

}  // namespace

// Works from shapes to relations: keys and single entries first, then the index, then the rules
// that compare entries. The later steps read members without checking their types again, so they
// rely on this order. `locations` is also an output, and may be partly filled when the result is
// false.
bool checkBoard(const Json& board, const Seats& seats, bool withGears, LocationIds& locations) {
  if (!(withGears ? core::hasExactKeys(board, kBoardKeysWithGears) : core::hasExactKeys(board, kBoardKeys))) {
    return false;
  }
  const Json& bases = member(board, "bases");
  const Json& battlefields = member(board, "battlefields");
  const Json& units = member(board, "units");
  if (!core::isPair(bases) || !core::isPair(battlefields) || !units.is_array()) return false;

  // Base ids come from the roster and must be set before the loop, where checkBase compares
  // against them. The loop itself fills in the two battlefield ids.
  locations[0] = baseLocationId(seats.ids[0]);
  locations[1] = baseLocationId(seats.ids[1]);
  for (std::size_t seat = 0; seat < 2; ++seat) {
    if (!checkBase(element(bases, seat), seat, seats, locations) ||
        !checkBattlefield(element(battlefields, seat), seat, seats, locations)) {
      return false;
    }
  }
  for (const Json& unit : itemsOf(units)) {
    if (!checkUnit(unit, seats)) return false;
  }

  BoardIndex index;
  if (!indexBoard(board, seats, locations, index)) return false;
  int activeContests = 0;
  for (std::size_t seat = 0; seat < 2; ++seat) {
    const Json& battlefield = element(battlefields, seat);
    // A battlefield with both an active showdown and an active combat counts once. At most one
    // battlefield may have an active contest.
    if (textEquals(member(battlefield, "showdown"), "active") || textEquals(member(battlefield, "combat"), "active")) {
      ++activeContests;
    }
  }
  if (activeContests > 1) return false;
  for (const Json& unit : itemsOf(units)) {
    if (!checkUnitPlacement(unit, index, locations)) return false;
  }
  return !withGears || checkGears(member(board, "gears"), seats, locations, index);
}

}  // namespace lumenfall::duel::detail
