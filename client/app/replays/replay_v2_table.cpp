// The compact table of one protocol v2 replay frame: the players, the zones the frame reveals to its
// viewer, the chain and the events new since the previous frame. The opponent's hand is only ever a
// count, whatever the frame holds.
#include <map>
#include <vector>

#include "client/app/replays/replay_page.h"
#include "client/core/json_access.h"

namespace lumenfall::app {

using core::Json;
using core::member;
using namespace ui;

namespace {

// The cast cuts a number to its whole part, so 3.7 prints as "3". Anything that is not a number
// prints as a dash, which keeps a missing value distinct from a real 0.
std::string count(const Json& value) {
  return value.is_number() ? std::to_string(static_cast<long long>(core::numberOf(value))) : "—";
}

// A phase outside the table comes back as its own raw text, so an unmapped phase still shows in
// the header instead of leaving a gap. The transparent std::less<> lets find take the string_view
// without first building a std::string.
std::string phaseName(std::string_view phase) {
  static const std::map<std::string, std::string, std::less<>> kNames{
      {"setup", "准备阶段"}, {"awaken", "觉醒"}, {"beginning", "开始"}, {"channel", "频道"},    {"draw", "抽牌"},
      {"main", "主阶段"},    {"combat", "战斗"}, {"ending", "结束"},    {"expiration", "到期"}, {"ended", "对局结束"}};
  const auto found = kNames.find(phase);
  return found != kNames.end() ? found->second : std::string(phase);
}

struct Names {
  std::map<std::string, std::string, std::less<>> byId;

