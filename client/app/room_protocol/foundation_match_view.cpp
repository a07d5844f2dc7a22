/*
 * Builds the node tree of a match from one set of inputs and keeps nothing between calls.
 * foundationMatchView derives the offered items once, looks up the selected one, and collects
 * target choices if that item needs them; the zones and the action panel are then built from these
 * same values, so an object target can be picked on the board or in the list. Handlers hold copies
 * of the callbacks and ids they use, because they run long after the locals of a build are gone. A
 * click only calls out, and its effect shows in the next build with new inputs.
 */
#include "client/app/room_protocol/foundation_match_view.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace lumenfall::app {

using namespace ui;
using room::ActionItem;
using room::FoundationPlayer;
using room::FoundationSelection;
using room::PlayableView;

namespace {

// The order here is the order of the boxes for each player. The first string is compared with an
// object's zone and with the names in zoneCounts, so it must match them exactly, while the second
// is only shown. An object whose zone is not listed here is drawn in no box. The array size must
// follow the entries: with too few, the rest would be blank pairs, each drawn as a nameless box.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kZoneBoxes{{
    {"hand", "手牌"},
    {"deck", "牌库"},
    {"rune-deck", "符文库"},
    {"rune", "符文"},
    {"board", "战场"},
    {"base", "基地"},
    {"battlefield", "战场区域"},
    {"champion", "英雄"},
    {"legend", "传说"},
    {"discard", "弃牌"},
    {"banish", "放逐"},
    {"chain", "结算链"},
}};

constexpr std::string_view kHiddenZone = "隐藏信息";
constexpr std::string_view kEmptyZone = "空";
constexpr std::string_view kNoActions = "当前无可用动作";
constexpr std::string_view kWaitingForTargets = "等待可用目标";
constexpr std::string_view kBoardReadOnly = "当前棋盘只读";

bool connected(const PlayableView& view) {
  return view.connection == room::ConnectionStatus::Connected;
}

// Controls that send or select are inert while the connection is not ready or a command awaits its answer.
bool sendingBlocked(const PlayableView& view) {
  return !connected(view) || view.commandPending;
}

// Falls back in two steps: no id gives "-", and an id that matches no player is shown as it is.
std::string playerName(const room::FoundationProjection& projection, const std::optional<std::string>& id) {
  if (!id) return "-";
  if (const FoundationPlayer* player = projection.player(*id)) return player->name;
  return *id;
}

// Reads the count from zoneCounts and not from the listed objects, which is how a hidden zone can
// still show a number. A missing map and a zone absent from the map both give 0.
std::int64_t zoneCount(const FoundationPlayer& player, std::string_view zone) {
  if (!player.zoneCounts) return 0;
  for (const auto& [name, count] : *player.zoneCounts) {
    if (name == zone) return count;
  }
  return 0;
}

