// The central area: the public chain, the two battlefields, and the gears and units at a location.
#include <algorithm>
#include <unordered_map>

#include "client/duel/table_labels.h"
#include "client/duel/table_parts.h"

namespace lumenfall::duel::table {

using namespace ui;

namespace {

// Entries keep the order of the projection. The position serves as key and as data attribute, so
// two entries for the same card stay distinct; the price is that an entry's key changes when one
// before it goes away.
Node chainView(const TableContext& context, const std::vector<ChainCard>& cards) {
  std::vector<Node> items;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const ChainCard& card = cards[i];
    std::vector<Node> children;
    // The face is optional: a card that may not be inspected yields none, and the entry then
    // consists of title and state only.
    appendIf(children, cardFace(context, card.cardId));
    children.push_back(el("span", {cls("card-title")}, {text(context.title(card.cardId))}));
    children.push_back(el("span", {cls("chain-state")},
                          {text(context.name(card.controllerPlayerId) + " · " +
                                (card.status == ChainCardStatus::Pending ? "待结算" : "已确认"))}));
    items.push_back(el("li", {key(std::to_string(i)), cls("chain-card"), attr("data-chain-index", std::to_string(i))},
                       std::move(children)));
  }
  return el("section", {cls("duel-chain"), ariaLabel("公开施放链")},
            {el("h3", {}, {text("公开施放链")}), el("ol", {}, std::move(items))});
}

// A token carries its own name, while a card unit has to be looked up by card id. Texts that name
// a unit, such as the gear host line, go through here so that both kinds read correctly.
std::string unitName(const TableContext& context, const Unit& unit) {
  return unit.trait.kind == TraitKind::Token ? unit.trait.name : context.title(unit.trait.cardId);
}

// Draws a unit in one of two ways. A card unit gets a face, and the face is the control; a token
// gets its might and tags as text, and the list item itself becomes the control when actions exist
// for it.
Node unitView(const TableContext& context, const Unit& unit) {
  std::vector<Node> children;
  if (unit.trait.kind == TraitKind::Card) {
    // Passing uid and zone is what lets cardFace attach the card controls. Without a zone the face
    // would only open the preview.
    FaceOptions options;
    options.uid = unit.objectId;
    options.zone = CardZone::Unit;
    appendIf(children, cardFace(context, unit.trait.cardId, options));
  }
  children.push_back(el("span", {cls("card-title")}, {text(unitName(context, unit))}));
  if (unit.trait.kind == TraitKind::Token) {
    std::string tags;
    // The separator goes before every tag but the first: tags A and B become "A、B", and an empty
    // list leaves the string empty so that no tag line is added.
    for (const std::string& tag : unit.trait.tags) tags += (tags.empty() ? "" : "、") + tag;
    children.push_back(el("span", {cls("token-might")}, {text("基础战力 " + std::to_string(unit.trait.baseMight))}));
    if (!tags.empty()) children.push_back(el("span", {cls("token-tags")}, {text(tags)}));
  }
  children.push_back(el("span", {cls(unit.readied ? "readiness ready" : "readiness exhausted")},
                        {text(std::string(readinessLabel(unit.readied)))}));
  if (unit.totalDamage > 0) {
    children.push_back(el("span", {cls("damage")}, {text("伤害 " + std::to_string(unit.totalDamage))}));
  }
  std::vector<Prop> props{key(unit.objectId), cls("unit")};
  // A token unit has no face; its whole tile is the control.
  if (unit.trait.kind == TraitKind::Token && context.actionable(unit.objectId)) {
    props.push_back(role("button"));
    props.push_back(attr("tabindex", "0"));
    props.push_back(ariaLabel("操作卡牌：" + unit.trait.name));
    props.push_back(attr("data-uid", unit.objectId));
    props.push_back(attr("data-capture-pointer", ""));
    // There is no card id to pass for a token, hence the empty optional. The properties are moved
    // out of the temporary vector, which lives until the loop ends.
    for (Prop& prop : cardControlProps(context, unit.objectId, std::nullopt, CardZone::Unit)) {
      props.push_back(std::move(prop));
    }
  }
  return el("li", std::move(props), std::move(children));
}

// Finds the title of whatever a gear is attached to, which may be another gear or a unit. It
// dereferences the gear list unchecked, so it may only be called once that list is known to exist,
// as gearsAt makes sure.
std::string gearHostName(const TableContext& context, const std::string& hostId) {
  const PlayingMatch& playing = *context.projection.match.playing;
  for (const Gear& gear : *playing.board.gears) {
    if (gear.uid == hostId) return context.title(gear.cardId);
  }
  for (const Unit& unit : playing.board.units) {
    if (unit.objectId == hostId) return unitName(context, unit);
  }
  // Reached when the host id matches no gear and no unit on the board; the gear is still listed,
  // with this text as its host.
  return "未知目标";
}

// Returns nothing both when the projection has no gear list and when no gear lies at this
// location, so the heading never stands above an empty list.
std::optional<Node> gearsAt(const TableContext& context, const std::string& locationId) {
  const auto& gears = context.projection.match.playing->board.gears;
  if (!gears) return std::nullopt;
  std::vector<Node> items;
  for (const Gear& gear : *gears) {
    if (gear.locationId != locationId) continue;
    std::vector<Node> children;
    // Called without uid and zone, so a gear's face can be inspected but carries no card controls.
    appendIf(children, cardFace(context, gear.cardId));
    children.push_back(el("span", {cls("card-title")}, {text(context.title(gear.cardId))}));
    children.push_back(el("span", {}, {text("控制者：" + context.name(gear.controllerPlayerId))}));
    children.push_back(el("span", {cls(gear.readied ? "readiness ready" : "readiness exhausted")},
                          {text(std::string(readinessLabel(gear.readied)))}));
    children.push_back(
        el("span", {cls("gear-host")},
           {text(gear.attachedToUID ? "附着于：" + gearHostName(context, *gear.attachedToUID) : std::string("独立"))}));
    items.push_back(el("li", {key(gear.uid), cls("gear")}, std::move(children)));
  }
  if (items.empty()) return std::nullopt;
  return el("div", {cls("gears")}, {el("h4", {}, {text("装备")}), el("ul", {}, std::move(items))});
}

// Groups the units at one location by controller. The map finds a group quickly but has no useful
// order, so a separate vector records the controllers as they first appear and decides the order
// of the sections.
Node unitsAt(const TableContext& context, const std::string& locationId) {
  const PlayingMatch& playing = *context.projection.match.playing;
  std::vector<std::string> order;
  // The pointers refer to units inside the projection, which stays unchanged while this function
  // runs.
  std::unordered_map<std::string, std::vector<const Unit*>> groups;
  for (const Unit& unit : playing.board.units) {
    if (unit.locationId != locationId) continue;
    auto& group = groups[unit.controllerPlayerId];
    // This test must come before the push below: the group is empty only at the controller's first
    // unit, so each controller enters the order once.
    if (group.empty()) order.push_back(unit.controllerPlayerId);
    group.push_back(&unit);
  }
  if (order.empty()) return el("p", {cls("hint no-units")}, {text("暂无单位")});
  // Only a seated view has fixed sides. A view without a seat keeps the order of first appearance.
  if (context.seated) {
    const std::string& topId = context.projection.match.roster[context.top].playerId;
    const std::string& bottomId = context.projection.match.roster[context.bottom].playerId;
    // Top player first, bottom player second, anyone else after them, matching the layout of the
    // table. If the bottom player's unit comes first on the board, the order starts as bottom, top
    // and is sorted to top, bottom. The stable sort keeps controllers of equal rank in their
    // first-seen order.
    auto rank = [&](const std::string& id) { return id == topId ? 0 : id == bottomId ? 1 : 2; };
    std::stable_sort(order.begin(), order.end(),
                     [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
  }
  std::vector<Node> sections;
  for (const std::string& controller : order) {
    const std::string name = context.name(controller);
    std::vector<Node> units;
    for (const Unit* unit : groups[controller]) units.push_back(unitView(context, *unit));
    sections.push_back(el("div", {key(controller), role("group"), ariaLabel(name + " 单位"), cls("unit-group")},
                          {el("h4", {}, {text(name)}), el("ul", {cls("units")}, std::move(units))}));
  }
  return el("div", {cls("unit-groups")}, std::move(sections));
}

std::optional<Node> locationContentsGears(const TableContext& context, const std::string& locationId) {
  return gearsAt(context, locationId);
}

// Builds one battlefield from its tags, its face in landscape shape, the gears and then the units
// there. A field without a controller gets a tag saying so instead of a missing one.
Node battlefieldView(const TableContext& context, const Battlefield& field) {
  const std::string title = context.title(field.cardId);
  std::vector<Node> tags{el("span", {cls("tag")}, {text("贡献者：" + context.name(field.ownerPlayerId))}),
                         el("span", {cls("tag")},
                            {text("控制者：" + (field.controllerPlayerId ? context.name(*field.controllerPlayerId)
                                                                         : std::string("无人控制")))})};
  if (field.contested) tags.push_back(el("span", {cls("tag contested")}, {text("争夺中")}));
  FaceOptions landscape;
  landscape.shape = FaceShape::Landscape;
  std::vector<Node> children{el("h3", {}, {text(title)}), el("div", {cls("tags")}, std::move(tags))};
  appendIf(children, cardFace(context, field.cardId, landscape));
  appendIf(children, locationContentsGears(context, field.locationId));
  children.push_back(unitsAt(context, field.locationId));
  // The highlight is only a style. The drop data attributes are set whether or not a drag is
  // running, and the kind must be a word that pointerUp in table_interaction.cpp accepts, which
  // knows "base" and "battlefield".
  const bool target = context.isDropTarget(DropKind::Battlefield, field.locationId);
  return el(
      "section",
      {key(field.locationId), cls(target ? "battlefield drop-target" : "battlefield"), ariaLabel("中央战场 " + title),
       attr("data-drop-kind", "battlefield"), attr("data-drop-id", field.locationId)},
      std::move(children));
}

}  // namespace

// Puts the gears before the units, as battlefieldView does. The result always holds at least one
// node, because unitsAt answers an empty location with a hint.
std::vector<Node> locationContents(const TableContext& context, const std::string& locationId) {
  std::vector<Node> out;
  appendIf(out, gearsAt(context, locationId));
  out.push_back(unitsAt(context, locationId));
  return out;
}

// Setup is tested first, so the chosen battlefields are shown until it is gone; after that the
// chain and the live battlefields take their place. With neither stage present the section is
// empty.
Node centralArea(const TableContext& context) {
  const DuelMatch& match = context.projection.match;
  std::vector<Node> children;
  if (match.setup) {
    for (const SelectedBattlefield& field : match.setup->selectedBattlefields) {
      const std::string title = context.title(field.cardId);
      FaceOptions landscape;
      landscape.shape = FaceShape::Landscape;
      std::vector<Node> fieldChildren{el("h3", {}, {text(title)}),
                                      el("span", {cls("tag")}, {text("选择者：" + context.name(field.playerId))})};
      appendIf(fieldChildren, cardFace(context, field.cardId, landscape));
      children.push_back(el("section", {key(field.instanceId), cls("battlefield"), ariaLabel("已选战场 " + title)},
                            std::move(fieldChildren)));
    }
  } else if (match.playing) {
    const Frame& frame = match.playing->frame;
    // Each test guards the next dereference: the extension may be absent, and so may the card
    // list. An inactive or empty chain is left out entirely, heading included.
    if (frame.extension && frame.extension->chain.active && frame.extension->chain.cards &&
        !frame.extension->chain.cards->empty()) {
      children.push_back(chainView(context, *frame.extension->chain.cards));
    }
    for (const Battlefield& field : match.playing->board.battlefields)
      children.push_back(battlefieldView(context, field));
  }
  return el("section", {cls("duel-center"), ariaLabel("中央战场")}, std::move(children));
}

}  // namespace lumenfall::duel::table
