// The table's layout and what every region reads: seats, names, read-only text, inspectable cards.
#include "client/duel/duel_table.h"

#include "client/duel/location_id.h"
#include "client/duel/table_parts.h"
#include "client/ui/memo.h"

namespace lumenfall::duel {

using namespace ui;
using table::TableContext;

namespace {

// Gives a spectator a fixed word, so that keys built from it differ between the spectator view and
// a player's view of the same match.
std::string viewerWord(const DuelProjection& projection) {
  return projection.viewerPlayerId.value_or("spectator");
}

std::string_view stageWord(const DuelProjection& projection) {
  return nameOf(projection.match.stage, kMatchStageNames);
}

// Gathers the card ids that this viewer may look at, from whichever stage record is present. Hands
// other than the viewer's own and unit tokens add nothing. The target is a set, so several copies
// of one card leave a single id.
void addInspectable(std::unordered_set<std::string>& set, const DuelProjection& projection) {
  const DuelMatch& match = projection.match;
  const auto& viewer = projection.viewerPlayerId;
  if (match.setup) {
    for (const SetupSeat& seat : match.setup->players) {
      set.insert(seat.legend.cardId);
      set.insert(seat.champion.cardId);
      // The test on `viewer` comes before the dereference because a spectator has none. Comparing
      // the seat as well keeps a hand out of the set unless it belongs to the viewer.
      if (seat.hand && viewer && seat.playerId == *viewer) {
        for (const CardEntry& card : *seat.hand) set.insert(card.cardId);
      }
    }
    for (const SelectedBattlefield& field : match.setup->selectedBattlefields) set.insert(field.cardId);
    // A match in setup has no playing record, so there is nothing more to gather.
    return;
  }
  if (!match.playing) return;
  const PlayingMatch& playing = *match.playing;
  for (const PlayerSeat& seat : playing.players) {
    set.insert(seat.legend.cardId);
    if (seat.champion) set.insert(seat.champion->cardId);
    for (const CardEntry& card : seat.trash) set.insert(card.cardId);
    if (seat.hand && viewer && seat.playerId == *viewer) {
      for (const CardEntry& card : *seat.hand) set.insert(card.cardId);
    }
  }
  for (const Battlefield& field : playing.board.battlefields) set.insert(field.cardId);
  for (const Unit& unit : playing.board.units) {
    // Tokens are known by name and have no card to inspect.
    if (unit.trait.kind == TraitKind::Card) set.insert(unit.trait.cardId);
  }
  if (playing.board.gears) {
    for (const Gear& gear : *playing.board.gears) set.insert(gear.cardId);
  }
  for (const ResourceBase& base : playing.resources.bases) {
    for (const BaseRune& rune : base.baseRunes) set.insert(rune.cardId);
  }
  // The checks run from the outside in: the extension exists only in the v3-actions-1 frame, and
  // the card list may be missing even when the extension is there. An inactive chain adds no
  // cards.
  if (playing.frame.extension && playing.frame.extension->chain.active && playing.frame.extension->chain.cards) {
    for (const ChainCard& card : *playing.frame.extension->chain.cards) set.insert(card.cardId);
  }
}

Node region(std::string_view name, std::string className, std::vector<Node> children) {
  return el("section", {cls(std::move(className)), ariaLabel(std::string(name))}, std::move(children));
}

// Tabs appear only when chat and log are both supplied. With one of them its region is shown
// without tabs, whatever chatTabShown says, and with neither an empty text node keeps the place.
Node sidebarTabs(const TableContext& context) {
  const DuelTableInputs& in = context.in;
  if (in.chat && in.activityLog) {
    const bool chatShown = context.state.chatTabShown;
    // `selected` sets how the tab looks now, `chat` what a click stores. The click handler runs
    // after this render's context is gone, so it refers to the lasting table state and holds its
    // own copy of `changed` instead of capturing the context.
    auto tab = [&](std::string_view label, bool selected, bool chat) {
      return el("button",
                {attr("type", "button"), role("tab"), attr("aria-selected", selected ? "true" : "false"),
                 cls(selected ? "tab selected" : "tab"),
                 onClick([&state = context.state, changed = context.changed, chat](const Event&) {
                   state.chatTabShown = chat;
                   changed();
                 })},
                {text(std::string(label))});
    };
    return el(
        "div", {cls("duel-chat-log")},
        {el("div", {role("tablist"), ariaLabel("聊天与日志")},
            {tab("聊天", chatShown, true), tab("日志", !chatShown, false)}),
         chatShown ? region("对局聊天", "duel-chat", {*in.chat}) : region("对局日志", "duel-log", {*in.activityLog})});
  }
  if (in.chat) return region("对局聊天", "duel-chat", {*in.chat});
  if (in.activityLog) return region("对局日志", "duel-log", {*in.activityLog});
  return text("");
}

// Stacks the table from the far side to the near side: hidden hand, far seat, centre, near seat,
// viewer's hand. Whatever these parts read must also be counted in mainColumnInputs(), or a reused
// column will show old content.
Node mainColumn(const TableContext& context) {
  const bool playing = context.projection.match.stage == MatchStage::Playing;
  std::vector<Node> column;
  column.push_back(table::hiddenHand(context, context.top, "对手手牌", false));
  column.push_back(playing ? table::seatMat(context, context.top, true) : table::setupSeat(context, context.top, true));
  column.push_back(table::centralArea(context));
  column.push_back(playing ? table::seatMat(context, context.bottom, false)
                           : table::setupSeat(context, context.bottom, false));
  column.push_back(table::viewerHand(context));
  // During play the pool sits in the sidebar; before it the resource area beside the hand stays empty.
  if (!playing) column.push_back(region("资源池", "duel-resource-slot", {}));
  return el("div", {cls("duel-main-column")}, std::move(column));
}

// Everything the main column reads besides the handlers' targets, as one number; 0 when the projection
// or the card lookups cannot say whether they changed.
std::uint64_t mainColumnInputs(const TableContext& context) {
  const DuelTableInputs& in = context.in;
  // Zero means unknown, not unchanged. Mixed into the sum it would look like a steady value, and
  // an old column would be kept after the cards or the projection had changed.
  if (context.projection.fingerprint == 0 || in.cards.revision == 0) return 0;
  // readOnly goes in twice, as text and as a flag, so that no text and an empty text give
  // different inputs. A new display option that the column follows has to join this chain.
  MemoInputs inputs;
  inputs.add(context.projection.fingerprint)
      .add(in.cards.revision)
      .add(static_cast<int>(in.connectionStatus))
      .add(in.commandPending)
      .add(in.replay)
      .add(context.readOnly.value_or(""))
      .add(context.readOnly.has_value())
      .add(in.display.cardScale)
      .add(in.display.showCardNames)
      .add(in.display.reducedMotion)
      .add(in.withCardInteraction)
      .add(in.withTimingHint)
      .add(in.withResourcePool);
  const auto& drag = context.state.interaction.drag;
  // The flag goes in even without a drag, so that starting or ending one counts as a change.
  inputs.add(drag.has_value());
  if (drag) inputs.add(drag->uid).add(drag->sceneKey).add(drag->moved);
  // Marking a card changes only the table state; the projection's fingerprint stays the same, so
  // the marks have to be counted separately.
  for (const std::string& mark : context.state.mulliganMarks) inputs.add(mark);
  // If the mix itself happens to come out as 0, the caller rebuilds the column, which costs time
  // but shows nothing wrong.
  return inputs.value();
}

}  // namespace

// Joins everything that makes a state on screen distinct. Match "m1" with schema 3, state version
// 12 and event 40, seen by "p1" during play, gives "m1|3|12|40|p1|playing"; state version 13 gives
// a new key.
std::string sceneKey(const DuelProjection& projection) {
  const DuelMatch& match = projection.match;
  return match.matchId + "|" + std::to_string(match.schemaVersion) + "|" + std::to_string(match.stateVersion) + "|" +
         std::to_string(match.eventSeq) + "|" + viewerWord(projection) + "|" + std::string(stageWord(projection));
}

// Leaves out the version counters on purpose of lifetime: "m1|p1|playing" stays the same from move
// to move, so an open preview survives them and closes when the match, the viewer or the stage
// changes.
std::string previewKey(const DuelProjection& projection) {
  return projection.match.matchId + "|" + viewerWord(projection) + "|" + std::string(stageWord(projection));
}

// The order of the tests is the order of precedence: a replay hides every other reason, and a lost
// connection is reported before a pending command. The returned view points at a string literal,
// so it stays valid after the call.
std::optional<std::string_view> tableReadOnlyText(const DuelProjection& projection, ConnectionStatus status,
                                                  bool commandPending, bool replay) {
  if (replay) return "回放视角，界面只读";
  if (projection.match.playing && projection.match.playing->frame.phase == Phase::Ended) return "对局已结束，界面只读";
  switch (status) {
    case ConnectionStatus::Disconnected:
      return "连接已断开，界面只读";
    case ConnectionStatus::Reconnecting:
      return "正在重连，界面只读";
    case ConnectionStatus::Connecting:
      return "正在连接，界面只读";
    default:
      break;
  }
  if (commandPending) return "指令处理中，界面只读";
  return std::nullopt;
}

// Compares stored keys with those of the current projection and clears only what belongs to an
// older one. Marks, drag and popover follow the scene key, preview and last touched card the
// longer-lived preview key. A second call with the same inputs changes nothing, and without a
// projection the state is left as it was.
void syncTableState(DuelTableState& state, const DuelTableInputs& in) {
  if (!in.projection) return;
  const DuelProjection& projection = *in.projection;
  std::string scene = sceneKey(projection);
  if (scene != state.marksSceneKey) {
    state.marksSceneKey = scene;
    state.mulliganMarks.clear();
  }
  std::string preview = previewKey(projection);
  if (preview != state.previewKey) {
    state.previewKey = preview;
    state.previewCardId.reset();
  }
  CardInteractionState& interaction = state.interaction;
  std::optional<std::string> readOnly;
  if (auto text = tableReadOnlyText(projection, in.connectionStatus, in.commandPending, in.replay)) {
    readOnly = std::string(*text);
  }
  // A change of read-only text counts even within one scene. When a command goes out, the text
  // turns from none to the pending one and an open popover closes; when the answer arrives, the
  // text changes back and this runs again.
  if (scene != interaction.sceneKey || readOnly != interaction.readOnlyText) {
    interaction.sceneKey = scene;
    interaction.readOnlyText = readOnly;
    interaction.drag.reset();
    interaction.popover.reset();
    interaction.dragJustEnded = false;
  }
  // Tied to the preview key, so the last touched card is remembered across moves that have just
  // reset the drag and popover above.
  if (preview != interaction.lastTouchedPreviewKey) {
    interaction.lastTouchedPreviewKey = preview;
    interaction.lastTouched.reset();
  }
}

namespace table {

// An id that is not in the roster is shown as it is.
std::string TableContext::name(const std::string& playerId) const {
  const auto found = names.find(playerId);
  return found == names.end() ? playerId : found->second;
}

std::string TableContext::title(const std::string& cardId) const {
  // The resolver may be unset, and calling an empty std::function throws, so the id stands in for
  // the title.
  return in.cards.title ? in.cards.title(cardId) : cardId;
}

// panelGate() takes no replay flag; a replay is passed to it as a pending command.
ActionGate TableContext::gate() const {
  return panelGate(projection, in.connectionStatus, in.commandPending || in.replay);
}

// Returns false without sending when the table is read-only, the action is disabled or no route is
// set. A mulligan with too many marks is refused as well: with maxSelections 2, three marks stop
// here and two go on. Too few marks are not tested here.
bool TableSender::sendPayment(const OfferedAction& action, const std::vector<std::string>& marks) const {
  if (readOnlyText || !action.enabled || !sendCommand) return false;
  if (action.kind == ActionKind::Mulligan && static_cast<std::int64_t>(marks.size()) > action.maxSelections)
    return false;
  // An action that yields no payment command also ends as false, and sendCommand is not called.
  const auto command = paymentCommandFor(action, marks);
  return command && sendCommand(*command);
}

// The packet route wins whenever it is set, and its answer is final: a refused packet is not tried
// again as a bare command. The fallback passes on only packet.command, so the rest of the packet
// is dropped.
bool TableSender::sendWindow(const CommandPacket& packet) const {
  if (readOnlyText) return false;
  if (sendPacket) return sendPacket(packet);
  return sendCommand && sendCommand(packet.command);
}

// Without a clock the ids are built from time 0.
PacketIds TableSender::packetIds() const {
  return newPacketIds(nowMs ? nowMs() : 0);
}

}  // namespace table

Node duelTable(const DuelTableInputs& in, DuelTableState& state, const std::function<void()>& changed) {
  if (!in.projection) return text("");
  syncTableState(state, in);
  const DuelProjection& projection = *in.projection;
  const DuelMatch& match = projection.match;

  // Built after syncTableState(), so every part drawn from this context sees state that already
  // fits the projection.
  TableContext context{in, state, changed, projection};
  context.seated = false;
  if (projection.viewerPlayerId) {
    for (std::size_t i = 0; i < 2; ++i) {
      // A viewer at roster index 1 gets bottom 1 and top 0, which puts their own seat nearest. A
      // spectator matches no entry, keeps the context's default seats and stays unseated.
      if (match.roster[i].playerId == *projection.viewerPlayerId) {
        context.bottom = i;
        context.top = 1 - i;
        context.seated = true;
      }
    }
  }
  for (const RosterEntry& entry : match.roster) context.names.emplace(entry.playerId, entry.displayName);
  if (auto readOnly = tableReadOnlyText(projection, in.connectionStatus, in.commandPending, in.replay)) {
    context.readOnly = std::string(*readOnly);
  }
  addInspectable(context.inspectable, projection);
  context.scene = sceneKey(projection);
  if (in.withTimingHint && projection.projectionSchema == ProjectionSchema::V3Actions1 &&
      match.stage == MatchStage::Playing) {
    context.hint = timingHintFor(projection);
  }
  // Card interaction needs the schema that offers the window actions, a viewer who can act and a
  // table that is not read-only. cardActions is filled only in that case, so parts must check
  // before using it.
  context.interactive = in.withCardInteraction && projection.projectionSchema == ProjectionSchema::V3Actions1 &&
                        projection.viewerPlayerId && !context.readOnly;
  if (context.interactive) context.cardActions.emplace(projection);
  // Shared, because click handlers keep using the sender after this function and its context are
  // gone. It holds the read-only text of this render; a reused column still has the right one,
  // since that text is among the memo inputs.
  auto sender = std::make_shared<table::TableSender>();
  sender->sendCommand = in.sendCommand;
  sender->sendPacket = in.sendPacket;
  sender->nowMs = in.nowMs;
  sender->readOnlyText = context.readOnly;
  context.sender = std::move(sender);
  if (!context.interactive) {
    // Forgets which choice was opened, so none counts as already opened when the table becomes
    // interactive again.
    state.interaction.openedChoiceKey.clear();
  } else {
    // Has to run before cardPopover() below, so that a popover opened here is drawn in this same
    // render.
    table::autoOpenChoicePopover(context);
  }

  const bool playing = match.stage == MatchStage::Playing;
  // The mats and hands change with the projection, the card lookups and a drag; the sidebar changes with
  // far more (chat, log, the actions being edited), so the mats are not rebuilt when only it moved.
  const std::uint64_t mainInputs = mainColumnInputs(context);
  // Captures the context by reference, so it must be run before duelTable() returns.
  auto buildMainColumn = [&context] { return mainColumn(context); };
  // An input number of 0 bypasses the memo and builds the column afresh. Replay and live tables
  // use separate memo names.
  Node main = mainInputs == 0
                  ? buildMainColumn()
                  : memo(in.replay ? "duel-main-column-replay" : "duel-main-column", mainInputs, buildMainColumn);

  std::vector<Node> sidebar;
  if (context.hint) sidebar.push_back(timingHintView(*context.hint));
  if (in.controls) sidebar.push_back(region("局内配置", "duel-controls", {*in.controls}));
  std::vector<Node> actionRegion;
  // The pool is drawn here only during play; before that, mainColumn() leaves an empty slot for it
  // beside the hand.
  if (playing && in.withResourcePool) actionRegion.push_back(table::resourceArea(context));
  actionRegion.push_back(table::actionArea(context));
  sidebar.push_back(region("操作面板", "duel-action-region", std::move(actionRegion)));
  sidebar.push_back(sidebarTabs(context));

  std::vector<Node> children{
      el("div", {cls("duel-top-row")}, {table::tableHeader(context), table::scoreTrack(context)}),
      el("div", {cls("duel-main")}, {std::move(main), el("aside", {cls("duel-sidebar")}, std::move(sidebar))})};
  appendIf(children, table::previewDialog(context));
  appendIf(children, table::cardPopover(context));
  appendIf(children, table::dragLabel(context));

  // A press that has not moved yet is held as a drag too, but the table is not marked as dragging
  // until it moves.
  const bool dragging = state.interaction.drag && state.interaction.drag->moved;
  return el("section",
            {cls("duel-table"), ariaLabel("对局桌面"), attr("data-card-scale", in.display.cardScale),
             attr("data-card-names", in.display.showCardNames ? "shown" : "hidden"),
             attr("data-reduced-motion", in.display.reducedMotion ? "true" : "false"),
             attr("data-stage", std::string(stageWord(projection))), when(dragging, attr("data-dragging", "true")),
             onKeyDown([&state, changed](const Event& event) {
               // Escape drops only a drag here; an open popover is left alone. Without a drag no
               // new render is asked for.
               if (event.key == "Escape" && state.interaction.drag) {
                 state.interaction.drag.reset();
                 changed();
               }
             }),
             On{{"contextmenu",
                 [&state, changed](const Event&) {
                   // With neither a drag nor a popover there is nothing to clear, so the early
                   // return spares a render. Otherwise both are dropped together.
                   if (!state.interaction.drag && !state.interaction.popover) return;
                   state.interaction.drag.reset();
                   state.interaction.popover.reset();
                   changed();
                 },
                 true,
                 {}}}},
            std::move(children));
}

}  // namespace lumenfall::duel
