/*
 * Builds the panels of the room match screen: a board for either side, the status panel, the
 * action bar, the prompt and the event log. The public functions share only RoomMatchInputs and
 * keep no state, so they can be called in any order. Where a panel needs to know what the viewer
 * may do, it asks room::computeActionState with the same five inputs, which keeps tiles, bar and
 * prompt in agreement. The projection may be null, and dashes or waiting texts then take the place
 * of its values.
 */
#include "client/app/room_protocol/room_match_view.h"

#include <algorithm>

namespace lumenfall::app {

using namespace ui;
using room::FoundationPlayer;

namespace {

constexpr std::string_view kViewerSide = "我的区域";
constexpr std::string_view kOpponentSide = "对手公开区域";

// Takes the first player whose id differs from the viewer's, so with an unknown viewerId that is
// simply the first one listed. Null means no projection or nobody else in it. The result points
// into the projection and lives only as long as it does.
const FoundationPlayer* opponentOf(const room::FoundationProjection* projection, std::string_view viewerId) {
  if (!projection) return nullptr;
  for (const auto& player : projection->players) {
    if (player.id != viewerId) return &player;
  }
  return nullptr;
}

// Keeps an unknown value, shown as "-", apart from a real 0.
std::string number(const std::optional<std::int64_t>& value) {
  return value ? std::to_string(*value) : "-";
}

Node stat(std::string_view label, std::string value) {
  return el("div", {cls("stat")},
            {el("span", {cls("stat-label")}, {text(std::string(label))}), el("strong", {}, {text(std::move(value))})});
}

// Tells three cases apart: no map gives "-", an empty map gives "0", and entries are joined in the
// order the map yields them, so red 2 followed by blue 1 becomes "red:2 / blue:1".
std::string powerText(const std::optional<room::CountMap>& power) {
  if (!power) return "-";
  if (power->empty()) return "0";
  std::string out;
  for (const auto& [key, value] : *power) {
    if (!out.empty()) out += " / ";
    out += key + ":" + std::to_string(value);
  }
  return out;
}

// The opponent's side is refused before the action state is computed. On the viewer's side, being
// able to pass or to respond is enough; whether a particular card can be played is a separate
// question, answered by playable.
bool selectionAllowed(const RoomMatchInputs& in, bool viewerSide) {
  if (!viewerSide) return false;
  const auto state =
      room::computeActionState(in.connected, in.commandPending, in.projection, in.viewerId, in.selectedInstanceId);
  return state.mayPass || state.mayRespond;
}

// The projection, the viewer's entry and the list of playable ids can each be missing, and any gap
// counts as not playable. The order of the tests matters, since each one guards the next access.
bool playable(const RoomMatchInputs& in, const std::string& instanceId) {
  if (!in.projection) return false;
  const FoundationPlayer* viewer = in.projection->player(in.viewerId);
  return viewer && viewer->playableInstanceIds &&
         std::find(viewer->playableInstanceIds->begin(), viewer->playableInstanceIds->end(), instanceId) !=
             viewer->playableInstanceIds->end();
}

// Used for zone boxes and for the hand strip alike. keyPrefix goes before the object id in the
// node's key: a zone box passes its zone name and a colon, the hand strip passes "hand:".
Node cardTile(const RoomMatchInputs& in, const room::ZoneObject& object, bool viewerSide, std::string_view keyPrefix) {
  const cards::CatalogCard* card = room::findCard(in.catalog, object.cardId);
  // When info is empty, title, type and state all fall back to the wording for an unimplemented
  // card. When info exists but the card is not implemented, the real title and type are kept and
  // only the state text changes.
  const auto info = room::cardInfo(card);
  const bool canSelect = selectionAllowed(in, viewerSide);
  const std::string cardTitle = info ? info->title : "未实现";
  std::string state;
  if (info && info->implemented) {
    state = canSelect ? "点击选中 · 双击打出" : "不可操作";
  } else {
    state = "能力未实现 · 需裁判";
  }

  std::vector<Node> children;
  // The picture needs a catalog entry, a lookup function and an address; if one is missing, the
  // tile shows text only.
  if (card && in.imageAddress) {
    if (auto address = in.imageAddress(*card)) {
      children.push_back(el("img", {attr("src", *address), attr("alt", ""), attr("loading", "lazy")}));
    }
  }
  children.push_back(el("span", {cls("cost-mark")}, {text("-")}));
  children.push_back(el("span", {cls("card-name-caption")}, {text(cardTitle)}));
  children.push_back(el("span", {cls("card-type")}, {text(info ? info->typeLabel : "未实现")}));
  children.push_back(el("span", {cls("card-state")}, {text(state)}));

  // A screen reader hears what a sighted player reads on the tile (type and state, and whether a double
  // click plays it), not the instance id the tooltip keeps for reports.
  const bool canPlay = viewerSide && playable(in, object.objectId);
  // For a selectable and playable card with title T and type U this reads "T，U，点击选中 · 双击打出，可打出".
  // The last part is left out when the card is not playable.
  const std::string spoken =
      cardTitle + "，" + (info ? info->typeLabel : std::string("未实现")) + "，" + state + (canPlay ? "，可打出" : "");
  std::vector<Prop> props{attr("type", "button"),
                          cls(in.selectedInstanceId == object.objectId ? "card-tile selected" : "card-tile"),
                          key(std::string(keyPrefix) + object.objectId),
                          title(cardTitle + " (" + object.objectId + ")"),
                          ariaLabel(spoken),
                          disabled(!canSelect),
                          attr("aria-pressed", in.selectedInstanceId == object.objectId ? "true" : "false"),
                          onClick([select = in.selectCard, id = object.objectId](const Event&) { select(id); })};
  // Other tiles get no double click handler at all. The single clicks arrive before the double
  // click, so selectCard has already been called for this card when playCard runs.
  if (canPlay) {
    props.push_back(on("dblclick", [play = in.playCard, id = object.objectId](const Event&) { play(id); }));
  }
  return el("button", std::move(props), std::move(children));
}

Node zoneBox(const RoomMatchInputs& in, const room::ZoneView& zone, bool viewerSide) {
  std::vector<Node> content;
  // Tested before emptiness, so that a zone still waiting for data is not reported as empty.
  if (zone.awaiting) {
    content.push_back(el("p", {cls("placeholder")}, {text("等待共享投影")}));
  } else if (zone.objects.empty()) {
    content.push_back(el("p", {cls("placeholder")}, {text("空区域")}));
  } else {
    for (const auto& object : zone.objects) content.push_back(cardTile(in, object, viewerSide, zone.zone + ":"));
  }
  // The number in the head comes from zone.count and not from the tiles drawn, and it has its own
  // waiting text when no count is given.
  return el("div", {cls("zone-box"), key(zone.zone), attr("data-zone", zone.zone)},
            {el("div", {cls("zone-head")},
                {el("span", {}, {text(std::string(room::zoneLabel(zone.zone)))}),
                 el("span", {cls("zone-count")}, {text(zone.count ? std::to_string(*zone.count) : "等待投影")})}),
             el("div", {cls("zone-cards")}, std::move(content))});
}

}  // namespace

Node playerBoard(const RoomMatchInputs& in, bool viewerSide) {
  const std::string side(viewerSide ? kViewerSide : kOpponentSide);
  // Stays null without a projection, or while the wanted player is not in it. Each read of a
  // player field below is guarded for that, so the board keeps its shape with placeholders.
  const FoundationPlayer* player = viewerSide ? (in.projection ? in.projection->player(in.viewerId) : nullptr)
                                              : opponentOf(in.projection, in.viewerId);
  const bool legacy = room::isLegacyProjection(in.projection);

  // head may gain the turn mark, as in "我的区域 · 当前回合", while side stays unchanged because the
  // labels further down reuse it.
  std::string head = side;
  if (player && in.projection && in.projection->activePlayerId == player->id) head += " · 当前回合";
  std::vector<Node> children;
  children.push_back(
      el("div", {cls("board-head")},
         {el("h2", {}, {text(player ? player->name : "等待玩家")}), el("span", {cls("board-side")}, {text(head)})}));

  std::vector<Node> stats;
  // Runes are counted from the objects in the "rune" zone and not read from a player field.
  // Without a player this stat therefore shows 0, where the others show "-".
  std::size_t runes = 0;
  if (player && in.projection) runes = room::playerObjects(*in.projection, *player, "rune").size();
  stats.push_back(stat("分数", player ? number(player->score) : "-"));
  stats.push_back(stat("符文", std::to_string(runes)));
  // The kind of projection decides which stats follow: energy, power and the player id normally,
  // life and mana for a legacy one.
  if (!legacy) {
    stats.push_back(stat("能量", player ? number(player->energy) : "-"));
    stats.push_back(stat("势力", player ? powerText(player->power) : "-"));
    stats.push_back(stat("玩家", player ? player->id : "-"));
  } else {
    stats.push_back(stat("Synthetic 生命", player ? number(player->life) : "-"));
    stats.push_back(stat("Synthetic 资源", player ? number(player->mana) : "-"));
  }
  children.push_back(el("div", {cls("resource-strip")}, std::move(stats)));

  const auto zones = room::playerZones(in.projection, player, in.viewerId);
  std::vector<Node> boxes;
  for (const auto& zone : zones) boxes.push_back(zoneBox(in, zone, viewerSide));
  children.push_back(el("div", {cls("zone-grid"), role("group"), ariaLabel(side + " zones")}, std::move(boxes)));

  std::vector<Node> hand;
  hand.push_back(el("h3", {}, {text(viewerSide ? "我的手牌" : "对手手牌不可见")}));
  if (viewerSide) {
    std::vector<room::ZoneObject> cards;
    if (player && in.projection) cards = room::playerObjects(*in.projection, *player, "hand");
    if (legacy || !cards.empty()) {
      if (cards.empty()) {
        hand.push_back(el("p", {cls("placeholder")}, {text("暂无可选手牌")}));
      } else {
        std::vector<Node> tiles;
        // The side is fixed to true because this branch is reached only on the viewer's board.
        for (const auto& card : cards) tiles.push_back(cardTile(in, card, true, "hand:"));
        hand.push_back(el("div", {cls("hand-cards")}, std::move(tiles)));
      }
    } else {
      hand.push_back(el("p", {cls("placeholder")}, {text("等待投影")}));
    }
  } else if (player) {
    // Only the number is read for the opponent; no card objects are fetched for this side.
    hand.push_back(el("p", {}, {text(std::to_string(player->handCount) + " 张手牌")}));
  } else {
    hand.push_back(el("p", {cls("placeholder")}, {text("等待玩家加入")}));
  }
  children.push_back(el("div", {cls("hand")}, std::move(hand)));

  return el("section",
            {cls(viewerSide ? "player-board self" : "player-board opponent"), ariaLabel(side),
             attr("data-side", viewerSide ? "viewer" : "opponent")},
            std::move(children));
}

Node statusPanel(const RoomMatchInputs& in) {
  const auto* p = in.projection;
  // Each entry guards against a missing projection for itself. activePlayerId is wrapped in an
  // optional so that a missing projection and a known player go through playerLabel in the same
  // way.
  std::vector<Node> band{
      stat("回合", p ? std::to_string(p->turnNumber) : "-"),
      stat("阶段", p && p->phase == "ended" ? "已结束" : "进行中"),
      stat("行动玩家", room::playerLabel(p, p ? std::optional<std::string>(p->activePlayerId) : std::nullopt)),
      stat("等待玩家", room::playerLabel(p, p ? p->waitingForPlayerId : std::nullopt)),
      stat("版本", p ? std::to_string(p->version) : "-"),
      stat("胜者", room::playerLabel(p, p ? p->winnerPlayerId : std::nullopt)),
  };
  std::vector<Node> recent;
  if (in.events.empty()) {
    recent.push_back(el("li", {cls("placeholder")}, {text("等待服务端事件")}));
  } else {
    // The template argument is needed because 5 and size() have different types. With 8 events,
    // shown is 5 and the loop reads indexes 7, 6, 5, 4, 3; with 2 events it reads 1 and 0. As i
    // stays below the size, the unsigned subtraction cannot wrap.
    const std::size_t shown = std::min<std::size_t>(5, in.events.size());
    for (std::size_t i = 0; i < shown; ++i) {
      const auto& event = in.events[in.events.size() - 1 - i];
      const auto summary = room::statusEventSummary(p, event);
      recent.push_back(el("li", {key(std::to_string(event.seq))},
                          {el("strong", {}, {text(summary.title)}), el("span", {}, {text(summary.text)}),
                           el("span", {cls("badge")}, {text("#" + std::to_string(event.seq))})}));
    }
  }
  return el("section", {cls("status-panel"), ariaLabel("规则状态与结算链")},
            {el("div", {cls("status-band")}, std::move(band)), el("h3", {}, {text("最近结算")}),
             el("ul", {cls("recent-results")}, std::move(recent))});
}

Node actionBar(const RoomMatchInputs& in) {
  const auto state =
      room::computeActionState(in.connected, in.commandPending, in.projection, in.viewerId, in.selectedInstanceId);
  std::string selectedTitle = "未选择手牌";
  if (in.selectedInstanceId) {
    // The instance id is the first fallback. If the card is found in the viewer's hand, its
    // catalog title replaces the id, or its card id when there is no catalog info. A selection
    // that is not in the hand keeps showing the instance id.
    selectedTitle = *in.selectedInstanceId;
    if (in.projection) {
      if (const FoundationPlayer* viewer = in.projection->player(in.viewerId)) {
        for (const auto& card : viewer->hand) {
          if (card.instanceId != *in.selectedInstanceId) continue;
          const auto info = room::cardInfo(room::findCard(in.catalog, card.cardId));
          selectedTitle = info ? info->title : card.cardId;
        }
      }
    }
  }
  // A blocking reason takes the place of the play text, so hovering over the button tells why it
  // cannot be used.
  const std::string playTitle = state.blocking ? std::string(*state.blocking) : "打出 " + selectedTitle;
  return el("section", {cls("action-bar"), ariaLabel("行动控制")},
            {el("button",
                {attr("type", "button"), cls("secondary"), disabled(!state.mayPass),
                 onClick([pass = in.pass](const Event&) { pass(); })},
                {text("跳过回合")}),
             el("button",
                {attr("type", "button"), cls("primary"), disabled(!state.mayPlay), title(playTitle),
                 onClick([play = in.playCard, selected = in.selectedInstanceId, may = state.mayPlay](const Event&) {
                   // may was fixed when the bar was built. selected is tested as well because it
                   // is optional and is dereferenced in the call.
                   if (may && selected) play(*selected);
                 })},
                {text("打出卡牌")}),
             el("span", {cls("selected-card")}, {text(selectedTitle)})});
}

Node promptPanel(const RoomMatchInputs& in) {
  std::vector<Node> children{el("h2", {}, {text("当前 Prompt")})};
  const auto* p = in.projection;
  // A prompt meant for another player is treated like no prompt, so the viewer learns nothing of
  // its content here. Past this return both p and its prompt are known to be set.
  if (!p || !p->prompt || p->prompt->playerId != in.viewerId) {
    children.push_back(el("p", {cls("placeholder")}, {text("没有等待你决策的 Prompt")}));
    return el("section", {cls("prompt-panel"), ariaLabel("当前 Prompt")}, std::move(children));
  }
  const auto& prompt = *p->prompt;
  const auto state =
      room::computeActionState(in.connected, in.commandPending, in.projection, in.viewerId, in.selectedInstanceId);
  // One known reason gets its own heading, an empty reason gets a general one, and any other is
  // shown word for word.
  const std::string heading =
      prompt.reason == "trigger-conquer" ? "Trigger Conquer" : (prompt.reason.empty() ? "等待响应" : prompt.reason);
  std::vector<Node> options;
  for (const auto& option : prompt.options) {
    // The ids "resolve" and "skip" have fixed wording that overrides the label sent with the
    // option.
    const std::string label = option.id == "resolve" ? "结算触发" : (option.id == "skip" ? "跳过触发" : option.label);
    const bool pending = in.pendingPromptOptionId == option.id;
    // Once an option has been chosen and awaits its answer, all options are disabled, the chosen
    // one included. That one still shows as pressed, so the viewer can see which answer is on its
    // way.
    const bool enabled = !in.commandPending && state.mayRespond && !in.pendingPromptOptionId;
    // The handler sends the prompt's own stateVersion and not the projection's version, so the
    // answer names the state in which the options were offered. Ids and version are copied, since
    // the prompt may be replaced before the click.
    options.push_back(el(
        "button",
        {attr("type", "button"), key(option.id), attr("aria-pressed", pending ? "true" : "false"), disabled(!enabled),
         onClick([respond = in.respond, promptId = prompt.id, optionId = option.id,
                  version = prompt.stateVersion](const Event&) { respond(promptId, optionId, version); })},
        {text(label)}));
  }
  children.push_back(el("div", {cls("prompt-card")},
                        {el("h3", {}, {text(heading)}), el("span", {cls("tag")}, {text("等待选择")}),
                         el("p", {}, {text(prompt.optional ? "可选触发效果" : "必须处理的效果")}),
                         el("div", {cls("prompt-options")}, std::move(options))}));
  return el("section", {cls("prompt-panel"), ariaLabel("当前 Prompt")}, std::move(children));
}

Node eventLog(const RoomMatchInputs& in) {
  std::vector<Node> entries;
  if (in.events.empty()) {
    entries.push_back(el("li", {cls("placeholder")}, {text("等待服务端事件")}));
  }
  // Lists all events from front to back, unlike the recent results in statusPanel, which start
  // from the back and stop after five. With no events the loop adds nothing and the placeholder
  // stands alone.
  for (const auto& event : in.events) {
    // Only this event type gets the extra class on its row and the tag after its text.
    const bool automatic = event.type == "task-resolved";
    std::vector<Node> parts{el("span", {cls("badge")}, {text("#" + std::to_string(event.seq))}),
                            text(" " + room::eventLogText(event))};
    if (automatic) parts.push_back(el("span", {cls("tag")}, {text("自动结算")}));
    entries.push_back(
        el("li", {key(std::to_string(event.seq)), cls(automatic ? "auto-resolved" : "")}, std::move(parts)));
  }
  return el("section", {cls("event-log"), ariaLabel("事件日志")},
            {el("h2", {}, {text("事件日志")}), el("ol", {}, std::move(entries))});
}

}  // namespace lumenfall::app