bool contains(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The result points into items, so it is good only while that vector lives unchanged. With
// duplicate ids the first one wins. Null stands for both no id and no match, and callers test for
// it before reading the item.
const ActionItem* itemById(const std::vector<ActionItem>& items, const std::optional<std::string>& id) {
  if (!id) return nullptr;
  for (const auto& item : items) {
    if (item.id == *id) return &item;
  }
  return nullptr;
}

Node pair(std::string_view label, std::string value) {
  return el("div", {cls("stat")},
            {el("span", {cls("stat-label")}, {text(std::string(label))}), el("strong", {}, {text(std::move(value))})});
}

// Said beside the status so that a player whose opponent walked away knows why nothing moves, and later
// why the match ended in their favour.
std::optional<std::string> opponentAwayText(const FoundationMatchInputs& in) {
  // Without the flag nothing is said, even when there is a winner. With it, a missing winner gives
  // the waiting text, a win by the viewer is announced, and a win by somebody else leaves only the
  // plain notice.
  if (!in.opponentAway) return std::nullopt;
  const auto& p = in.view->projection;
  if (!p.winnerPlayerId) return "对手已离开对局，正在等待其返回；长时间未返回将判负。";
  if (*p.winnerPlayerId == in.view->viewer) return "对手已离开对局，你获胜。";
  return "对手已离开对局。";
}

Node statusStrip(const PlayableView& view) {
  const auto& p = view.projection;
  const std::string result = p.winnerPlayerId ? playerName(p, p.winnerPlayerId) + " 获胜" : "对局进行中";
  return el("section", {cls("foundation-status"), ariaLabel("对局状态")},
            {pair("阶段", p.phase), pair("回合", std::to_string(p.turnNumber)),
             pair("priority", playerName(p, p.priorityPlayerId)), pair("行动玩家", playerName(p, p.activePlayerId)),
             el("div", {cls(p.winnerPlayerId ? "stat result decided" : "stat result"), role("status")},
                {el("span", {cls("stat-label")}, {text("结果")}), el("strong", {}, {text(result)})}),
             pair("模式", room::isReadOnly(view) ? "只读" : "可交互")});
}

// Carries what an object button needs down through zones and zoneBox. Both references point at
// values owned further up the call, so a ZoneContext must not outlive foundationMatchView, and no
// handler may capture it.
struct ZoneContext {
  const FoundationMatchInputs& in;
  const std::vector<ActionItem>& items;
  // Object targets the selected card may take, by object id; empty unless targets are being chosen.
  std::vector<std::string> targetObjects;
};

// The zone decides what a click does: a hand card selects the action that plays it, and an object
// anywhere else toggles itself as a target. Each case has its own condition for being enabled.
Node objectButton(const ZoneContext& zc, const room::BoardObject& object) {
  const FoundationMatchInputs& in = zc.in;
  const PlayableView& view = *in.view;
  const FoundationSelection& selection = in.selection;
  // Object id o7 gives "object:o7", the form passed to toggleTarget. The pressed test accepts this
  // form and the bare o7 among the targets, as well as the object being the selected card.
  const std::string objectKey = "object:" + object.objectId;
  const bool pressed = selection.cardId == object.objectId || contains(selection.targetIds, objectKey) ||
                       contains(selection.targetIds, object.objectId);
  bool enabled = false;
  Handler press;
  if (object.zone == "hand") {
    const ActionItem* naming = nullptr;
    // The first enabled PlayCard item that names this card is taken, and the !naming test passes
    // over later ones. Another item for the same card can still be chosen in the action list,
    // where each item has its own button.
    for (const auto& item : zc.items) {
      if (!naming && item.type == room::FoundationCommand::Type::PlayCard && !item.disabled &&
          item.selectedCard == object.objectId) {
        naming = &item;
      }
    }
    enabled = naming != nullptr;
    // The id is copied because naming points into the item list, which no longer exists when the
    // click comes. Without a naming item the action id is empty and the button is disabled.
    press = [select = in.select, actionId = naming ? std::optional<std::string>(naming->id) : std::nullopt,
             cardId = object.objectId](const Event&) {
      // The empty list drops targets picked for an earlier card.
      select(FoundationSelection{actionId, cardId, {}});
    };
  } else {
    // targetObjects holds ids without the prefix, so this test uses the bare id while the toggle
    // uses the key.
    enabled = contains(zc.targetObjects, object.objectId);
    press = [toggle = in.toggleTarget, objectKey](const Event&) { toggle(objectKey); };
  }
  // Comes after both branches so that neither can enable a button in a read-only view. The pressed
  // state is left alone, so an existing selection stays visible.
  if (room::isReadOnly(view)) enabled = false;
  const std::string cardTitle = in.title(object.cardId);
  std::vector<Node> children;
  // The function itself may be empty, and it may also return no address; in both cases the caption
  // stands alone. The alt text is empty because the button's label already names the card.
  if (in.imageAddress) {
    if (auto address = in.imageAddress(object.cardId)) {
      children.push_back(el("img", {attr("src", *address), attr("alt", ""), attr("loading", "lazy")}));
    }
  }
  children.push_back(el("span", {cls("card-name-caption")}, {text(cardTitle)}));
  return el("button",
            {attr("type", "button"), cls(pressed ? "zone-object selected" : "zone-object"), key(object.objectId),
             ariaLabel(cardTitle), title(cardTitle + " (" + object.objectId + ")"),
             attr("aria-pressed", pressed ? "true" : "false"), disabled(!enabled), onClick(std::move(press))},
            std::move(children));
}

Node zoneBox(const ZoneContext& zc, const FoundationPlayer& player, std::string_view zone, std::string_view label) {
  const PlayableView& view = *zc.in.view;
  std::vector<Node> content;
  // For another player's hand, deck and rune deck the objects are not read at all, so nothing
  // about them enters the tree even if the projection lists some. The count in the box head is
  // still shown.
  const bool hidden = player.id != view.viewer && (zone == "hand" || zone == "deck" || zone == "rune-deck");
  if (hidden) {
    content.push_back(el("p", {cls("placeholder")}, {text(std::string(kHiddenZone))}));
  } else {
    if (view.projection.objects) {
      for (const auto& object : *view.projection.objects) {
        if (object.ownerPlayerId == player.id && object.zone == zone) content.push_back(objectButton(zc, object));
      }
    }
    // Covers both a projection without an object list and a list in which nothing matches this
    // owner and zone.
    if (content.empty()) content.push_back(el("p", {cls("placeholder")}, {text(std::string(kEmptyZone))}));
  }
  return el("div",
            {cls("zone-box"), key(std::string(zone)), attr("data-zone", std::string(zone)), role("group"),
             ariaLabel(std::string(label))},
            {el("div", {cls("zone-head")},
                {el("span", {}, {text(std::string(label))}),
                 el("span", {cls("zone-count")}, {text(std::to_string(zoneCount(player, zone)))})}),
             el("div", {cls("zone-cards")}, std::move(content))});
}

Node zones(const ZoneContext& zc) {
  const PlayableView& view = *zc.in.view;
  std::vector<Node> sections;
  for (const auto& player : view.projection.players) {
    std::vector<Node> boxes;
    // Every box that is not hidden scans the whole object list. With 40 objects, the viewer and
    // one opponent, that is 12 + 9 open boxes, or 21 × 40 = 840 objects looked at in each build.
    for (const auto& [zone, label] : kZoneBoxes) boxes.push_back(zoneBox(zc, player, zone, label));
    sections.push_back(el("section",
                          {cls(player.id == view.viewer ? "foundation-player self" : "foundation-player"),
                           key(player.id), ariaLabel(player.name + " 区域")},
                          {el("h2", {}, {text(player.name)}), el("div", {cls("zone-grid")}, std::move(boxes))}));
  }
  return el("section", {cls("foundation-zones"), ariaLabel("双方区域")}, std::move(sections));
}

Node targetPicker(const FoundationMatchInputs& in, const ActionItem& item,
                  const std::vector<room::TargetChoice>& choices) {
  const PlayableView& view = *in.view;
  std::vector<Node> children{el("h3", {}, {text("选择目标")})};
  if (choices.empty()) {
    children.push_back(el("p", {cls("placeholder")}, {text(std::string(kWaitingForTargets))}));
  } else {
    // With a maximum of 2 and two keys picked, full is true: the unpicked choices are disabled,
    // but the two picked ones stay enabled so that one can be dropped to make room. A maximum of 0
    // counts as full from the start.
    const bool full = static_cast<std::int64_t>(in.selection.targetIds.size()) >= item.targetPolicy.maxTargets;
    std::vector<Node> toggles;
    for (const auto& choice : choices) {
      const bool selected = contains(in.selection.targetIds, choice.key);
      toggles.push_back(
          el("button",
             {attr("type", "button"), key(choice.key), cls(selected ? "target selected" : "target"),
              attr("aria-pressed", selected ? "true" : "false"), disabled(sendingBlocked(view) || (!selected && full)),
              onClick([toggle = in.toggleTarget, key = choice.key](const Event&) { toggle(key); })},
             {text(choice.label)}));
    }
    children.push_back(el("div", {cls("target-list"), role("group"), ariaLabel("可选目标")}, std::move(toggles)));
  }
  return el("div", {cls("target-picker")}, std::move(children));
}

Node actions(const FoundationMatchInputs& in, const std::vector<ActionItem>& items,
             const std::vector<room::TargetChoice>& choices) {
  const PlayableView& view = *in.view;
  std::vector<Node> children{el("h2", {}, {text("当前动作")})};
  if (items.empty()) {
    children.push_back(el("p", {cls("placeholder")}, {text(std::string(kNoActions))}));
  } else {
    std::vector<Node> entries;
    for (const auto& item : items) {
      // An item with an empty id is never marked, even if the selection holds an empty string too.
      const bool selected = !item.id.empty() && in.selection.actionId == item.id;
      std::vector<Node> parts{
          el("button",
             {attr("type", "button"), cls(selected ? "action-item selected" : "action-item"),
              attr("aria-pressed", selected ? "true" : "false"), disabled(sendingBlocked(view) || item.disabled),
              onClick([select = in.select, id = item.id, card = item.selectedCard](const Event&) {
                // Takes the item's own card along and clears the targets, like a click on a hand
                // card.
                select(FoundationSelection{id, card, {}});
              })},
             {text(item.label)})};
      if (item.reason) parts.push_back(el("span", {cls("action-reason")}, {text(*item.reason)}));
      entries.push_back(el("li", {key(item.id)}, std::move(parts)));
    }
    children.push_back(el("ul", {cls("action-items")}, std::move(entries)));
  }
  // If the selected id is no longer among the items, the lookup gives null and the picker
  // disappears, although the selection still holds the id.
  if (const ActionItem* selected = itemById(items, in.selection.actionId); selected && selected->requiresTargets) {
    children.push_back(targetPicker(in, *selected, choices));
  }
  // buildCommand serves as the test of completeness: while the selection yields no command, the
  // button stays disabled. The result is thrown away here, and submit takes no arguments.
  const bool canSubmit = !sendingBlocked(view) && room::buildCommand(view, in.selection).has_value();
  children.push_back(el("button",
                        {attr("type", "button"), cls("primary"), disabled(!canSubmit),
                         onClick([submit = in.submit, canSubmit](const Event&) {
                           // Repeats the disabled state as it was at build time, so a click that
                           // still arrives does nothing.
                           if (canSubmit) submit();
                         })},
                        {text("提交")}));
  if (sendingBlocked(view)) children.push_back(el("p", {cls("hint")}, {text(std::string(kBoardReadOnly))}));
  return el("section", {cls("foundation-actions"), ariaLabel("合法动作与选择")}, std::move(children));
}

Node concedeControls(const FoundationMatchInputs& in) {
  const bool allowed = in.concede.allowed;
  std::vector<Prop> props{attr("type", "button"), cls("danger"), disabled(!allowed),
                          onClick([allowed, confirm = in.confirmConcede, open = in.setConcedeConfirmationOpen,
                                   now = in.concedeNow](const Event&) {
                            if (!allowed) return;
                            // With confirmation on, this click only asks for the question to be
                            // opened; the question appears when a later build has
                            // concedeConfirmationOpen set. With it off, the concession goes out at
                            // once.
                            if (confirm) {
                              open(true);
                            } else {
                              now();
                            }
                          })};
  if (!allowed) props.push_back(title(in.concede.reason));
  std::vector<Node> children{el("button", std::move(props), {text("认输")})};
  // Depends on the open flag alone. If conceding stops being allowed while the question is open,
  // the question stays, its confirm button is disabled, and cancel still works.
  if (in.concedeConfirmationOpen) {
    children.push_back(el("div", {role("group"), ariaLabel("认输确认"), cls("concede-confirmation")},
                          {el("button",
                              {attr("type", "button"), cls("danger"), disabled(!allowed),
                               onClick([open = in.setConcedeConfirmationOpen, now = in.concedeNow](const Event&) {
                                 // Asks for the question to close before conceding, so the request
                                 // to close does not wait on what concedeNow does.
                                 open(false);
                                 now();
                               })},
                              {text("确认认输")}),
                           el("button",
                              {attr("type", "button"), cls("secondary"),
                               onClick([open = in.setConcedeConfirmationOpen](const Event&) { open(false); })},
                              {text("取消")})}));
  }
  return el("div", {cls("foundation-concede")}, std::move(children));
}

}  // namespace

