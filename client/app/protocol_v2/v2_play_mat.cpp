// The v2 play mat: header, score track, both players' mats, the battlefields, the viewer's hand, the
// chain and the match log, and the card preview. Shows only what the projection reveals.
#include <algorithm>
#include <map>

#include "client/app/protocol_v2/v2_table_view.h"
#include "client/core/compact_json.h"
#include "client/core/json_access.h"
#include "client/duel/table_labels.h"
#include "client/ui/memo.h"
#include "client/v2/table_actions.h"

namespace lumenfall::app {

using namespace ui;
using core::Json;
using core::member;

namespace {

// Goes through countOf and an integer, so a count is printed without a decimal point.
std::string number(const Json& value) {
  return std::to_string(static_cast<long long>(core::countOf(value)));
}

// An unknown phase is shown under its raw name instead of being hidden. The transparent comparator
// lets find take the string_view without building a string first.
std::string phaseName(std::string_view phase) {
  static const std::map<std::string, std::string, std::less<>> kNames{
      {"setup", "启动"},    {"awaken", "唤醒"}, {"beginning", "开始"}, {"channel", "频道"},    {"draw", "抽牌"},
      {"main", "主要阶段"}, {"combat", "战斗"}, {"ending", "结束"},    {"expiration", "到期"}, {"ended", "对局结束"}};
  const auto found = kNames.find(phase);
  return found != kNames.end() ? found->second : std::string(phase);
}

// Power keys come in any case ("ember", "Ember"); the table's domain words are looked up by the
// catalogue's spelling, and an unknown domain keeps its own name.
std::string domainLabel(std::string_view domain) {
  std::string spelled(domain);
  // The characters pass through unsigned char because tolower and toupper are undefined for
  // negative values, which the bytes of non-ASCII text can have. "EMBER" becomes "ember" here and
  // "Ember" on the next line.
  std::transform(spelled.begin(), spelled.end(), spelled.begin(), [](unsigned char c) { return std::tolower(c); });
  if (!spelled.empty()) spelled[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(spelled[0])));
  const std::string_view label = duel::domainLabelNamed(spelled);
  return label.empty() ? std::string(domain) : std::string(label);
}

// The size test has to come first: std::equal gets no end for b and would read past it if b were
// shorter.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// Returns a pointer into the projection, valid for as long as the projection is, or null for an id
// that isn't listed. With duplicate ids the first record wins.
const Json* playerRecord(const Json& projection, std::string_view playerId) {
  for (const Json& player : core::itemsOf(member(projection, "players"))) {
    if (core::textEquals(member(player, "playerId"), playerId)) return &player;
  }
  return nullptr;
}

// The scoring section takes precedence; the score in the player's own record is read only if
// scoring has no entry for that id. A player found in neither place shows "0".
std::string pointsOf(const Json& projection, std::string_view playerId) {
  for (const Json& entry : core::itemsOf(member(member(projection, "scoring"), "players"))) {
    if (core::textEquals(member(entry, "playerId"), playerId)) return number(member(entry, "points"));
  }
  if (const Json* player = playerRecord(projection, playerId)) return number(member(*player, "score"));
  return "0";
}

// The viewer's side and the other side; a spectator sees the first player as "own".
std::pair<std::optional<std::string>, std::optional<std::string>> sides(const Json& projection) {
  std::vector<std::string> ids;
  for (const Json& player : core::itemsOf(member(projection, "players"))) {
    ids.emplace_back(core::textOf(member(player, "playerId")));
  }
  const Json& viewer = member(projection, "viewerPlayerId");
  std::optional<std::string> own;
  std::optional<std::string> other;
  // A viewer counts as such only if also listed as a player. With players p1 and p2 and viewer p2,
  // own is p2 and other is p1; with no listed viewer, own is p1 and other is p2. Either side stays
  // empty when there are too few players.
  if (viewer.is_string() && playerRecord(projection, core::textOf(viewer))) {
    own = std::string(core::textOf(viewer));
    for (const auto& id : ids) {
      if (id != *own) {
        other = id;
        break;
      }
    }
  } else {
    if (!ids.empty()) own = ids[0];
    if (ids.size() > 1) other = ids[1];
  }
  return {own, other};
}

// Bundles what the panels read during one render. It holds references to locals of v2PlayMat, so
// it must not be kept in an event handler, which runs after that function has returned.
struct MatContext {
  const V2TableInputs& in;
  const Json& projection;
  const v2::V2Names& names;
  std::optional<std::string_view> viewer;
};

// The handler copies the page pointer, the card id and the rerender callback instead of capturing
// the context, which is gone by the time of a click.
Node previewButton(const MatContext& c, const std::string& cardId, const std::string& name) {
  V2TablePage* page = c.in.page;
  auto rerender = c.in.rerender;
  return el("button",
            {attr("type", "button"), cls("v2-preview-open"), ariaLabel("查看大图：" + name), title("查看大图"),
             onClick([page, cardId, rerender](const Event&) {
               page->openPreview(cardId);
               rerender();
             })},
            {text("⤢")});
}

Node thumbnail(const MatContext& c, const Json& object, bool landscape = false) {
  const std::string cardId(core::textOf(member(object, "cardId")));
  // Compares with a JSON true, so a missing field or a value of another type counts as face up.
  const bool faceDown = member(object, "faceDown") == Json(true);
  std::vector<Prop> props{cls(landscape ? "v2-thumb landscape" : "v2-thumb")};
  // Leaves before the image, the name or the preview button is looked up, so a face-down card
  // shows its back even when the object carries a card id. An object without a card id is drawn
  // the same way.
  if (faceDown || cardId.empty()) return el("div", {cls("v2-thumb card-back")});
  const auto image = c.names.index().images.find(cardId);
  std::vector<Node> children;
  // A card missing from the image index still gets its preview button, since the preview can show
  // the name and rules text without a picture.
  if (image != c.names.index().images.end()) {
    children.push_back(el("img", {attr("src", image->second), attr("alt", c.names.objectName(object))}));
  }
  children.push_back(previewButton(c, cardId, c.names.objectName(object)));
  return el("div", std::move(props), std::move(children));
}

// Splits the objects by controller and draws one headed list for each. Base and battlefield panels
// share it; the caller chooses the objects and the accessible label.
Node unitGroups(const MatContext& c, const std::vector<const Json*>& objects, const std::string& label) {
  std::vector<Node> groups;
  if (objects.empty()) {
    groups.push_back(el("p", {cls("v2-empty")}, {text("暂无公开牌")}));
  } else {
    std::vector<std::string> order;
    // Collects each controller once, in order of first appearance, so the groups follow the order
    // of the objects.
    for (const Json* object : objects) {
      const std::string controller(v2::controllerOf(*object));
      if (std::find(order.begin(), order.end(), controller) == order.end()) order.push_back(controller);
    }
    if (c.viewer) {
      const auto mine = std::find(order.begin(), order.end(), *c.viewer);
      // Rotating by one from the viewer's position moves that entry to the end and keeps the
      // others in order: [me, A, B] becomes [A, B, me]. When the viewer is already last, nothing
      // moves.
      if (mine != order.end()) std::rotate(mine, mine + 1, order.end());
    }
    for (const std::string& controller : order) {
      std::vector<Node> units;
      // Goes through the full list again for each controller, which keeps the units of a group in
      // their given order.
      for (const Json* object : objects) {
        if (v2::controllerOf(*object) != controller) continue;
        const bool faceDown = member(*object, "faceDown") == Json(true);
        std::vector<Node> parts{
            thumbnail(c, *object),
            el("span", {cls("v2-unit-name")}, {text(faceDown ? std::string("牌面朝下") : c.names.objectName(*object))}),
            el("span", {}, {text(member(*object, "exhausted") == Json(true) ? "休眠" : "就绪")})};
        // Might is shown whenever it is a number, zero included, while damage appears only above
        // zero.
        if (member(*object, "might").is_number()) {
          parts.push_back(el("span", {}, {text("战力 " + number(member(*object, "might")))}));
        }
        if (core::countOf(member(*object, "damage")) > 0) {
          parts.push_back(el("span", {}, {text("伤害 " + number(member(*object, "damage")))}));
        }
        units.push_back(el("li", {cls("v2-unit")}, std::move(parts)));
      }
      groups.push_back(el("div", {cls("v2-unit-group")},
                          {el("h4", {}, {text(c.names.playerName(controller))}), el("ul", {}, std::move(units))}));
    }
  }
  return el("section", {cls("v2-units"), ariaLabel(label)}, std::move(groups));
}

// Matches the owner, not the controller, so a card counts for the player it belongs to. The
// pointers refer into the projection and must not outlive it.
std::vector<const Json*> zoneObjects(const Json& projection, std::string_view zone, std::string_view owner) {
  std::vector<const Json*> found;
  for (const Json* object : v2::projectedObjects(projection)) {
    if (core::textEquals(member(*object, "zone"), zone) && core::textEquals(member(*object, "ownerPlayerId"), owner)) {
      found.push_back(object);
    }
  }
  return found;
}

// Shows one card for a zone such as the legend or the champion. If the zone holds several objects,
// the first one found is used; an empty zone gets a text in its place.
Node identity(const MatContext& c, std::string_view zone, std::string_view label, std::string_view owner) {
  const auto objects = zoneObjects(c.projection, zone, owner);
  std::vector<Node> children{el("span", {cls("v2-identity-label")}, {text(std::string(label))})};
  if (objects.empty()) {
    children.push_back(el("span", {}, {text("未入场")}));
  } else {
    children.push_back(thumbnail(c, *objects.front()));
    children.push_back(el("span", {}, {text(c.names.objectName(*objects.front()))}));
  }
  return el("div", {cls("v2-identity")}, std::move(children));
}

// Builds the rows in a fixed order: energy, the legend's domains, other domains with power,
// universal power, experience. With a legend of domain "Ember" and power {"ember": 2, "gale": 1},
// the rows give ember 2 through the legend, gale 1 as an extra, and 0 for universal power.
Node resourcePool(const MatContext& c, const Json& player, std::string_view owner) {
  std::vector<std::string> legendDomains;
  for (const Json* legend : zoneObjects(c.projection, "legend", owner)) {
    const auto found = c.names.index().domains.find(core::textOf(member(*legend, "cardId")));
    if (found != c.names.index().domains.end()) legendDomains = found->second;
    // Only the first legend counts, even if its card is missing from the domain index; in that
    // case the list of legend domains stays empty.
    break;
  }
  const Json& power = member(player, "power");
  // Power keys may differ in case from the catalogue's domain names, so the keys are searched
  // instead of looked up. A missing key, or a power field that isn't an object, gives 0.
  auto amountOf = [&power](std::string_view domain) -> std::int64_t {
    if (!power.is_object()) return 0;
    for (const auto& [key, amount] : power.items()) {
      if (equalsIgnoringCase(key, domain)) return core::countOf(amount);
    }
    return 0;
  };
  std::vector<Node> rows{el("li", {}, {text("能量：" + number(member(player, "energy")))})};
  // The legend's domains are listed even at zero, so these rows don't come and go as power is
  // spent.
  for (const std::string& domain : legendDomains) {
    rows.push_back(el("li", {}, {text(domainLabel(domain) + "符能：" + std::to_string(amountOf(domain)))}));
  }
  if (power.is_object()) {
    for (const auto& [key, amount] : power.items()) {
      // Skips what has a row elsewhere: "any" is added after the loop, and the legend's domains
      // were added above. Without these tests a domain would appear twice.
      if (core::countOf(amount) <= 0 || equalsIgnoringCase(key, "any")) continue;
      if (std::any_of(legendDomains.begin(), legendDomains.end(),
                      [&domainKey = key](const std::string& d) { return equalsIgnoringCase(d, domainKey); })) {
        continue;
      }
      rows.push_back(el("li", {}, {text(domainLabel(key) + "符能：" + number(amount))}));
    }
  }
  rows.push_back(el("li", {}, {text("通用符能：" + std::to_string(amountOf("any")))}));
  rows.push_back(el("li", {}, {text("经验：" + number(member(player, "xp")))}));
  return el("ul", {cls("v2-pool"), ariaLabel("资源池")}, std::move(rows));
}

// Draws one side of the table. An empty seat gives an empty mat. A player id without a record
// still gets its cards, with pile counts of 0 and no resource pool.
Node playerMat(const MatContext& c, const std::optional<std::string>& playerId, bool own) {
  if (!playerId) return el("div", {cls("v2-player-mat empty")});
  const Json* player = playerRecord(c.projection, *playerId);
  const std::string name = c.names.playerName(*playerId);
  std::vector<const Json*> baseObjects;
  std::vector<const Json*> runes;
  for (const Json* object : v2::projectedObjects(c.projection)) {
    // Base cards are assigned by baseOwnerOf, runes by their zone and owner. The two tests are
    // independent of each other.
    if (v2::baseOwnerOf(*object) == *playerId) baseObjects.push_back(object);
    if (core::textEquals(member(*object, "zone"), "rune-zone") &&
        core::textEquals(member(*object, "ownerPlayerId"), *playerId)) {
      runes.push_back(object);
    }
  }
  std::vector<Node> runeItems;
  for (const Json* rune : runes) {
    std::vector<Node> parts;
    // A rune without a card id gets its name and state as text only, instead of the card back that
    // thumbnail would draw.
    if (member(*rune, "cardId").is_string()) parts.push_back(thumbnail(c, *rune));
    parts.push_back(el("span", {}, {text(c.names.objectName(*rune))}));
    parts.push_back(el("span", {}, {text(member(*rune, "exhausted") == Json(true) ? "休眠" : "就绪")}));
    runeItems.push_back(el("li", {}, std::move(parts)));
  }
  if (runeItems.empty()) runeItems.push_back(el("li", {cls("v2-empty")}, {text("暂无公开牌")}));
  // Without a player record the absent value takes its place, so the discard count further down
  // can use member without a null test.
  const Json& zoneCounts = player ? member(*player, "zoneCounts") : core::absent();
  std::vector<Node> children{
      el("div", {cls("v2-identities")},
         {identity(c, "legend", "传奇", *playerId), identity(c, "champion", "英雄", *playerId)}),
      el("h3", {},
         {text(name + " 基地"), el("span", {cls("v2-score")}, {text(" " + pointsOf(c.projection, *playerId))})}),
      unitGroups(c, baseObjects, own ? "我的基地" : "对手基地"),
      el("ul", {cls("v2-piles")},
         {el("li", {}, {text("主牌堆 " + (player ? number(member(*player, "deckCount")) : "0"))}),
          el("li", {}, {text("符文库 " + (player ? number(member(*player, "runeDeckCount")) : "0"))}),
          el("li", {}, {text("废牌堆 " + number(member(zoneCounts, "trash")))})}),
      el("section", {cls("v2-runes"), ariaLabel(own ? "我的符文" : "对手公开符文")},
         {el("ul", {}, std::move(runeItems))}),
  };
  if (player) children.push_back(resourcePool(c, *player, *playerId));
  return el("section", {cls(own ? "v2-player-mat own" : "v2-player-mat opponent"), ariaLabel(name + " 的区域")},
            std::move(children));
}

// Draws one battlefield from three parts of the projection: its record for control and tags, the
// combat section, and the objects located there. A battlefield without a record is still drawn, as
// uncontrolled.
Node battlefieldPanel(const MatContext& c, std::string_view battlefieldId) {
  const std::string name = c.names.battlefieldName(battlefieldId);
  const Json* record = nullptr;
  for (const Json& entry : core::itemsOf(member(c.projection, "battlefields"))) {
    // The loop runs to the end, so if an id appeared twice the last record would be used.
    if (core::textEquals(member(entry, "battlefieldId"), battlefieldId)) record = &entry;
  }
  const Json& controller = record ? member(*record, "controllerPlayerId") : core::absent();
  std::string controlText = "无人控制";
  // The viewer's control is worded as "我方控制"; anyone else is named. A spectator has no viewer id
  // and sees the name in both cases.
  if (controller.is_string()) {
    controlText =
        c.viewer && core::textOf(controller) == *c.viewer ? "我方控制" : c.names.playerNameOrNone(controller) + " 控制";
  }
  std::vector<Node> tags{
      el("span", {},
         {text("控制者：" + (controller.is_string() ? c.names.playerNameOrNone(controller) : std::string("无人")))})};
  if (record && member(*record, "contestedByPlayerId").is_string()) tags.push_back(el("span", {}, {text("争夺中")}));
  if (record && core::textEquals(member(*record, "staged"), "showdown"))
    tags.push_back(el("span", {}, {text("对决中")}));
  const Json& combat = member(c.projection, "combat");
  // Needs both an active combat and this battlefield's id; otherwise an active combat would mark
  // all the battlefields.
  const bool inCombat = core::textEquals(member(combat, "status"), "active") &&
                        core::textEquals(member(combat, "battlefieldId"), battlefieldId);
  if (inCombat) tags.push_back(el("span", {}, {text("战斗中")}));
  std::vector<const Json*> objects;
  const Json* battlefieldObject = nullptr;
  for (const Json* object : v2::projectedObjects(c.projection)) {
    // The battlefield's own card has the battlefield id as its object id. It is set aside to be
    // drawn in landscape, and the continue keeps it out of the units.
    if (core::textEquals(member(*object, "objectId"), battlefieldId)) {
      battlefieldObject = object;
      continue;
    }
    const Json& location = member(*object, "location");
    // The zone and the location have to agree: a unit may still carry the zone "base" while its
    // location says it stands on a battlefield. The last test picks this battlefield.
    if (core::isOneOf(member(*object, "zone"), {"base", "battlefield", "board"}) &&
        core::textEquals(member(location, "kind"), "battlefield") &&
        core::textEquals(member(location, "battlefieldId"), battlefieldId)) {
      objects.push_back(object);
    }
  }
  std::vector<Node> children{el("h3", {}, {text(name)}), el("p", {}, {text(controlText)}),
                             el("div", {cls("v2-tags")}, std::move(tags))};
  if (battlefieldObject) children.push_back(thumbnail(c, *battlefieldObject, true));
  children.push_back(unitGroups(c, objects, "战场 · " + name + "（" + controlText + "）"));
  return el("section", {cls(inCombat ? "v2-battlefield in-combat" : "v2-battlefield"), ariaLabel("战场 " + name)},
            std::move(children));
}

// Reads the chain and the priority, two separate sections of the projection. The holder of
// priority and the player with focus are separate fields and may be different players, so they are
// shown apart.
Node chainPanel(const MatContext& c) {
  const Json& chain = member(c.projection, "chain");
  const Json& priority = member(c.projection, "priority");
  const Json& holder = member(priority, "playerId");
  const Json& focus = member(priority, "focusPlayerId");
  std::vector<Node> items;
  for (const Json& item : core::itemsOf(member(chain, "items"))) {
    std::string line =
        std::string(core::textOf(member(item, "kind"))) + " · " + std::string(core::textOf(member(item, "status")));
    if (member(item, "sourceObjectId").is_string()) {
      const std::string_view source = core::textOf(member(item, "sourceObjectId"));
      // The source is shown by name if its object is in the projection. Otherwise the raw id is
      // printed, so the line still tells the sources apart.
      const Json* object = v2::findObject(c.projection, source);
      line += " · " + (object ? c.names.objectName(*object) : std::string(source));
    }
    items.push_back(el("li", {}, {text(std::move(line))}));
  }
  if (items.empty()) items.push_back(el("li", {cls("v2-empty")}, {text("链为空")}));
  return el(
      "section", {cls("v2-chain"), ariaLabel("链与优先权")},
      {el("h3", {},
          {text("链 / 优先权"),
           el("span", {},
              {text(holder.is_string() ? " 优先权：" + c.names.playerNameOrNone(holder) : std::string(" 无优先权"))})}),
       el("p", {},
          {text("链状态：" + std::string(core::textOf(member(chain, "status"))) + " · 阶段：" +
                std::string(core::textOf(member(chain, "phase"))) + " · 窗口：" +
                std::string(core::textOf(member(priority, "window"))) + " · Focus：" +
                (focus.is_string() ? c.names.playerNameOrNone(focus) : std::string("无")))}),
       el("ol", {}, std::move(items))});
}

// Makes one payload field readable. Text under a key known to hold an id is resolved to a name,
// other text is shown unchanged, and anything that isn't a string becomes compact JSON.
std::string payloadValue(const MatContext& c, const std::string& key, const Json& value) {
  static const std::vector<std::string_view> kObjectKeys{
      "objectId", "cardId", "canonicalCardId", "printingId", "sourceObjectId", "targetObjectId", "battlefieldId"};
  if (!value.is_string()) return core::compactJson(value);
  const std::string_view textValue = core::textOf(value);
  if (std::find(kObjectKeys.begin(), kObjectKeys.end(), key) == kObjectKeys.end()) return std::string(textValue);
  // Projected objects come first, matched by object id or card id. Next comes the catalogue's
  // localized name, and an id unknown to both is printed as it is.
  for (const Json* object : v2::projectedObjects(c.projection)) {
    if (core::textEquals(member(*object, "objectId"), textValue) ||
        core::textEquals(member(*object, "cardId"), textValue)) {
      return c.names.objectName(*object);
    }
  }
  return c.names.localizedCardName(textValue).value_or(std::string(textValue));
}

// Merges two sources through a map keyed by sequence number, which removes duplicates and sorts
// the lines. The map stores pointers only, so the projection and the snapshot have to stay alive
// while the lines are built.
Node matchLog(const MatContext& c) {
  std::map<std::int64_t, const Json*> events;
  for (const Json& event : core::itemsOf(member(c.projection, "events"))) {
    // An event without a numeric sequence number has no place in the order and is left out.
    if (member(event, "eventSeq").is_number()) events[core::countOf(member(event, "eventSeq"))] = &event;
  }
  // Runs second, so a stored event replaces the projection's event of the same number. With 4 and
  // 5 in the projection and 5 and 6 stored, the log shows 4, 5 and 6, with 5 taken from the store.
  for (const auto& stored : c.in.access->snapshot().state.events) events[stored.eventSeq] = stored.event.get();
  std::vector<Node> lines;
  for (const auto& [seq, event] : events) {
    std::string summary;
    const Json& payload = member(*event, "payload");
    if (payload.is_object()) {
      for (const auto& [key, field] : payload.items()) {
        // Only fields that wrap their content in an object with a "value" member are listed; the
        // rest are passed over without a trace in the line.
        if (!field.is_object() || !field.contains("value")) continue;
        if (!summary.empty()) summary += " · ";
        summary += key + ": " + payloadValue(c, key, field["value"]);
      }
    }
    lines.push_back(el("li", {},
                       {text("#" + std::to_string(seq) + " " +
                             std::string(core::textOf(member(*event, "timingPoint"))) + " " + summary)}));
  }
  // Counted before the placeholder is added, or an empty log would be headed with 1.
  const std::size_t count = lines.size();
  if (lines.empty()) lines.push_back(el("li", {cls("v2-empty")}, {text("暂无事件")}));
  return el("section", {cls("v2-log"), ariaLabel("对局日志")},
            {el("h3", {}, {text("对局日志 " + std::to_string(count))}), el("ol", {}, std::move(lines))});
}

// Shows the hand of the player on the own side. The heading sets the number of cards in the list
// beside the handCount of the player record; the two come from different places and can differ.
Node handPanel(const MatContext& c, const std::optional<std::string>& own) {
  std::vector<const Json*> cards;
  if (own) {
    // The zones list is the first source. Objects marked as being in the hand are used only if it
    // gave none, so a card present in both places isn't shown twice.
    for (const Json& zone : core::itemsOf(member(c.projection, "zones"))) {
      if (core::textEquals(member(zone, "zone"), "hand") && core::textEquals(member(zone, "ownerPlayerId"), *own)) {
        for (const Json& object : core::itemsOf(member(zone, "objects"))) cards.push_back(&object);
      }
    }
    if (cards.empty()) cards = zoneObjects(c.projection, "hand", *own);
  }
  const Json* player = own ? playerRecord(c.projection, *own) : nullptr;
  std::vector<Node> items;
  for (const Json* card : cards) {
    const std::string name = c.names.objectName(*card);
    const bool faceDown = member(*card, "faceDown") == Json(true);
    std::vector<Node> parts{
        thumbnail(c, *card), el("span", {cls("v2-card-name")}, {text(name)}),
        el("span", {}, {text(faceDown ? std::string("牌面朝下") : std::string(core::textOf(member(*card, "zone"))))})};
    if (member(*card, "might").is_number())
      parts.push_back(el("span", {}, {text("战力 " + number(member(*card, "might")))}));
    items.push_back(el("li", {cls("v2-hand-card")}, std::move(parts)));
  }
  if (items.empty()) items.push_back(el("li", {cls("v2-empty")}, {text("手牌为空")}));
  return el("section", {cls("v2-hand"), ariaLabel("我的手牌")},
            {el("h3", {},
                {text("我的手牌 " + std::to_string(cards.size()) + " / " +
                      (player ? number(member(*player, "handCount")) : "0"))}),
             el("ul", {}, std::move(items))});
}

Node cardPreview(const MatContext& c) {
  const auto& cardId = c.in.page->previewCardId();
  // The caller adds the result without a test, so a closed preview is an empty text node.
  if (!cardId) return text("");
  V2TablePage* page = c.in.page;
  auto rerender = c.in.rerender;
  // Closing clears the chosen card and then rerenders. The close button and the Escape key share
  // this function, which copies what it needs because it runs long after the render.
  auto close = [page, rerender] {
    page->openPreview(std::nullopt);
    rerender();
  };
  std::vector<Node> children{el("h3", {}, {text(c.names.cardName(*cardId))})};
  const auto image = c.names.index().images.find(*cardId);
  if (image != c.names.index().images.end())
    children.push_back(el("img", {attr("src", image->second), attr("alt", c.names.cardName(*cardId))}));
  const auto found = c.names.index().cards.find(*cardId);
  // The rules text needs the catalogue entry; without one the dialog still shows the title and any
  // image. Localized text is preferred and the card's ability text is the fallback.
  if (found != c.names.index().cards.end()) {
    const cards::CatalogCard& card = *found->second;
    children.push_back(el("p", {cls("v2-card-text")}, {text(card.localizedAbilityRulesText.value_or(card.ability))}));
  }
  children.push_back(
      el("button", {attr("type", "button"), onClick([close](const Event&) { close(); })}, {text("关闭")}));
  return el("div",
            {role("dialog"), ariaLabel("卡牌预览"), cls("v2-preview"),
             On{{"keydown",
                 [close](const Event& e) {
                   if (e.key == "Escape") close();
                 }}}},
            std::move(children));
}

}  // namespace