  // The player's name, else its id; `none` for a null player.
  std::string of(const Json& id, std::string_view none) const {
    // The test is for a string, so a missing or numeric id yields `none` just as a null one does.
    if (!id.is_string()) return std::string(none);
    const auto found = byId.find(core::textOf(id));
    // An entry whose name is empty is treated like an unknown id: the id itself is shown rather
    // than a blank.
    return found != byId.end() && !found->second.empty() ? found->second : std::string(core::textOf(id));
  }
};

// The label falls back from the name to the card id to a fixed "unknown card" text. Damage is
// added only above 0, while might is added whenever it is a number, so an object named X with
// damage 0 and might 0 reads "X · 战力 0", and with damage 2 it reads "X · 伤害 2 · 战力 0".
std::string objectLine(const Json& object) {
  std::string line = member(object, "name").is_string()     ? std::string(core::textOf(member(object, "name")))
                     : member(object, "cardId").is_string() ? std::string(core::textOf(member(object, "cardId")))
                                                            : std::string("未知卡牌");
  if (core::numberOf(member(object, "damage")) > 0) line += " · 伤害 " + count(member(object, "damage"));
  if (member(object, "might").is_number()) line += " · 战力 " + count(member(object, "might"));
  return line;
}

// A player's objects of a zone: the zone record's own list, else the projection's objects of that zone
// and owner.
std::vector<const Json*> objectsOf(const Json& frame, std::string_view zone, std::string_view owner) {
  std::vector<const Json*> found;
  // The first record that matches zone and owner and carries an `objects` array decides the
  // result, even when that array is empty: an empty list there means an empty zone and must not
  // fall through to the projection below. A matching record without an array is passed over.
  for (const Json& record : core::itemsOf(member(frame, "zones"))) {
    if (core::textEquals(member(record, "zone"), zone) && core::textEquals(member(record, "ownerPlayerId"), owner) &&
        member(record, "objects").is_array()) {
      for (const Json& object : core::itemsOf(member(record, "objects"))) found.push_back(&object);
      return found;
    }
  }
  // Reached when no zone record supplied a list. Here the zone and owner are read from each object
  // itself, and the frame's order is kept.
  for (const Json& object : core::itemsOf(member(frame, "objects"))) {
    if (core::textEquals(member(object, "zone"), zone) && core::textEquals(member(object, "ownerPlayerId"), owner)) {
      found.push_back(&object);
    }
  }
  return found;
}

// The tag beside the title is the size of the list passed in, so it agrees with the rows below it.
// `empty` is the text shown in place of the list when there are no objects. The pointers are read
// while the nodes are built and are not stored in them.
Node zoneSection(std::string title, const std::vector<const Json*>& objects, std::string_view empty) {
  std::vector<Node> items;
  for (const Json* object : objects) items.push_back(el("li", {}, {text(objectLine(*object))}));
  return el("section", {cls("v2-replay-zone"), ariaLabel(title)},
            {el("h4", {}, {text(title), el("span", {cls("tag")}, {text(std::to_string(objects.size()))})}),
             items.empty() ? el("p", {cls("hint")}, {text(std::string(empty))}) : el("ul", {}, std::move(items))});
}

}  // namespace

Node v2ReplayTable(const Json& frame) {
  // The names are gathered before anything is drawn because the header, winner, zones and chain
  // all turn ids into names through them. The ids are also kept in a vector since the map sorts by
  // id, whereas the zone loops below follow the frame's player order.
  Names names;
  std::vector<std::string> playerIds;
  for (const Json& player : core::itemsOf(member(frame, "players"))) {
    const std::string id(core::textOf(member(player, "playerId")));
    names.byId[id] = std::string(core::textOf(member(player, "name")));
    playerIds.push_back(id);
  }
  const std::string viewer(core::textOf(member(frame, "viewerPlayerId")));

  std::vector<Node> children{
      el("header", {cls("v2-replay-header")},
         {el("p", {cls("kicker")}, {text("协议 v2 · " + std::string(core::textOf(member(frame, "rulesetVersion"))))}),
          el("h3", {},
             {text(phaseName(core::textOf(member(frame, "phase"))) + " · 第 " + count(member(frame, "turnNumber")) +
                   " 回合")}),
          el("p", {cls("v2-replay-clock")},
             {text("状态 " + count(member(frame, "stateVersion")) + " · 事件 " + count(member(frame, "eventSeq")) +
                   " · 视角 " + names.of(member(frame, "viewerPlayerId"), "—"))})})};
  // A frame without a winner has no string here and gets no winner line. Inside this branch the id
  // is known to be a string, so the empty fallback passed to `of` is not used.
  if (member(frame, "winnerPlayerId").is_string()) {
    children.push_back(
        el("p", {cls("v2-replay-winner")}, {text("胜者：" + names.of(member(frame, "winnerPlayerId"), ""))}));
  }

  std::vector<Node> players;
  for (const Json& player : core::itemsOf(member(frame, "players"))) {
    const bool active = member(player, "playerId") == member(frame, "activePlayerId");
    // Captures the loop's player by reference, which is fine as it is called within the same
    // iteration. A stat the frame lacks comes out as a dash through count.
    const auto stat = [&](const char* label, const char* key) {
      return el("div", {}, {el("dt", {}, {text(label)}), el("dd", {}, {text(count(member(player, key)))})});
    };
    players.push_back(
        el("section", {cls("v2-replay-player")},
           {el("h4", {}, {text(names.of(member(player, "playerId"), "—") + (active ? " · 行动玩家" : ""))}),
            el("dl", {},
               {stat("比分", "score"), stat("能量", "energy"), stat("经验", "xp"), stat("手牌", "handCount"),
                stat("牌库", "deckCount"), stat("符文库", "runeDeckCount")})}));
  }
  children.push_back(el("div", {cls("v2-replay-players")}, std::move(players)));

  // Zones: the viewer's own hand, the opponent's hand as a count only, then the public zones.
  std::vector<Node> zones{zoneSection("我的手牌", objectsOf(frame, "hand", viewer), "手牌为空")};
  // Takes the first player who is not the viewer and stops, so one opponent section is added at
  // most. Its number comes from the player's handCount and not from counting objects, so nothing
  // about the cards themselves is read.
  for (const Json& player : core::itemsOf(member(frame, "players"))) {
    if (core::textEquals(member(player, "playerId"), viewer)) continue;
    zones.push_back(
        el("section", {cls("v2-replay-zone"), ariaLabel("对手手牌")},
           {el("h4", {}, {text("对手手牌"), el("span", {cls("tag")}, {text(count(member(player, "handCount")))})}),
            el("p", {cls("hint")}, {text("隐藏信息")})}));
    break;
  }
  // A base gets its own section per player, titled with the owner's name, and is left out when it
  // holds nothing.
  for (const std::string& id : playerIds) {
    const auto base = objectsOf(frame, "base", id);
    if (!base.empty()) zones.push_back(zoneSection(names.of(Json(id), "—") + " 基地", base, "暂无公开牌"));
  }
  // Battlefield and rune objects are pooled over the players into one section per zone, grouped by
  // player in frame order. Unlike the bases, these two sections are added even when empty and then
  // show their placeholder.
  std::vector<const Json*> battlefield, runes;
  for (const std::string& id : playerIds) {
    for (const Json* object : objectsOf(frame, "battlefield", id)) battlefield.push_back(object);
    for (const Json* object : objectsOf(frame, "rune-zone", id)) runes.push_back(object);
  }
  zones.push_back(zoneSection("战场", battlefield, "暂无公开牌"));
  zones.push_back(zoneSection("符文区", runes, "暂无公开牌"));
  children.push_back(el("div", {cls("v2-replay-zones")}, std::move(zones)));

  const Json& chain = member(frame, "chain");
  const Json& priority = member(frame, "priority");
  std::vector<Node> chainItems;
  for (const Json& item : core::itemsOf(member(chain, "items"))) {
    chainItems.push_back(el("li", {},
                            {text(std::string(core::textOf(member(item, "kind"))) + " · " +
                                  std::string(core::textOf(member(item, "status"))) + " · " +
                                  names.of(member(item, "controllerPlayerId"), "无"))}));
  }
  children.push_back(
      el("section", {cls("v2-replay-chain"), ariaLabel("链与优先权")},
         {el("h4", {}, {text("链 / 优先权")}),
          el("p", {},
             {text("链状态：" + std::string(core::textOf(member(chain, "status"))) + " · 阶段：" +
                   std::string(core::textOf(member(chain, "phase"))) + " · 窗口：" +
                   std::string(core::textOf(member(priority, "window"))))}),
          el("p", {},
             {text("优先权：" + names.of(member(priority, "playerId"), "无") + " · Focus：" +
                   names.of(member(priority, "focusPlayerId"), "无"))}),
          chainItems.empty() ? el("p", {cls("hint")}, {text("链为空")}) : el("ul", {}, std::move(chainItems))}));

  // Keying by sequence number sorts the events whatever order the frame lists them in, and a
  // repeated number keeps the last one read: 7, 5, 7 gives #5 and then the second #7.
  std::map<double, const Json*> events;
  for (const Json& event : core::itemsOf(member(frame, "events")))
    events[core::numberOf(member(event, "eventSeq"))] = &event;
  std::vector<Node> eventItems;
  for (const auto& [seq, event] : events) {
    eventItems.push_back(el("li", {},
                            {text("#" + count(member(*event, "eventSeq")) + " · " +
                                  std::string(core::textOf(member(*event, "timingPoint"))))}));
  }
  children.push_back(
      el("section", {cls("v2-replay-events"), ariaLabel("回放事件")},
         {el("h4", {}, {text("对局事件")}),
          eventItems.empty() ? el("p", {cls("hint")}, {text("暂无事件")}) : el("ol", {}, std::move(eventItems))}));
  children.push_back(el("p", {cls("note")}, {text("V2 回放只读：存储在本地，翻帧不会发送任何对局指令。")}));
  return el("section", {cls("v2-replay-table"), ariaLabel("协议 v2 回放牌桌")}, std::move(children));
}

}  // namespace lumenfall::app
