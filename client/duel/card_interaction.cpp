/*
 * Works out where a card popover goes on screen, and which offered actions and drop locations
 * belong to each of the viewer's cards. The placement is a calculation of its own, using only the
 * anchor, the window size and an optional height. For the cards, the constructor first sorts them
 * into zones and then attaches action ids that fit the zone, so the order of its steps matters.
 * Drop targets are worked out on each call from the projection, which is held by reference and
 * must outlive the object.
 */
#include "client/duel/card_interaction.h"

#include <algorithm>
#include <cmath>

#include "client/duel/location_id.h"

namespace lumenfall::duel {

namespace {

double finiteOr(double value, double fallback) {
  return std::isfinite(value) ? value : fallback;
}

// Turns negative, NaN and infinite lengths into 0.
double size(double value) {
  return std::max(0.0, finiteOr(value, 0));
}

// Lets actionsOf return a reference even for a card without actions.
const std::vector<std::string> kNoActions;

}  // namespace

PopoverPlacement placePopover(const Rect& anchor, double windowWidth, double windowHeight,
                              std::optional<double> height) {
  const double W = size(windowWidth);
  const double H = size(windowHeight);
  const double left = finiteOr(anchor.left, 0);
  const double top = finiteOr(anchor.top, 0);
  const double width = size(anchor.width);
  PopoverPlacement placement;
  placement.width = std::max(0.0, std::min(kPopoverWidth, W - 2 * kPopoverMargin));
  placement.maxHeight = std::max(0.0, std::min(kPopoverMaxHeight, H - 2 * kPopoverMargin));
  const double w = placement.width;
  // The right side wins if the popover fits there, then the left, then the roomier side, with a
  // tie going right. In a window 1000 wide, an anchor at 700 with width 100 leaves 192 on the
  // right and 692 on the left, so a 320 wide popover goes left, at 700 - 8 - 320 = 372.
  const double roomRight = W - kPopoverMargin - (left + width);
  const double roomLeft = left - kPopoverMargin;
  bool right = true;
  if (roomRight >= w) {
    right = true;
  } else if (roomLeft >= w) {
    right = false;
  } else {
    right = roomRight >= roomLeft;
  }
  double x = right ? left + width + kPopoverGap : left - kPopoverGap - w;
  const double minLeft = std::min(kPopoverMargin, std::max(0.0, W - w));
  // The upper bound is raised to at least minLeft because std::clamp needs ordered bounds. In a
  // window 10 wide, the width is 0, minLeft is 8 and the raw upper bound is only 2.
  x = std::clamp(x, minLeft, std::max(minLeft, W - kPopoverMargin - w));
  // Until a height is measured, the popover is placed as if it had its full maximum height. In a
  // window 800 high, an anchor top of 600 then gives 372, while a measured height of 100 keeps it
  // at 600.
  const double k =
      height && std::isfinite(*height) ? std::min(placement.maxHeight, size(*height)) : placement.maxHeight;
  const double minTop = std::min(kPopoverMargin, std::max(0.0, H - k));
  placement.left = x;
  placement.top = std::clamp(top, minTop, std::max(minTop, H - kPopoverMargin - k));
  placement.right = right;
  placement.flipped = !right;
  return placement;
}

CardActions::CardActions(const DuelProjection& projection) : projection_(projection) {
  const auto& viewer = projection.viewerPlayerId;
  const auto& playing = projection.match.playing;
  // Without a viewer or a match in play the maps stay empty, and the lookups find nothing.
  if (!viewer || !playing) return;
  viewerBase_ = baseLocationId(*viewer);
  // Zones in their order of precedence: a uid keeps the first zone it is found in.
  for (const PlayerSeat& seat : playing->players) {
    if (seat.playerId != *viewer || !seat.hand) continue;
    for (const CardEntry& card : *seat.hand) zones_.emplace(card.uid, CardZone::Hand);
  }
  for (const ResourceBase& base : playing->resources.bases) {
    if (base.playerId != *viewer) continue;
    for (const BaseRune& rune : base.baseRunes) zones_.emplace(rune.uid, CardZone::Rune);
    for (const GoldToken& token : base.goldTokens) zones_.emplace(token.uid, CardZone::Gold);
  }
  for (const Unit& unit : playing->board.units) {
    if (unit.controllerPlayerId == *viewer) zones_.emplace(unit.objectId, CardZone::Unit);
  }
  // Skips a uid that is not the viewer's or sits in another zone than the action needs. Ids keep
  // the order in which they are offered, without repeats.
  auto add = [this](const std::string& uid, CardZone zone, const std::string& actionId) {
    const auto found = zones_.find(uid);
    if (found == zones_.end() || found->second != zone) return;
    auto& list = actions_[uid];
    if (std::find(list.begin(), list.end(), actionId) == list.end()) list.push_back(actionId);
  };
  for (const OfferedAction& action : projection.actions) {
    switch (action.kind) {
      case ActionKind::PlayCard:
        add(action.cardUID, CardZone::Hand, action.id);
        break;
      case ActionKind::RuneEnergy:
      case ActionKind::RunePower:
        add(action.uid, CardZone::Rune, action.id);
        break;
      case ActionKind::GoldPower:
        add(action.uid, CardZone::Gold, action.id);
        break;
      case ActionKind::StandardMove:
        for (const std::string& unit : action.selectableUnitUIDs) add(unit, CardZone::Unit, action.id);
        break;
      default:
        break;
    }
  }
}

std::optional<CardZone> CardActions::zoneOf(std::string_view uid) const {
  const auto found = zones_.find(std::string(uid));
  if (found == zones_.end()) return std::nullopt;
  return found->second;
}

const std::vector<std::string>& CardActions::actionsOf(std::string_view uid) const {
  const auto found = actions_.find(std::string(uid));
  return found == actions_.end() ? kNoActions : found->second;
}

// Rune and gold cards get no targets. Unlike actionsOf, this leaves out disabled actions.
std::vector<std::pair<std::string, DropKind>> CardActions::dropTargetsOf(std::string_view uid) const {
  std::vector<std::pair<std::string, DropKind>> targets;
  const auto zone = zoneOf(uid);
  const auto& playing = projection_.match.playing;
  if (!zone || !playing) return targets;
  auto add = [&targets](const std::string& location, DropKind kind) {
    for (const auto& [seen, unused] : targets) {
      if (seen == location) return;
    }
    targets.emplace_back(location, kind);
  };
  const Board& board = playing->board;
  for (const OfferedAction& action : projection_.actions) {
    if (!action.enabled) continue;
    if (*zone == CardZone::Hand && action.kind == ActionKind::PlayCard && action.cardUID == uid) {
      add(viewerBase_, DropKind::Base);
    } else if (*zone == CardZone::Unit && action.kind == ActionKind::StandardMove &&
               std::find(action.selectableUnitUIDs.begin(), action.selectableUnitUIDs.end(), uid) !=
                   action.selectableUnitUIDs.end()) {
      for (const MoveDestination& destination : action.destinations) {
        // Being selectable for the move is not enough: the unit must also be eligible for this
        // destination.
        if (std::find(destination.eligibleUnitUIDs.begin(), destination.eligibleUnitUIDs.end(), uid) ==
            destination.eligibleUnitUIDs.end()) {
          continue;
        }
        if (destination.locationId == board.battlefields[0].locationId ||
            destination.locationId == board.battlefields[1].locationId) {
          add(destination.locationId, DropKind::Battlefield);
        } else if (destination.locationId == board.bases[0].locationId ||
                   destination.locationId == board.bases[1].locationId) {
          add(destination.locationId, DropKind::Base);
        }
      }
    }
  }
  return targets;
}

}  // namespace lumenfall::duel
