// The table's card controls: clicks and drags on actionable cards, drop targets, the card popover and
// the pending choice popover that opens by itself.
#include <algorithm>
#include <cmath>

#include "client/duel/location_id.h"
#include "client/duel/table_parts.h"

namespace lumenfall::duel::table {

using namespace ui;

namespace {

// What one actionable card's handlers need, copied at render time so that they stay valid after it.
struct CardControl {
  // The scene in which the card was drawn. Handlers compare it with the current scene, so a
  // control left over from an earlier scene does nothing.
  std::string scene;
  std::string uid;
  std::optional<std::string> cardId;
  CardZone zone = CardZone::Hand;
  std::string title;      // the card's title; empty without a card id
  std::string handTitle;  // the title when the card is a hand card
  // Ids of the actions tied to this card, disabled ones included, as the popover gets this full
  // list. The next field holds copies of the enabled ones only, which a drop may use.
  std::vector<std::string> actionIds;
  std::vector<OfferedAction> enabledActions;
  std::vector<std::pair<std::string, DropKind>> targets;
  // Location id of the viewer's own base, the one place where a drop counts as playing a hand
  // card. It stays empty when the projection names no viewer.
  std::string viewerBase;
  // Version and gate as of the render; a command sent by a drop is built with them.
  std::int64_t stateVersion = 0;
  ActionGate gate;
  std::shared_ptr<const TableSender> sender;
};

Rect rectOf(const Event& event) {
  return {event.rectLeft, event.rectTop, event.rectWidth, event.rectHeight};
}

// Sizes of zero or less are ignored, so an event without viewport data leaves the last known size
// in place.
void rememberWindow(CardInteractionState& interaction, const Event& event) {
  if (event.viewportWidth > 0) interaction.windowWidth = event.viewportWidth;
  if (event.viewportHeight > 0) interaction.windowHeight = event.viewportHeight;
}

// Builds the popover completely and then replaces any open one in a single assignment. The anchor
// is stored both as a rectangle and as the card's uid.
void openPopover(DuelTableState& state, const CardControl& control, const Rect& anchor, std::string title,
                 ActionSelection initial) {
  CardPopover popover;
  popover.sceneKey = control.scene;
  popover.uid = control.uid;
  popover.cardId = control.cardId;
  popover.title = std::move(title);
  popover.anchor = anchor;
  popover.anchorKind = AnchorKind::Card;
  popover.anchorValue = control.uid;
  popover.placed = true;
  popover.actionIds = control.actionIds;
  // The selection is copied here and moved on the next line; the reverse order would give the
  // panel a moved-from value. The panel starts from the same selection that is kept as the initial
  // one.
  popover.panel.selection = ActionSelection(initial);
  popover.initialSelection = std::move(initial);
  state.interaction.popover = std::move(popover);
}

void rememberTouched(DuelTableState& state, const CardControl& control, const Rect& anchor, bool withCardId) {
  state.interaction.lastTouched = LastTouchedCard{withCardId ? control.cardId : std::nullopt, anchor, control.uid};
}

// Opens the popover for the card with nothing preselected. Clicks are ignored when the control
// belongs to another scene or the table is read-only.
void click(DuelTableState& state, const CardControl& control, const Event& event) {
  CardInteractionState& interaction = state.interaction;
  if (interaction.sceneKey != control.scene || interaction.readOnlyText) return;
  // The release of a drag can be followed by a click on the same card, which must not open the
  // popover. The flag is used up by the first click either way. A click with detail 0, the value
  // for keyboard activation, goes through, since it cannot come from the drag.
  if (interaction.dragJustEnded) {
    interaction.dragJustEnded = false;
    if (event.detail != 0) return;
  }
  rememberWindow(interaction, event);
  const Rect anchor = rectOf(event);
  openPopover(state, control, anchor, control.cardId ? control.title : "资源操作", {});
  if (control.zone == CardZone::Hand || control.zone == CardZone::Unit) rememberTouched(state, control, anchor, true);
}

// Starts a possible drag with the primary button. Nothing counts as dragged yet: the moved flag is
// false until pointerMove has seen enough distance.
void pointerDown(DuelTableState& state, const CardControl& control, const Event& event) {
  if (event.button != 0) return;
  CardInteractionState& interaction = state.interaction;
  // Cleared even for cards without drop targets, so that a flag left by an earlier drag cannot
  // swallow the click that follows this press.
  interaction.dragJustEnded = false;
  if (control.targets.empty()) return;
  const Rect anchor = rectOf(event);
  rememberTouched(state, control, anchor, control.zone == CardZone::Hand);
  rememberWindow(interaction, event);
  interaction.drag = CardDrag{control.scene, control.uid,   control.zone,  control.cardId, anchor, event.pointerId,
                              event.clientX, event.clientY, event.clientX, event.clientY,  false};
}

// Whether the move changed what is shown.
bool pointerMove(DuelTableState& state, const CardControl& control, const Event& event) {
  auto& drag = state.interaction.drag;
  // Only the pointer that started the drag may move it, so a second finger has no effect, and a
  // drag from another scene is left alone.
  if (!drag || drag->pointerId != event.pointerId || drag->sceneKey != control.scene) return false;
  // Distance is measured from the starting point, not from the last event, so slow movement adds
  // up. With offsets 3 and 4 the distance is 5. Once moved is set, the test is skipped, and coming
  // back near the start does not turn the drag into a click again.
  if (!drag->moved && std::hypot(event.clientX - drag->startX, event.clientY - drag->startY) < kDragThreshold) {
    return false;
  }
  drag->moved = true;
  drag->x = event.clientX;
  drag->y = event.clientY;
  // An open popover would cover the targets and belongs to the state before the drag, so the first
  // real movement closes it.
  state.interaction.popover.reset();
  return true;
}

// Turns a drop into a preselection, taking the first enabled action that fits. A hand card fits
// only at the viewer's base; a unit fits a destination that lists it as eligible, and it moves
// alone. Nothing is returned if no action fits.
std::optional<ActionSelection> dropSelection(const CardControl& control, const std::string& location) {
  for (const OfferedAction& action : control.enabledActions) {
    if (control.zone == CardZone::Hand && action.kind == ActionKind::PlayCard && location == control.viewerBase) {
      ActionSelection selection;
      selection.actionId = action.id;
      return selection;
    }
    if (control.zone == CardZone::Unit && action.kind == ActionKind::StandardMove) {
      for (const MoveDestination& destination : action.destinations) {
        if (destination.locationId != location) continue;
        if (std::find(destination.eligibleUnitUIDs.begin(), destination.eligibleUnitUIDs.end(), control.uid) ==
            destination.eligibleUnitUIDs.end()) {
          continue;
        }
        ActionSelection selection;
        selection.actionId = action.id;
        selection.moveUnitUIDs = {control.uid};
        selection.moveDestinationLocationId = location;
        return selection;
      }
    }
  }
  return std::nullopt;
}

// Collects what could be meant by a drop, to tell a clear case from an ambiguous one. It is wider
// than dropSelection, as a play action counts at any location. The pointers refer to the control's
// own list and are valid as long as the control is.
std::vector<const OfferedAction*> actionsAt(const CardControl& control, const std::string& location) {
  std::vector<const OfferedAction*> out;
  for (const OfferedAction& action : control.enabledActions) {
    if (action.kind == ActionKind::PlayCard) {
      out.push_back(&action);
    } else if (action.kind == ActionKind::StandardMove) {
      for (const MoveDestination& destination : action.destinations) {
        if (destination.locationId == location &&
            std::find(destination.eligibleUnitUIDs.begin(), destination.eligibleUnitUIDs.end(), control.uid) !=
                destination.eligibleUnitUIDs.end()) {
          out.push_back(&action);
          // One matching destination is enough; going on could list the same action twice and make
          // a clear drop look ambiguous.
          break;
        }
      }
    }
  }
  return out;
}

// Ends the drag and decides between sending at once, opening the popover and doing nothing.
// Whatever the outcome, the drag state is gone afterwards, provided the pointer is the one that
// began it.
void pointerUp(DuelTableState& state, const CardControl& control, const Event& event) {
  CardInteractionState& interaction = state.interaction;
  if (!interaction.drag || interaction.drag->pointerId != event.pointerId) return;
  // Copied before the reset, because the checks and the anchor below still need its values.
  const CardDrag drag = *interaction.drag;
  interaction.drag.reset();
  if (!drag.moved || drag.sceneKey != control.scene || drag.sceneKey != interaction.sceneKey) return;
  // Set before the target is examined, so the click after a drag is swallowed even when the card
  // was dropped on nothing useful.
  interaction.dragJustEnded = true;
  const bool kindOk = event.dropKind == "base" || event.dropKind == "battlefield";
  if (!kindOk || interaction.readOnlyText) return;
  const DropKind kind = event.dropKind == "base" ? DropKind::Base : DropKind::Battlefield;
  // Location and kind must both match a target recorded at render time.
  const bool target = std::any_of(control.targets.begin(), control.targets.end(), [&](const auto& entry) {
    return entry.first == event.dropId && entry.second == kind;
  });
  if (!target) return;
  const std::optional<ActionSelection> selection = dropSelection(control, event.dropId);
  const std::vector<const OfferedAction*> candidates = actionsAt(control, event.dropId);
  // Sends directly only if exactly one action is possible and the preselection belongs to it. Two
  // play actions for a card dropped on the base give two candidates, so the player chooses in the
  // popover, where the first is preselected.
  if (candidates.size() == 1 && selection && selection->actionId == candidates[0]->id) {
    const auto packet = commandPacketFor(*candidates[0], *selection, nullptr, control.gate, control.stateVersion,
                                         control.sender->packetIds());
    // If no packet can be built or the sender does not accept it, control falls through to the
    // popover, so the drop is not lost without a sign.
    if (packet && control.sender->sendWindow(*packet)) return;
  }
  openPopover(state, control, drag.anchor, control.zone == CardZone::Hand ? control.handTitle : "选择操作",
              selection.value_or(ActionSelection{}));
}

}  // namespace

// True only on an interactive table with at least one action for the card. A true result also
// guarantees that cardActions is set, which callers of cardControlProps rely on.
bool TableContext::actionable(const std::string& uid) const {
  return interactive && cardActions && !cardActions->actionsOf(uid).empty();
}

bool TableContext::isDropTarget(DropKind kind, const std::string& locationId) const {
  const auto& drag = state.interaction.drag;
  // The drag exists from the press on, before the threshold is passed, so targets light up as soon
  // as a card with targets is pressed.
  if (!interactive || !cardActions || !drag || drag->sceneKey != scene) return false;
  for (const auto& [location, targetKind] : cardActions->dropTargetsOf(drag->uid)) {
    if (location == locationId && targetKind == kind) return true;
  }
  return false;
}

// Requires context.cardActions to be set, so callers ask actionable first. It copies everything
// the handlers need into one shared control, which lives as long as any of the returned handlers
// does.
std::vector<Prop> cardControlProps(const TableContext& context, const std::string& uid,
                                   const std::optional<std::string>& cardId, CardZone zone) {
  auto control = std::make_shared<CardControl>();
  control->scene = context.scene;
  control->uid = uid;
  control->cardId = cardId;
  control->zone = zone;
  if (cardId) control->title = context.title(*cardId);
  if (zone == CardZone::Hand && cardId) control->handTitle = control->title;
  control->actionIds = context.cardActions->actionsOf(uid);
  // Walks the projection rather than the id list, so the enabled actions keep the projection's
  // order. That order decides which action dropSelection finds first.
  for (const OfferedAction& action : context.projection.actions) {
    if (action.enabled &&
        std::find(control->actionIds.begin(), control->actionIds.end(), action.id) != control->actionIds.end()) {
      control->enabledActions.push_back(action);
    }
  }
  control->targets = context.cardActions->dropTargetsOf(uid);
  if (context.projection.viewerPlayerId) control->viewerBase = baseLocationId(*context.projection.viewerPlayerId);
  control->stateVersion = context.projection.match.stateVersion;
  control->gate = context.gate();
  control->sender = context.sender;
  // Unlike the control, the table state is held by reference: handlers must see the current drag
  // and popover, not those of the render, and the state has to outlive them.
  DuelTableState& state = context.state;
  const std::function<void()> changed = context.changed;
  std::vector<Prop> props{onClick([&state, changed, control](const Event& event) {
                            click(state, *control, event);
                            changed();
                          }),
                          on("pointerdown",
                             [&state, changed, control](const Event& event) {
                               pointerDown(state, *control, event);
                               changed();
                             }),
                          On{{"pointermove",
                              [&state, changed, control](const Event& event) {
                                // Moves arrive in large numbers, so the change is announced only
                                // when pointerMove reports a visible effect.
                                if (pointerMove(state, *control, event)) changed();
                              },
                              false,
                              {}}},
                          on("pointerup",
                             [&state, changed, control](const Event& event) {
                               pointerUp(state, *control, event);
                               changed();
                             }),
                          on("pointercancel", [&state, changed](const Event& event) {
                            // A cancelled pointer drops its drag without setting dragJustEnded, as
                            // no release took place and the next click is a real one.
                            if (state.interaction.drag && state.interaction.drag->pointerId == event.pointerId) {
                              state.interaction.drag.reset();
                              changed();
                            }
                          })};
  // Gold controls also react to Enter and the space key, by way of the same click function that
  // the pointer uses.
  if (zone == CardZone::Gold) {
    props.push_back(onKeyDown(
        [&state, changed, control](const Event& event) {
          if (event.key != "Enter" && event.key != " ") return;
          Event keyboard = event;
          // Detail 0 marks the copy as keyboard input, so click does not discard it as the
          // aftermath of a drag.
          keyboard.detail = 0;
          click(state, *control, keyboard);
          changed();
        },
        {"Enter", " "}));
  }
  return props;
}

}  // namespace lumenfall::duel::table
