// The action area of both stages and the sidebar's resource area.
#include <algorithm>

#include "client/duel/resource_pool.h"
#include "client/duel/table_labels.h"
#include "client/duel/table_parts.h"

namespace lumenfall::duel::table {

using namespace ui;

namespace {

Node statusLine(const std::string& message) {
  return el("p", {role("status"), cls("notice")}, {text(message)});
}

// The total starts with the energy, then adds one part per power requirement. Energy 2 with one
// requirement of amount 1 gives "能量 2 · ", the label of the allowed domains, then " 1". Without
// power requirements only the energy part remains.
std::string costLine(const ResolvedCost& cost) {
  std::string line = "能量 " + std::to_string(cost.energy);
  for (const PowerRequirement& requirement : cost.power) {
    line += " · " + domainsLabel(requirement.allowedDomains) + " " + std::to_string(requirement.amount);
  }
  return line;
}

// Runs only while the match has a setup, since it dereferences that optional at once; actionArea
// checks it first. The result is either a single hint, when no mulligan is offered to this viewer,
// or the hint with one toggle per selectable card and a confirm button.
Node setupActionArea(const TableContext& context) {
  std::vector<Node> children;
  if (context.readOnly) children.push_back(statusLine(*context.readOnly));
  const DuelSetup& setup = *context.projection.match.setup;
  // Points into the projection's action list and takes the first mulligan found. It serves this
  // render only, so the confirm handler below copies the action instead of keeping the pointer.
  const OfferedAction* mulligan = nullptr;
  for (const OfferedAction& action : context.projection.actions) {
    if (action.kind == ActionKind::Mulligan) {
      mulligan = &action;
      break;
    }
  }
  constexpr std::string_view kYourMulligan = "轮到你调度：选择 0–2 张手牌后确认";
  if (!mulligan) {
    // Waiting for the opponent is the default. It gives way when nobody owns the current mulligan,
    // which means the step is over, or when the viewer is the owner although no mulligan action
    // has been offered.
    std::string_view hint = "等待对手调度";
    if (!setup.currentMulliganOwner) {
      hint = "调度完成，等待开局";
    } else if (context.projection.viewerPlayerId == setup.currentMulliganOwner) {
      hint = kYourMulligan;
    }
    children.push_back(el("p", {cls("hint")}, {text(std::string(hint))}));
    return el("div", {cls("duel-action-area")}, std::move(children));
  }
  children.push_back(el("p", {cls("hint")}, {text(std::string(kYourMulligan))}));
  const auto& hand = setup.players[context.bottom].hand;
  // The marks live in the table state, outside the projection, so the cards picked so far are
  // still there when the area is built again.
  const std::vector<std::string>& marks = context.state.mulliganMarks;
  // Applies to the toggles and the confirm button alike: a read-only table or a disabled action
  // leaves them visible but inert.
  const bool off = context.readOnly.has_value() || !mulligan->enabled;
  std::vector<Node> toggles;
  for (const std::string& uid : mulligan->selectableUIDs) {
    // The uid stands in as the title when the hand is not present in the projection or holds no
    // card with that uid, so a selectable card still gets a button.
    std::string title = uid;
    if (hand) {
      for (const CardEntry& card : *hand) {
        if (card.uid == uid) title = context.title(card.cardId);
      }
    }
    const bool pressed = std::find(marks.begin(), marks.end(), uid) != marks.end();
    toggles.push_back(el(
        "button",
        {attr("type", "button"), key(uid), cls(pressed ? "toggle pressed" : "toggle"), ariaLabel("调度选择 " + title),
         attr("aria-pressed", pressed ? "true" : "false"), disabled(off),
         onClick([&state = context.state, changed = context.changed, uid, max = mulligan->maxSelections](const Event&) {
           state.mulliganMarks = toggleMulliganMark(state.mulliganMarks, uid, max);
           changed();
         })},
        {text(title)}));
  }
  children.push_back(el("div", {role("group"), cls("mulligan-choices")}, std::move(toggles)));
  // The count and the copy of the marks in the confirm handler come from the same render, so the
  // button sends exactly as many cards as its label says. Zero marks do not disable it, so a hand
  // can be kept whole.
  const std::string count = std::to_string(marks.size());
  children.push_back(el("button",
                        {attr("type", "button"), cls("primary"), ariaLabel("确认调度，已选 " + count + " 张"),
                         disabled(off), onClick([sender = context.sender, action = *mulligan, marks](const Event&) {
                           sender->sendPayment(action, marks);
                         })},
                        {text("确认调度（已选 " + count + "）")}));
  return el("div", {cls("duel-action-area")}, std::move(children));
}

// Decides whether the button for reopening the choice appears. The choice must be detailed, and an
// offered action must carry its choiceId, so an answer action for some other choice does not
// count. The action's enabled flag is not looked at here.
bool choiceAnswerable(const TableContext& context) {
  const PendingChoice* choice = pendingChoiceOf(context.projection);
  if (!choice || !choice->isDetailed()) return false;
  for (const OfferedAction& action : context.projection.actions) {
    if ((action.kind == ActionKind::AnswerPendingChoice || action.kind == ActionKind::AssignCombatDamage) &&
        action.choiceId == choice->choiceId) {
      return true;
    }
  }
  return false;
}

// Sorts the offered actions into global buttons and payment buttons, leaving other kinds to the
// optional panel at the end. Outside a replay it dereferences the playing stage, so the caller
// must have ruled out setup.
Node playingActionArea(const TableContext& context) {
  // A replay returns before any action is examined, so none of the buttons below exist there, not
  // even disabled ones.
  if (context.in.replay) {
    return el("div", {cls("duel-action-area")},
              {el("p", {role("status"), cls("notice")}, {text("回放视角，操作已关闭。")})});
  }
  const DuelProjection& projection = context.projection;
  const Frame& frame = projection.match.playing->frame;
  std::vector<Node> children;
  if (context.readOnly) children.push_back(statusLine(*context.readOnly));
  if (frame.phase == Phase::AwaitingTurnStart) children.push_back(el("p", {cls("hint")}, {text("等待回合开始")}));

  std::vector<Node> globals;
  std::vector<Node> payments;
  for (const OfferedAction& action : projection.actions) {
    const bool global = action.kind == ActionKind::EndTurn || action.kind == ActionKind::PassPriority ||
                        action.kind == ActionKind::PassFocus;
    if (global) {
      const bool off = context.readOnly.has_value() || !action.enabled;
      // The reason for the whole table being read-only wins over the action's own reason. An
      // enabled action shows its label, and so does a disabled one that gives no reason.
      const std::string tooltip =
          context.readOnly ? *context.readOnly : (action.enabled ? action.label : action.reason.value_or(action.label));
      // The action, gate and state version are copied at render time, so the packet is built for
      // the state the player was looking at when pressing. If commandPacketFor yields nothing, the
      // press sends nothing.
      globals.push_back(el("button",
                           {attr("type", "button"), key(action.id), disabled(off), title(tooltip),
                            onClick([sender = context.sender, action, gate = context.gate(),
                                     version = projection.match.stateVersion](const Event&) {
                              if (auto packet = commandPacketFor(action, ActionSelection{}, nullptr, gate, version,
                                                                 sender->packetIds())) {
                                sender->sendWindow(*packet);
                              }
                            })},
                           {text(action.label)}));
    } else if (action.kind == ActionKind::PayPending) {
      // One optional carries both the fact and the text of the block: when it is set, the button
      // is disabled and the same text appears as tooltip and as a visible line. Read-only text
      // comes first, then the action's reason, then a general sentence.
      std::optional<std::string> blocking = context.readOnly;
      if (!blocking && !action.enabled) blocking = action.reason.value_or("该操作当前不可用");
      // The content is built completely before the button, because the button takes it over by
      // move.
      std::vector<Node> content{el("span", {}, {text(action.label)})};
      if (action.resolvedCost)
        content.push_back(el("span", {cls("cost-line")}, {text(costLine(*action.resolvedCost))}));
      if (blocking) content.push_back(el("span", {cls("action-reason")}, {text(*blocking)}));
      payments.push_back(
          el("button",
             {attr("type", "button"), key(action.id), cls("payment-button"), ariaLabel(action.label),
              disabled(blocking.has_value()), when(blocking.has_value(), title(blocking.value_or(""))),
              onClick([sender = context.sender, action](const Event&) { sender->sendPayment(action, {}); })},
             std::move(content)));
    }
  }
  if (!globals.empty()) {
    children.push_back(el("div", {role("group"), ariaLabel("全局操作"), cls("global-actions")}, std::move(globals)));
  }
  if (!payments.empty()) {
    children.push_back(el("div", {cls("payment-list")}, std::move(payments)));
  } else if (frame.phase != Phase::AwaitingTurnStart && projection.projectionSchema != ProjectionSchema::V3Actions1) {
    children.push_back(el("p", {cls("hint")}, {text("当前没有可用操作")}));
  }
  // Gives the player a way back to a choice whose popover was closed. It only resets local state
  // and sends nothing itself.
  if (choiceAnswerable(context)) {
    children.push_back(el("button",
                          {attr("type", "button"), cls("primary"), disabled(context.readOnly.has_value()),
                           onClick([&state = context.state, changed = context.changed](const Event&) {
                             // Forgetting which choice opened by itself makes the next render open it again.
                             state.interaction.openedChoiceKey.clear();
                             changed();
                           })},
                          {text("处理选择")}));
  }
  // Only this projection schema gets the folded panel with further actions. The panel's own state
  // is kept in the table state, so it carries over from one render to the next.
  if (projection.projectionSchema == ProjectionSchema::V3Actions1) {
    ActionsPanelInputs panelInputs;
    panelInputs.projection = &projection;
    panelInputs.connectionStatus = context.in.connectionStatus;
    panelInputs.commandPending = context.in.commandPending;
    panelInputs.showPaymentSummary = false;
    panelInputs.cardName = context.in.cards.title;
    // Both callbacks hold their own copy of the sender handle, not a reference to the context,
    // because they may run after this function has returned.
    panelInputs.packetIds = [sender = context.sender] { return sender->packetIds(); };
    panelInputs.onPacket = [sender = context.sender](const CommandPacket& packet) { sender->sendWindow(packet); };
    children.push_back(el("details", {cls("more-actions")},
                          {el("summary", {}, {text("更多操作")}),
                           actionsPanel(panelInputs, context.state.actionsPanel, context.changed)}));
  }
  return el("div", {cls("duel-action-area")}, std::move(children));
}

// Connecting is reported as waiting, apart from Reconnecting. Any status without a case of its own
// falls to Disconnected.
PoolStatus poolStatusOf(ConnectionStatus status) {
  switch (status) {
    case ConnectionStatus::Connected:
      return PoolStatus::Connected;
    case ConnectionStatus::Reconnecting:
      return PoolStatus::Reconnecting;
    case ConnectionStatus::Connecting:
      return PoolStatus::Waiting;
    default:
      return PoolStatus::Disconnected;
  }
}

// Spectators get one line per player with the energy and a single sum over the kinds of power,
// without the breakdown by domain that a seated player sees.
Node spectatorOverview(const TableContext& context) {
  const PlayingMatch& playing = *context.projection.match.playing;
  std::vector<Node> seats;
  for (const ResourcePlayer& player : playing.resources.players) {
    // The sum is a double built through addSafely. Once an addition is refused, the short circuit
    // skips the remaining ones and the line shows "—" instead of a partial total. Amounts 1, 0 and
    // 2 show as "符能 3"; the cast to an integer keeps decimals out of the text.
    double total = 0;
    bool safe = true;
    for (const std::int64_t amount : player.runePool.power)
      safe = safe && core::addSafely(total, static_cast<double>(amount));
    seats.push_back(
        el("li", {key(player.playerId)},
           {el("strong", {}, {text(context.name(player.playerId))}),
            el("span", {}, {text("能量 " + std::to_string(player.runePool.energy))}),
            el("span", {}, {text("符能 " + (safe ? std::to_string(static_cast<long long>(total)) : "—"))})}));
  }
  return el("section", {cls("spectator-resources"), ariaLabel("旁观资源概览")},
            {el("p", {cls("hint")}, {text("旁观视角：资源只读")}), el("ul", {}, std::move(seats))});
}

}  // namespace

// Setup takes precedence. Without it, the playing branch relies on the playing stage being present
// unless this is a replay.
Node actionArea(const TableContext& context) {
  return context.projection.match.setup ? setupActionArea(context) : playingActionArea(context);
}

// Needs the playing stage on both paths, since each dereferences it. For a seated player it
// gathers the pool, the resource actions and at most one payment summary into the inputs of
// resourcePool.
Node resourceArea(const TableContext& context) {
  if (!context.seated) return spectatorOverview(context);
  const DuelProjection& projection = context.projection;
  const PlayingMatch& playing = *projection.match.playing;
  const RunePool& pool = playing.resources.players[context.bottom].runePool;
  ResourcePoolInputs in;
  in.energy = static_cast<double>(pool.energy);
  for (const Domain domain : legendDomains(context, context.bottom)) {
    // The numeric value of the domain indexes both the name table and the pool's power array, so
    // the order of the enumeration must match the order of both.
    const auto d = static_cast<std::size_t>(domain);
    in.powerLines.push_back(
        {std::string(kDomainNames[d]), std::string(domainLabel(domain)), static_cast<double>(pool.power[d])});
  }
  in.powerLines.push_back(
      {std::string(kAnyPowerKey), std::string(kAnyPowerPoolLabel), static_cast<double>(pool.power[6])});

  // Full copies of the actions that become buttons. The pool view reports only an id on a press,
  // and the handler below needs the whole action to send it.
  std::vector<OfferedAction> sources;
  const OfferedAction* costed = nullptr;
  int costedCount = 0;
  for (const OfferedAction& action : projection.actions) {
    const bool source = action.kind == ActionKind::RuneEnergy || action.kind == ActionKind::RunePower ||
                        action.kind == ActionKind::GoldPower;
    if (source) {
      // An id already listed is skipped in both lists, so the first occurrence decides label and
      // state. With ids a, b, a the pool gets two buttons, and a press on a is sent once.
      const bool repeated = std::any_of(in.sources.begin(), in.sources.end(),
                                        [&](const SourceAction& seen) { return seen.id == action.id; });
      if (repeated) continue;
      in.sources.push_back(
          {action.id, action.label, action.enabled, action.reason,
           action.kind == ActionKind::GoldPower ? std::optional<std::string>("通用符能") : std::nullopt});
      sources.push_back(action);
    } else if (action.kind == ActionKind::PayPending && action.resolvedCost) {
      // Only the last costed payment is remembered. That is enough, because the pointer is used
      // solely when the count is exactly one. Disabled payments count as well.
      costed = &action;
      ++costedCount;
    }
  }
  // With two or more costed payments there is no single amount to show, so the summary stays empty
  // rather than picking one of them.
  if (costedCount == 1) {
    PaymentSummary summary;
    summary.energy = costed->resolvedCost->energy;
    for (const PowerRequirement& requirement : costed->resolvedCost->power) {
      summary.lines.push_back({domainsLabel(requirement.allowedDomains), requirement.amount});
    }
    in.paymentSummary = std::move(summary);
  }
  in.status = poolStatusOf(context.in.connectionStatus);
  in.commandPending = context.in.commandPending;
  in.readOnly = context.in.replay;
  in.ended = playing.frame.phase == Phase::Ended;
  // A pending payment alone is not enough for the emphasis; it must also carry a payment id.
  in.emphasised = playing.frame.pendingPayment && playing.frame.pendingPayment->paymentId.has_value();
  // Owns its copy of the source actions, so it still works once the projection of this render is
  // gone. An id that matches no source is ignored.
  in.onAction = [sender = context.sender, sources](const std::string& id) {
    for (const OfferedAction& action : sources) {
      if (action.id == id) sender->sendPayment(action, {});
    }
  };
  return resourcePool(in);
}

}  // namespace lumenfall::duel::table