// in.view must be set, since everything below reads through it.
Node foundationMatchView(const FoundationMatchInputs& in) {
  const PlayableView& view = *in.view;
  // Must stay alive and unchanged until the tree is built: selected points into it and zc refers
  // to it.
  const std::vector<ActionItem> items = room::actionItems(view, in.title);
  const ActionItem* selected = itemById(items, in.selection.actionId);
  std::vector<room::TargetChoice> choices;
  if (selected && selected->requiresTargets) choices = room::targetChoices(view, in.selection, in.title);
  ZoneContext zc{in, items, {}};
  // Picking on the board also needs a selected card. An action that takes targets without a card
  // offers them only in the picker, and so do choices of a kind other than Object.
  if (selected && selected->requiresTargets && in.selection.cardId) {
    for (const auto& choice : choices) {
      if (choice.target.kind == room::Target::Kind::Object) zc.targetObjects.push_back(choice.target.id);
    }
  }
  std::vector<Node> table{statusStrip(view)};
  if (auto away = opponentAwayText(in)) {
    table.push_back(el("p", {role("status"), cls("opponent-away"), ariaLabel("对手状态")}, {text(std::move(*away))}));
  }
  table.push_back(zones(zc));
  table.push_back(actions(in, items, choices));
  // The concede controls are a sibling of the table section, so they lie outside its labelled
  // region.
  return el("div", {cls("foundation-match")},
            {el("section", {cls("foundation-table"), ariaLabel("Lumenfall playable match")}, std::move(table)),
             concedeControls(in)});
}

}  // namespace lumenfall::app
