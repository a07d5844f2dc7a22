// The card popover (payment buttons, the actions panel in card mode, the preview link), the drag
// label, and the pending choice popover that opens by itself.
#include <cmath>

#include "client/duel/table_parts.h"

namespace lumenfall::duel::table {

using namespace ui;

namespace {

// These strings become the data-anchor-kind attribute, so whatever measures the anchor must use
// the same words.
std::string_view anchorKindName(AnchorKind kind) {
  switch (kind) {
    case AnchorKind::Card:
      return "uid";
    case AnchorKind::Location:
      return "drop";
    case AnchorKind::ChainEnd:
      return "chain-end";
    default:
      return "none";
  }
}

std::string pixels(double value) {
  return std::to_string(static_cast<long long>(std::lround(value))) + "px";
}

// Returns the pending choice only if it is detailed and at least one offered action answers it,
// and appends the ids of those actions to actionIds. Whenever the result is null, nothing has been
// appended.
const PendingChoice* answerableChoice(const TableContext& context, std::vector<std::string>& actionIds) {
  const PendingChoice* choice = pendingChoiceOf(context.projection);
  if (!choice || !choice->isDetailed()) return nullptr;
  for (const OfferedAction& action : context.projection.actions) {
    if ((action.kind == ActionKind::AnswerPendingChoice || action.kind == ActionKind::AssignCombatDamage) &&
        action.choiceId == choice->choiceId) {
      actionIds.push_back(action.id);
    }
  }
  return actionIds.empty() ? nullptr : choice;
}

}  // namespace

// Builds the popover state for a new choice; cardPopover draws it later. The opened key is
// remembered apart from the popover, so closing the popover does not make it reappear on the next
// call.
void autoOpenChoicePopover(const TableContext& context) {
  CardInteractionState& interaction = context.state.interaction;
  std::vector<std::string> actionIds;
  const PendingChoice* choice = answerableChoice(context, actionIds);
  if (!choice) {
    // Forgetting the key once nothing can be answered lets the same choice open again if it
    // becomes answerable later.
    interaction.openedChoiceKey.clear();
    return;
  }
  const std::string key = context.scene + "\n" + choice->choiceId;
  if (interaction.openedChoiceKey == key) return;
  // Recorded before the popover is built, and any popover already open is replaced at the end.
  interaction.openedChoiceKey = key;

  CardPopover popover;
  popover.sceneKey = context.scene;
  popover.actionIds = std::move(actionIds);
  // From here on the match in play and its frame extension must both exist, as they are
  // dereferenced directly.
  const auto& playing = *context.projection.match.playing;
  const auto& chain = playing.frame.extension->chain;
  bool fieldFound = false;
  // A combat allocation anchors to its field only if that location is really among the
  // battlefields or bases; otherwise the later anchors are tried.
  if (choice->kind == PendingChoiceKind::CombatAllocation) {
    for (const Battlefield& field : playing.board.battlefields)
      fieldFound |= field.locationId == choice->fieldLocationId;
    for (const BoardBase& base : playing.board.bases) fieldFound |= base.locationId == choice->fieldLocationId;
  }
  const auto& touched = interaction.lastTouched;
  // Anchors are tried in order: the combat field, the end of an active chain, the last touched
  // card, then the window centre. The first two have no known rectangle yet, so placed is not set
  // for them; the anchormeasure handler in cardPopover does that.
  if (fieldFound) {
    popover.anchorKind = AnchorKind::Location;
    popover.anchorValue = choice->fieldLocationId;
  } else if (chain.active && chain.cards && !chain.cards->empty()) {
    popover.anchorKind = AnchorKind::ChainEnd;
  } else if (touched) {
    popover.anchorKind = AnchorKind::Card;
    popover.anchorValue = touched->uid;
    popover.anchor = touched->anchor;
    popover.placed = true;
  } else {
    // A zero-sized rectangle at the centre acts as a point: a 1200 by 800 window gives 600, 400.
    popover.anchor = Rect{interaction.windowWidth / 2, interaction.windowHeight / 2, 0, 0};
    popover.placed = true;
  }
  // The last touched card supplies title and preview link even when the popover is anchored
  // elsewhere, but only if it is inspectable.
  if (touched && touched->cardId && context.isInspectable(*touched->cardId)) {
    popover.cardId = touched->cardId;
    popover.title = context.title(*touched->cardId);
  } else {
    popover.title = "处理选择";
  }
  interaction.popover = std::move(popover);
}

std::optional<Node> cardPopover(const TableContext& context) {
  DuelTableState& state = context.state;
  const auto& popover = state.interaction.popover;
  // A popover from another scene is not drawn, though its state stays until something replaces or
  // resets it.
  if (!popover || popover->sceneKey != context.scene) return std::nullopt;
  // Handlers run after this render, so they copy the callback and hold the table state by
  // reference. That state must outlive them.
  const auto changed = context.changed;
  auto close = [&state, changed](const Event&) {
    state.interaction.popover.reset();
    changed();
  };

  std::vector<Node> body;
  std::vector<std::string> windowIds;
  for (const std::string& id : popover->actionIds) {
    // The popover stores ids, not actions, so each is looked up in the current projection and
    // skipped if no longer offered.
    const auto found = std::find_if(context.projection.actions.begin(), context.projection.actions.end(),
                                    [&](const OfferedAction& action) { return action.id == id; });
    if (found == context.projection.actions.end()) continue;
    // Each payment action becomes a button of its own, while all the others are gathered into a
    // single actions panel below.
    if (!isPaymentAction(*found)) {
      windowIds.push_back(id);
      continue;
    }
    const bool off = context.readOnly.has_value() || !found->enabled;
    // The read-only text wins over the action's own reason, and the label is used when there is
    // neither.
    const std::string tooltip = context.readOnly ? *context.readOnly : found->reason.value_or(found->label);
    body.push_back(el("button",
                      {attr("type", "button"), key(id), disabled(off), title(tooltip),
                       onClick([&state, changed, sender = context.sender, action = *found](const Event&) {
                         sender->sendPayment(action, {});
                         state.interaction.popover.reset();
                         changed();
                       })},
                      {text(found->label)}));
  }
  if (!windowIds.empty()) {
    ActionsPanelInputs panelInputs;
    panelInputs.projection = &context.projection;
    panelInputs.connectionStatus = context.in.connectionStatus;
    panelInputs.commandPending = context.in.commandPending;
    panelInputs.presentation = PanelPresentation::Card;
    panelInputs.actionIds = windowIds;
    panelInputs.cardName = context.in.cards.title;
    panelInputs.packetIds = [sender = context.sender] { return sender->packetIds(); };
    panelInputs.onPacket = [&state, changed, sender = context.sender](const CommandPacket& packet) {
      // The popover stays open when the session refuses the packet, so the player can choose again.
      if (sender->sendWindow(packet)) {
        state.interaction.popover.reset();
        changed();
      }
    };
    // The popover's panel starts from its own initial selection; its key is that of the current scene.
    ActionsPanelState& panelState = state.interaction.popover->panel;
    // Filled in only while empty, so later renders keep the selection the player has already made.
    if (panelState.selectionKey.empty()) {
      panelState.selectionKey = panelSelectionKey(context.projection, context.in.connectionStatus);
    }
    body.push_back(actionsPanel(panelInputs, panelState, changed));
  }
  if (body.empty()) body.push_back(el("p", {cls("hint")}, {text("当前没有可用操作")}));
  if (popover->cardId) {
    body.push_back(el("footer", {cls("popover-footer")},
                      {el("button",
                          {attr("type", "button"), cls("secondary"),
                           onClick([&state, changed, cardId = *popover->cardId](const Event&) {
                             // The handler owns a copy of the card id, since this reset destroys
                             // the popover it came from.
                             state.interaction.popover.reset();
                             state.previewCardId = cardId;
                             changed();
                           })},
                          {text("查看大图")})}));
  }

  const CardInteractionState& interaction = state.interaction;
  // Uses the height measured earlier, so a changed measurement calls for another render to correct
  // the position.
  const PopoverPlacement place =
      placePopover(popover->anchor, interaction.windowWidth, interaction.windowHeight, popover->measuredHeight);
  const std::string style = "left:" + pixels(place.left) + ";top:" + pixels(place.top) +
                            ";width:" + pixels(place.width) + ";max-height:" + pixels(place.maxHeight);
  return el("div", {cls("card-popover-layer")},
            {el("div",
                {cls(std::string("card-popover ") + (place.right ? "side-right" : "side-left") +
                     (popover->placed ? "" : " unplaced")),
                 key("card-popover|" + popover->uid.value_or("") + "|" + popover->anchorValue + "|" + popover->title),
                 role("dialog"), ariaLabel(popover->title), attr("data-place", style),
                 attr("data-anchor-kind", std::string(anchorKindName(popover->anchorKind))),
                 attr("data-anchor-value", popover->anchorValue),
                 onKeyDown(
                     [close](const Event& event) {
                       if (event.key == "Escape") close(event);
                     },
                     {"Escape"}),
                 on("outsidepress", close),
                 on("anchormeasure",
                    [&state, changed](const Event& event) {
                      // Looks the popover up again, because it may have closed between the render
                      // and the measurement.
                      auto& open = state.interaction.popover;
                      if (!open) return;
                      bool moved = false;
                      // A rectangle with neither width nor height counts as no measurement and
                      // keeps the previous anchor. An unplaced popover counts as moved even if the
                      // numbers match, so that its unplaced class is removed.
                      if (event.rectWidth > 0 || event.rectHeight > 0) {
                        const Rect rect{event.rectLeft, event.rectTop, event.rectWidth, event.rectHeight};
                        moved = rect.left != open->anchor.left || rect.top != open->anchor.top ||
                                rect.width != open->anchor.width || rect.height != open->anchor.height || !open->placed;
                        open->anchor = rect;
                        open->placed = true;
                      }
                      if (event.measuredHeight > 0 && open->measuredHeight != event.measuredHeight) {
                        open->measuredHeight = event.measuredHeight;
                        moved = true;
                      }
                      if (event.viewportWidth > 0 && event.viewportWidth != state.interaction.windowWidth) {
                        state.interaction.windowWidth = event.viewportWidth;
                        moved = true;
                      }
                      if (event.viewportHeight > 0 && event.viewportHeight != state.interaction.windowHeight) {
                        state.interaction.windowHeight = event.viewportHeight;
                        moved = true;
                      }
                      // Re-rendering only on a real difference keeps repeated equal measurements
                      // from triggering further renders.
                      if (moved) changed();
                    })},
                {el("header", {cls("card-popover-head")},
                    {el("h3", {title(popover->title)}, {text(popover->title)}),
                     el("button", {attr("type", "button"), ariaLabel("关闭卡牌操作"), onClick(close)}, {text("×")})}),
                 el("div", {cls("card-popover-body")}, std::move(body))})});
}

// Gives nothing until the drag has actually moved, and nothing for a drag begun in another scene.
std::optional<Node> dragLabel(const TableContext& context) {
  const auto& drag = context.state.interaction.drag;
  if (!drag || !drag->moved || drag->sceneKey != context.scene) return std::nullopt;
  // Only a hand card with a known id is named; everything else is shown as "卡牌".
  const std::string label = drag->zone == CardZone::Hand && drag->cardId ? context.title(*drag->cardId) : "卡牌";
  // The same offset on both axes keeps the label to the lower right of the drag position.
  const std::string style = "left:" + pixels(drag->x + kDragLabelOffset) + ";top:" + pixels(drag->y + kDragLabelOffset);
  return el("div", {cls("drag-label"), attr("aria-hidden", "true"), attr("data-place", style)}, {text(label)});
}

}  // namespace lumenfall::duel::table
