// The mat of one seat (identity, base strip, piles, rune area, gold, rune pool), the setup seats and
// both hands.
#include <algorithm>

#include "client/duel/location_id.h"
#include "client/duel/table_labels.h"
#include "client/duel/table_parts.h"

namespace lumenfall::duel::table {

using namespace ui;

namespace {

// Upper limit on the backs hiddenHand draws; it states any further cards as a number instead.
constexpr std::size_t kShownCardBacks = 16;

// cardFace yields nothing for a card that is not inspectable, so the title is added separately and
// the card is still named when no picture appears.
Node namedFace(const TableContext& context, const std::string& cardId) {
  std::vector<Node> children;
  appendIf(children, cardFace(context, cardId));
  children.push_back(el("span", {cls("card-title")}, {text(context.title(cardId))}));
  return el("span", {cls("named-face")}, std::move(children));
}

Node identityGroup(const TableContext& context, const PlayerSeat& seat, const std::string& name) {
  std::vector<Node> list{el("dt", {}, {text("传说")}), el("dd", {}, {namedFace(context, seat.legend.cardId)}),
                         el("dt", {}, {text("英雄")})};
  // A seat without a champion gets a placeholder entry, which keeps the "英雄" term paired with a
  // description.
  list.push_back(seat.champion ? el("dd", {}, {namedFace(context, seat.champion->cardId)})
                               : el("dd", {}, {text("英雄不存在")}));
  std::vector<Node> children{el("dl", {}, std::move(list))};
  // Both optionals are dereferenced below, so the line appears only when the schema test passes
  // and controller and readiness are both present.
  if (hasV3Match(context.projection.projectionSchema) && seat.legend.controllerPlayerId && seat.legend.readiness) {
    children.push_back(el("p", {cls("legend-state")},
                          {text("控制者：" + context.name(*seat.legend.controllerPlayerId) + " " +
                                std::string(legendReadinessLabel(*seat.legend.readiness)))}));
  }
  return el("div", {role("group"), ariaLabel(name + " 传说与英雄"), cls("mat-identity")}, std::move(children));
}

// Wraps an already built strip of cards with a heading, the seat's points and two scroll buttons.
// It dereferences match.playing, so it may be called only during play.
Node baseGroup(const TableContext& context, std::size_t seat, const std::string& name, std::vector<Node> strip) {
  const PlayingMatch& playing = *context.projection.match.playing;
  // The seat number keeps the ids of the two mats apart; each scroll button finds its own strip
  // through this id.
  const std::string stripId = "duel-base-strip-" + std::to_string(seat);
  // The buttons have no click handler here. They only carry the strip's id and a signed distance
  // as data attributes, -240 for left and 240 for right.
  auto scrollButton = [&](std::string glyph, std::string label, std::string tooltip, int by) {
    return el("button",
              {attr("type", "button"), cls("strip-scroll"), ariaLabel(std::move(label)), title(std::move(tooltip)),
               attr("data-scroll-target", stripId), attr("data-scroll-by", std::to_string(by))},
              {text(std::move(glyph))});
  };
  return el("div", {role("group"), ariaLabel(name + " 基地"), cls("mat-base")},
            {el("div", {cls("mat-base-head")},
                {el("h3", {}, {text(name + " 基地")}),
                 el("span", {cls("mat-points"), ariaLabel(name + " 得分")},
                    {text(std::to_string(playing.scoring.players[seat].points))}),
                 scrollButton("‹", "向左查看" + name + "基地卡片", "向左查看基地卡片", -240),
                 scrollButton("›", "向右查看" + name + "基地卡片", "向右查看基地卡片", 240)}),
             el("section", {id(stripId), cls("base-strip"), ariaLabel(name + "基地卡片带"), attr("tabindex", "0")},
                std::move(strip))});
}

Node pile(const std::string& name, std::string_view pileName, std::int64_t count) {
  return el(
      "span", {cls("pile"), ariaLabel(name + " " + std::string(pileName))},
      {el("span", {cls("pile-name")}, {text(std::string(pileName))}), el("strong", {}, {text(std::to_string(count))})});
}

// Builds three blocks in display order: the runes at the base, the gold tokens, then the rune
// pool. The first two come from resources.bases and the pool from resources.players, both indexed
// by the same seat. Needs match.playing to be set.
Node runeArea(const TableContext& context, std::size_t seat, const std::string& name) {
  const PlayingMatch& playing = *context.projection.match.playing;
  const ResourceBase& base = playing.resources.bases[seat];
  std::vector<Node> children{el("h4", {}, {text("基地符文")})};
  if (base.baseRunes.empty()) {
    children.push_back(el("p", {cls("hint")}, {text("暂无公开符文")}));
  } else {
    std::vector<Node> runes;
    for (const BaseRune& rune : base.baseRunes) {
      const std::string domain(domainLabel(rune.domain));
      const std::string readiness(readinessLabel(rune.readied));
      FaceOptions options;
      // Passing the uid lets the face be treated as an actionable card rather than just a picture.
      // The label below follows the same distinction, announcing an operation for an actionable
      // rune and a larger view otherwise.
      options.uid = rune.uid;
      options.zone = CardZone::Rune;
      options.label = (context.actionable(rune.uid) ? "操作符文：" : "查看大图：") + domain + "符文";
      options.tooltip = context.title(rune.cardId) + "（" + readiness + "）";
      std::vector<Node> runeChildren;
      // Domain and readiness are added as text after the optional face, so a rune whose face is
      // missing still shows both.
      appendIf(runeChildren, cardFace(context, rune.cardId, options));
      runeChildren.push_back(el("span", {cls("rune-domain")}, {text(domain)}));
      runeChildren.push_back(
          el("span", {cls(rune.readied ? "readiness ready" : "readiness exhausted")}, {text(readiness)}));
      runes.push_back(el("li", {key(rune.uid), cls("rune")}, std::move(runeChildren)));
    }
    children.push_back(el("ul", {cls("rune-list")}, std::move(runes)));
  }
  const std::size_t total = base.goldTokens.size();
  // Only readied tokens are counted; the exhausted number is the remainder. Three tokens with two
  // readied read "3（就绪 2／横置 1）", and an empty list gives zeros throughout.
  const std::size_t readied = static_cast<std::size_t>(std::count_if(
      base.goldTokens.begin(), base.goldTokens.end(), [](const GoldToken& token) { return token.readied; }));
  std::vector<Node> tokens;
  for (const GoldToken& token : base.goldTokens) {
    const std::string readiness(readinessLabel(token.readied));
    std::vector<Prop> props{key(token.uid), cls(token.readied ? "gold-token ready" : "gold-token exhausted"),
                            ariaLabel("金币 " + readiness)};
    // Only an actionable token gets keyboard focus, the button role, its uid and the handlers. The
    // others stay plain spans that show their readiness.
    if (context.actionable(token.uid)) {
      props.push_back(attr("tabindex", "0"));
      props.push_back(role("button"));
      props.push_back(attr("data-uid", token.uid));
      props.push_back(attr("data-capture-pointer", ""));
      // Gold tokens are passed without a card id, so the handlers identify them by uid and zone
      // alone.
      for (Prop& prop : cardControlProps(context, token.uid, std::nullopt, CardZone::Gold))
        props.push_back(std::move(prop));
    }
    tokens.push_back(el("span", std::move(props), {text("金"), el("small", {}, {text(readiness)})}));
  }
  children.push_back(el("div", {cls("gold-line")},
                        {el("span", {}, {text("金币")}),
                         el("span", {cls("gold-summary")},
                            {text(std::to_string(total) + "（就绪 " + std::to_string(readied) + "／横置 " +
                                  std::to_string(total - readied) + "）")}),
                         el("span", {cls("gold-tokens")}, std::move(tokens))}));

  const RunePool& pool = playing.resources.players[seat].runePool;
  std::vector<Node> poolLines{el("li", {}, {text("能量：" + std::to_string(pool.energy))})};
  // Only the domains of the seat's legend get a line; power held in another domain is not listed
  // here. The enum value serves as index into both the name table and the pool.
  for (const Domain domain : legendDomains(context, seat)) {
    const auto d = static_cast<std::size_t>(domain);
    poolLines.push_back(el("li", {key(std::string(kDomainNames[d]))},
                           {text(std::string(domainLabel(domain)) + "符能：" + std::to_string(pool.power[d]))}));
  }
  // The six domains take slots 0 to 5 of the power array, and slot 6 holds the power shown under
  // the general label.
  poolLines.push_back(el("li", {}, {text(std::string(kAnyPowerMatLabel) + "：" + std::to_string(pool.power[6]))}));
  children.push_back(el("ul", {cls("rune-pool-summary"), ariaLabel(name + " 当前资源池")}, std::move(poolLines)));
  return el("div", {role("group"), ariaLabel(name + " 符文区"), cls("mat-runes")}, std::move(children));
}

}  // namespace

std::vector<Domain> legendDomains(const TableContext& context, std::size_t seat) {
  std::vector<Domain> out;
  const auto& playing = context.projection.match.playing;
  // With no match in play or no domain lookup supplied the result is empty, and the pool summary
  // then shows just the energy and general power lines.
  if (!playing || !context.in.cards.domains) return out;
  for (const std::string& name : context.in.cards.domains(playing->players[seat].legend.cardId)) {
    const auto domain = enumNamed<Domain>(std::string_view(name), kDomainNames);
    // The linear search keeps the order of first appearance, which a set would not guarantee.
    // Names that match no domain give an empty optional and are skipped.
    if (domain && std::find(out.begin(), out.end(), *domain) == out.end()) out.push_back(*domain);
  }
  return out;
}

// Gears and units standing at one location, as the base strip and the battlefields show them.
std::vector<Node> locationContents(const TableContext& context, const std::string& locationId);

// Assembles one seat's mat during play from the helpers above. The seat index addresses the
// roster, players, board bases and resources alike, so these must stay in the same order. The
// opponent flag changes only the styling and the region's label, not which data is read.
Node seatMat(const TableContext& context, std::size_t seat, bool opponent) {
  const DuelMatch& match = context.projection.match;
  const PlayingMatch& playing = *match.playing;
  const std::string& playerId = match.roster[seat].playerId;
  const std::string name = context.name(playerId);
  const PlayerSeat& record = playing.players[seat];
  const std::string location = playing.board.bases[seat].locationId;
  // Only the highlight class depends on this. The data-drop attributes below are written on every
  // render, so the base can be identified as a drop location whether or not it is a target now.
  const bool target = context.isDropTarget(DropKind::Base, location);
  std::vector<Node> piles{pile(name, "主牌堆", record.mainDeckCount),
                          pile(name, "符文库", playing.resources.players[seat].runeDeckCount),
                          pile(name, "弃牌", static_cast<std::int64_t>(record.trash.size()))};
  return el(
      "section",
      {cls(std::string("duel-mat ") + (opponent ? "opponent" : "player") + (target ? " drop-target" : "")),
       ariaLabel(opponent ? "对手基地" : "我方基地"), attr("data-drop-kind", "base"), attr("data-drop-id", location)},
      {el("div", {role("group"), ariaLabel(name + " 卡垫区域"), cls("mat-inner")},
          {identityGroup(context, record, name), baseGroup(context, seat, name, locationContents(context, location)),
           el("div", {cls("mat-piles")}, std::move(piles)), runeArea(context, seat, name)})});
}

// The counterpart of seatMat before play starts; it needs match.setup. It shows legend, champion
// and mulligan state, and carries no drop attributes because there is no board base yet.
Node setupSeat(const TableContext& context, std::size_t seat, bool opponent) {
  const DuelSetup& setup = *context.projection.match.setup;
  const SetupSeat& record = setup.players[seat];
  // During setup the player id comes from the seat record itself, whereas seatMat takes it from
  // the roster.
  const std::string name = context.name(record.playerId);
  return el("section",
            {cls(std::string("duel-mat setup ") + (opponent ? "opponent" : "player")),
             ariaLabel(opponent ? "对手基地" : "我方基地")},
            {el("div", {role("group"), ariaLabel(name + " 准备信息"), cls("setup-seat")},
                {el("h3", {}, {text(name + " 基地")}),
                 el("dl", {},
                    {el("dt", {}, {text("传说")}), el("dd", {}, {namedFace(context, record.legend.cardId)}),
                     el("dt", {}, {text("英雄")}), el("dd", {}, {namedFace(context, record.champion.cardId)}),
                     el("dt", {}, {text("调度")}),
                     el("dd", {}, {text(record.mulliganStatus == MulliganStatus::Pending ? "待调度" : "已完成")})})})});
}

// Shows a hand by its size alone and never reads the card list, so no card identity can reach the
// output even if the projection holds one.
Node hiddenHand(const TableContext& context, std::size_t seat, std::string_view region, bool spectatorNote) {
  const DuelMatch& match = context.projection.match;
  const std::string name = context.name(match.roster[seat].playerId);
  // The match in play takes precedence over the setup; with neither present the count is 0 and no
  // backs are drawn.
  const std::int64_t count =
      match.playing ? match.playing->players[seat].handCount : (match.setup ? match.setup->players[seat].handCount : 0);
  std::vector<Node> backs;
  // A hand of 20 draws 16 backs followed by "＋4"; a hand of exactly 16 draws 16 and no extra
  // marker.
  for (std::int64_t i = 0; i < count && i < static_cast<std::int64_t>(kShownCardBacks); ++i)
    backs.push_back(cardBack());
  if (count > static_cast<std::int64_t>(kShownCardBacks)) {
    // The subtraction mixes signed and unsigned operands, so it relies on the check above: a
    // smaller count could wrap to a huge number.
    backs.push_back(el("span", {cls("more-backs")}, {text("＋" + std::to_string(count - kShownCardBacks))}));
  }
  std::vector<Node> children{el(
      "div",
      {role("group"), ariaLabel(name + " 手牌区，共 " + std::to_string(count) + " 张，牌面隐藏"), cls("hidden-hand")},
      {el("span", {cls("hand-owner")}, {text(name)}), el("br"),
       el("span", {}, {text("手牌 " + std::to_string(count) + "（背面）")}),
       el("span", {cls("card-backs")}, std::move(backs))})};
  if (spectatorNote) children.push_back(el("p", {cls("hint")}, {text("旁观视角：看不到玩家手牌")}));
  // The region text also selects the style: exactly "手牌" gives the viewer's own hand area, and any
  // other text gives the opponent's. Changing that word at a call site changes the layout class
  // too.
  return el("section", {cls(region == "手牌" ? "duel-hand" : "duel-hand opponent"), ariaLabel(std::string(region))},
            std::move(children));
}

// Renders the bottom seat's hand face up for a seated viewer, and falls back to hiddenHand with
// the spectator note for anyone else. A seated viewer needs match.playing or match.setup, since
// the setup is dereferenced whenever there is no match in play.
Node viewerHand(const TableContext& context) {
  if (!context.seated) return hiddenHand(context, context.bottom, "手牌", true);
  const DuelMatch& match = context.projection.match;
  const std::optional<CardList>& hand =
      match.playing ? match.playing->players[context.bottom].hand : match.setup->players[context.bottom].hand;
  // Chain marks need a response hint and a table that accepts input. This flag also guards the
  // hint: the search below dereferences it only when response is true.
  const bool response = context.hint && context.hint->response && !context.readOnly;
  std::vector<Node> cards;
  // An absent list leaves the section with an empty hand instead of failing.
  if (hand) {
    for (const CardEntry& card : *hand) {
      const bool chainable = response && std::find(context.hint->playable.begin(), context.hint->playable.end(),
                                                   card.uid) != context.hint->playable.end();
      FaceOptions options;
      options.uid = card.uid;
      options.zone = CardZone::Hand;
      std::vector<Node> children;
      appendIf(children, cardFace(context, card.cardId, options));
      children.push_back(el("span", {cls("card-title")}, {text(context.title(card.cardId))}));
      if (chainable) children.push_back(el("span", {cls("chain-mark")}, {text("当前可连锁")}));
      // The uid as key ties each list entry to its card when the hand changes. A chainable card
      // also gets an accessible name, so the mark is not conveyed by styling alone.
      cards.push_back(el("li",
                         {key(card.uid), cls(chainable ? "hand-card chainable" : "hand-card"),
                          when(chainable, ariaLabel(context.title(card.cardId) + " 当前可连锁"))},
                         std::move(children)));
    }
  }
  return el("section", {cls("duel-hand"), ariaLabel("手牌")}, {el("ul", {cls("hand-cards")}, std::move(cards))});
}

}  // namespace lumenfall::duel::table
