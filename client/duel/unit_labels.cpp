/*
 * Builds two lookup tables once, in the constructor, and answers later queries from them with a
 * fixed fallback for unknown ids. Locations are filled first because the labels of same-named
 * units call location(). Board units are labelled next, and ids found just in offered moves or a
 * combat choice get numbered labels last. Without a playing record both tables stay empty.
 */
#include "client/duel/unit_labels.h"

#include "client/core/value_checks.h"

namespace lumenfall::duel {

UnitLabels::UnitLabels(const DuelProjection& projection, const std::function<std::string(std::string_view)>& cardName) {
  const auto& playing = projection.match.playing;
  if (!playing) return;
  const Board& board = playing->board;
  const std::optional<std::string>& viewer = projection.viewerPlayerId;
  for (const BoardBase& base : board.bases) {
    // With no viewer, bases get no entry, so location() gives its fallback for them.
    if (!viewer) continue;
    locations_[base.locationId] = base.ownerPlayerId == *viewer ? "基地" : "对方基地";
  }
  locations_[board.battlefields[0].locationId] = "战场1";
  locations_[board.battlefields[1].locationId] = "战场2";

  std::vector<std::string> baseNames;
  std::unordered_map<std::string, int> nameCounts;
  // Names are counted over the whole board before any label is built, since the first of two equal
  // names must be marked too. Units 1 and 3 both named X on the first battlefield become X（战场1 ·
  // 1） and X（战场1 · 3）, while a single Y stays Y.
  for (std::size_t i = 0; i < board.units.size(); ++i) {
    const Unit& unit = board.units[i];
    std::string name;
    if (unit.trait.kind == TraitKind::Token) {
      name = unit.trait.name;
    } else if (cardName) {
      name = cardName(unit.trait.cardId);
    }
    if (core::trimWhiteSpace(name).empty()) name = "单位" + std::to_string(i + 1);
    ++nameCounts[name];
    baseNames.push_back(std::move(name));
  }
  for (std::size_t i = 0; i < board.units.size(); ++i) {
    const Unit& unit = board.units[i];
    std::string label = baseNames[i];
    if (nameCounts[label] > 1) {
      label += "（" + location(unit.locationId) + " · " + std::to_string(i + 1) + "）";
    }
    units_.emplace(unit.objectId, std::move(label));
  }

  // Numbering continues after the board: with three units there, the first unknown id becomes 单位4,
  // and a repeat of it uses no new number.
  std::size_t next = board.units.size();
  auto mention = [&](const std::string& id) {
    if (units_.count(id) == 0) units_.emplace(id, "单位" + std::to_string(++next));
  };
  for (const OfferedAction& action : projection.actions) {
    if (action.kind != ActionKind::StandardMove) continue;
    for (const std::string& id : action.selectableUnitUIDs) mention(id);
    for (const MoveDestination& destination : action.destinations) {
      for (const std::string& id : destination.eligibleUnitUIDs) mention(id);
    }
  }
  if (const PendingChoice* choice = pendingChoiceOf(projection);
      choice && choice->kind == PendingChoiceKind::CombatAllocation) {
    for (const CombatTarget& target : choice->targets) mention(target.unitObjectId);
  }
}

std::string UnitLabels::unit(std::string_view objectId) const {
  const auto found = units_.find(std::string(objectId));
  return found == units_.end() ? "单位" : found->second;
}

std::string UnitLabels::location(std::string_view locationId) const {
  const auto found = locations_.find(std::string(locationId));
  return found == locations_.end() ? "未知区域" : found->second;
}

}  // namespace lumenfall::duel