// Joins the players in projection order, for example "A 3 : B 5". The separator goes in before
// each player but the first, and the points follow the precedence in pointsOf.
std::string v2ScoreLine(const Json& projection, const v2::V2Names& names) {
  std::string line;
  for (const Json& player : core::itemsOf(member(projection, "players"))) {
    const std::string_view id = core::textOf(member(player, "playerId"));
    if (!line.empty()) line += " : ";
    line += names.playerName(id) + " " + pointsOf(projection, id);
  }
  return line;
}

// Requires a snapshot with a projection. It works out the names and the two sides once and passes
// them to all the panels, so they agree on who is who.
Node v2PlayMat(const V2TableInputs& in) {
  const auto& snapshot = in.access->snapshot();
  const Json& projection = *snapshot.state.projection;
  const v2::V2Names names(projection, in.page->cardIndex());
  const MatContext c{in, projection, names, names.viewer()};
  const auto [own, other] = sides(projection);

  // Lists the entries of the scoring section alone. The score line in the header goes by the
  // player list instead and can fall back to a player's own score.
  std::vector<Node> track;
  for (const Json& entry : core::itemsOf(member(member(projection, "scoring"), "players"))) {
    track.push_back(el(
        "li", {}, {text(names.playerNameOrNone(member(entry, "playerId")) + " " + number(member(entry, "points")))}));
  }
  std::vector<Node> header{
      el("span", {cls("v2-matchup")},
         {text((own ? names.playerName(*own) : "—") + " vs " + (other ? names.playerName(*other) : "—"))}),
      el("span", {}, {text("第 " + number(member(projection, "turnNumber")) + " 回合")}),
      el("span", {}, {text(phaseName(core::textOf(member(projection, "phase"))))}),
      el("span", {}, {text("行动：" + names.playerNameOrNone(member(projection, "activePlayerId")))}),
      el("span", {}, {text("比分 " + v2ScoreLine(projection, names))}),
      v2ConnectionBadge(snapshot.state.connectionStatus),
      el("span", {}, {text("状态 " + std::to_string(snapshot.state.stateVersion))}),
      el("span", {}, {text("事件 " + std::to_string(snapshot.state.eventSeq))}),
  };
  std::vector<Node> children{
      el("header", {cls("v2-mat-header")}, std::move(header)),
      el("section", {cls("v2-score-track"), ariaLabel("比分")},
         {el("span", {}, {text("胜利分 " + number(member(member(projection, "scoring"), "victoryScore")))}),
          el("ul", {}, std::move(track))}),
  };
  for (Node& control : v2PageControls(in)) children.push_back(std::move(control));
  // For the opponent's hand just the number from the player record is shown, never a card. The
  // whole line is left out when there is no second player.
  if (other) {
    const Json* player = playerRecord(projection, *other);
    children.push_back(
        el("div", {cls("v2-opponent-hand"), ariaLabel("对手手牌")},
           {text(names.playerName(*other) + " 手牌 " + (player ? number(member(*player, "handCount")) : "0"))}));
  }
  // The mats and the hand read only the projection and the card index: a chat line or an action being
  // chosen leaves them as the browser shows them.
  const std::uint64_t matInputs = in.page->matInputs(snapshot.state.projection);
  const std::optional<std::string>& ownId = own;  // lambdas may not capture structured bindings everywhere
  const std::optional<std::string>& otherId = other;
  // Each memo needs a key of its own. A panel built here may depend only on what matInputs covers;
  // reading anything else would leave an outdated panel on screen. The builders capture locals by
  // reference, so they must run before this function returns.
  children.push_back(memo("v2-mat-other", matInputs, [&c, &otherId] { return playerMat(c, otherId, false); }));
  // The panels follow the order of battlefieldLocationIds in the scoring section, not that of the
  // battlefield records.
  children.push_back(memo("v2-centre", matInputs, [&c, &projection] {
    std::vector<Node> centre;
    for (const Json& id : core::itemsOf(member(member(projection, "scoring"), "battlefieldLocationIds"))) {
      centre.push_back(battlefieldPanel(c, core::textOf(id)));
    }
    return el("div", {cls("v2-centre")}, std::move(centre));
  }));
  children.push_back(memo("v2-mat-own", matInputs, [&c, &ownId] { return playerMat(c, ownId, true); }));
  children.push_back(memo("v2-hand", matInputs, [&c, &ownId] { return handPanel(c, ownId); }));
  // The rest is built anew on each render. The match log also reads the session's stored events
  // and the preview reads the card chosen on the page, and both can change while the projection
  // stays the same.
  children.push_back(v2ActionPanel(in, names));
  children.push_back(chainPanel(c));
  if (in.chat) children.push_back(*in.chat);
  children.push_back(matchLog(c));
  children.push_back(cardPreview(c));
  return el("div", {cls("v2-table"), ariaLabel("协议 v2 对局")}, std::move(children));
}

}  // namespace lumenfall::app
