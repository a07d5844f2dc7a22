// Cards on a "lumenfall-duel-v3-actions-1" table as controls: which cards are actionable, which
// locations accept a drop, how a click or a drop becomes a command, the card popover and where it
// goes on screen.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "client/duel/actions_panel.h"
#include "client/duel/duel_projection.h"

namespace lumenfall::duel {

struct Rect {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
};

enum class CardZone { Hand, Rune, Gold, Unit };
enum class DropKind { Base, Battlefield };

struct CardDrag {
  std::string sceneKey;
  std::string uid;
  CardZone zone = CardZone::Hand;
  std::optional<std::string> cardId;
  Rect anchor;
  double pointerId = 0;
  double startX = 0;
  double startY = 0;
  double x = 0;
  double y = 0;
  bool moved = false;
};

// What the page looks up to measure a popover's anchor element: a card by its uid, a table section by
// its location id, or the last card of the public chain.
enum class AnchorKind { Card, Location, ChainEnd, None };

struct CardPopover {
  std::string sceneKey;
  AnchorKind anchorKind = AnchorKind::None;
  std::string anchorValue;
  std::optional<double> measuredHeight;
  bool placed = false;  // the position is known
  std::optional<std::string> uid;
  std::optional<std::string> cardId;
  std::string title;
  Rect anchor;
  std::vector<std::string> actionIds;
  ActionSelection initialSelection;
  ActionsPanelState panel;  // starts from the initial selection, discarded with the popover
};

struct LastTouchedCard {
  std::optional<std::string> cardId;
  Rect anchor;
  std::string uid;
};

struct CardInteractionState {
  std::string sceneKey;
  std::optional<std::string> readOnlyText;
  std::optional<CardDrag> drag;
  std::optional<CardPopover> popover;
  std::optional<LastTouchedCard> lastTouched;
  std::string lastTouchedPreviewKey;
  bool dragJustEnded = false;
  std::string openedChoiceKey;
  double windowWidth = 1280;
  double windowHeight = 800;
};

inline constexpr double kDragThreshold = 6;
inline constexpr double kDragLabelOffset = 10;
inline constexpr double kPopoverMargin = 8;
inline constexpr double kPopoverGap = 8;
inline constexpr double kPopoverWidth = 320;
inline constexpr double kPopoverMaxHeight = 420;

struct PopoverPlacement {
  double left = 0;
  double top = 0;
  double width = 0;
  double maxHeight = 0;
  bool right = true;
  bool flipped = false;
};

// Where the popover goes next to `anchor` in a window of W × H; `height` is its measured height.
PopoverPlacement placePopover(const Rect& anchor, double windowWidth, double windowHeight,
                              std::optional<double> height);

// The facts of one projection that the card controls need, computed once per render.
class CardActions {
 public:
  explicit CardActions(const DuelProjection& projection);

  std::optional<CardZone> zoneOf(std::string_view uid) const;
  // Ids of the offered actions, enabled or not, that concern the card.
  const std::vector<std::string>& actionsOf(std::string_view uid) const;
  // Location ids the card may be dropped on, with their kinds.
  std::vector<std::pair<std::string, DropKind>> dropTargetsOf(std::string_view uid) const;
  const DuelProjection& projection() const { return projection_; }

 private:
  const DuelProjection& projection_;
  std::unordered_map<std::string, CardZone> zones_;
  std::unordered_map<std::string, std::vector<std::string>> actions_;
  std::string viewerBase_;
};

}  // namespace lumenfall::duel
