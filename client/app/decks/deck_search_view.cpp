/*
 * Builds the card search section: a query box, a line of counts and a list of card groups that
 * open to show their printings. deckSearchPanel reads the page's search view and passes each group
 * in the visible window to groupEntry, which gives memo the inputs and names groupItem as the
 * builder; groupItem adds a printingRow per printing when the group is open. State stays in the
 * page, and the handlers call it. Whatever a group draws must also be reflected in the memo
 * inputs, or the list can keep showing an old item.
 */
#include "client/app/decks/deck_builder_view.h"
#include "client/cards/deck_rules.h"
#include "client/ui/memo.h"

namespace lumenfall::app {

using namespace ui;

namespace {

// quantity is the number of copies held in the active zone, looked up by groupItem, and zero when
// the zone does not hold this printing. Zero disables the remove button.
Node printingRow(DeckBuilderPage& page, const cards::BuilderCard& printing, const cards::CardGroup& group,
                 std::int64_t quantity) {
  const cards::CatalogCard& card = *printing.card;
  const std::string label(cards::printingLabel(card.variant));
  // A card that cannot be added loses only its add button and gains a label saying so; copies
  // already held can still be removed.
  const bool addable = cards::isAddable(card);
  std::vector<Node> facts{el("span", {}, {text(card.setCode + " · " + card.cardNumber)})};
  if (card.variant == "alternate") facts.push_back(el("span", {cls("alternate-mark")}, {text("★")}));
  facts.push_back(el("span", {cls("printing-label")}, {text(label)}));
  if (!addable) {
    facts.push_back(el("span", {cls("unavailable-label")}, {text(std::string(cards::unavailabilityLabel(card)))}));
  }
  // The handlers run after this function has returned, so they keep their own copy of the id. page
  // is held by reference and must outlive the node.
  const std::string cardId = card.id;
  return el(
      "li", {key(card.id), cls("printing-row")},
      {cardArtPreview(card.id, printing.imageUrl, printing.title, label, card, page.art(), page.artActions()),
       el("div", {cls("printing-body")},
          {el("h4", {}, {text(printing.title)}), el("p", {cls("printing-facts")}, std::move(facts))}),
       el("div", {cls("printing-count")},
          {el("button",
              {attr("type", "button"), cls("secondary"), ariaLabel("移除 " + printing.title + " " + card.id),
               disabled(quantity <= 0), onClick([&page, cardId](const Event&) { page.removeCard(cardId); })},
              {text("−")}),
           el("span", {cls("printing-quantity")}, {text(std::to_string(quantity))}),
           el("button",
              {attr("type", "button"), ariaLabel("添加 " + printing.title + " " + card.id),
               disabled(group.atLimit() || !addable), onClick([&page, cardId](const Event&) { page.addCard(cardId); })},
              {text("+")})})});
}

// Declared ahead of its body because groupEntry hands it to memo as the builder.
Node groupItem(DeckBuilderPage& page, const cards::CardGroup& group);

// A group is built again only when what it shows changed: its title, count, fullness and thumbnail and,
// when it is open, each printing's count and art and the art preview open or focused. While the player
// types, the groups that stay in the list are neither built nor sent again.
Node groupEntry(DeckBuilderPage& page, const cards::CardGroup& group) {
  const CardArtState& art = page.art();
  const auto& address = group.representativeImageUrl;
  ui::MemoInputs inputs;
  // These inputs cover the closed header. The address goes in both as text and as has_value,
  // because value_or turns a missing address into the same text as one that is present but empty.
  inputs.add(group.title)
      .add(cards::groupCountText(group))
      .add(group.full())
      .add(address.value_or(""))
      .add(address.has_value())
      .add(art.failed(address));
  const bool expanded = page.search().isExpanded(group.canonicalCardId);
  inputs.add(expanded);
  // A closed group leaves these inputs out, so changes among its hidden printings cause a rebuild
  // only when they also alter the header inputs above.
  if (expanded) {
    const cards::ZoneMap& zone = page.deckService().deck().zone(page.activeZone());
    inputs.add(page.builderGeneration())
        .add(art.openPreview.value_or(""))
        .add(art.openPreview.has_value())
        .add(art.focusedPreview.value_or(""))
        .add(art.focusedPreview.has_value());
    for (const cards::BuilderCard* printing : group.cards) {
      const auto held = zone.find(printing->card->id);
      // A printing missing from the zone counts as zero, so adding its first copy changes this
      // input from 0 to 1 and the open group is built again.
      inputs.add(printing->card->id)
          .add(held == zone.end() ? std::int64_t{0} : held->second)
          .add(printing->imageUrl.value_or(""))
          .add(art.failed(printing->imageUrl));
    }
  }
  // The key identifies the group, and the inputs decide whether the builder has to run. The
  // builder holds page and group by reference, so both must be alive whenever it is called.
  return ui::memo("deck-group:" + group.canonicalCardId, inputs.value(),
                  [&page, &group] { return groupItem(page, group); });
}

Node groupItem(DeckBuilderPage& page, const cards::CardGroup& group) {
  const bool expanded = page.search().isExpanded(group.canonicalCardId);
  const std::string canonical = group.canonicalCardId;
  std::vector<Node> children{
      el("button",
         {attr("type", "button"), cls("card-group-header"), attr("aria-expanded", expanded ? "true" : "false"),
          onClick([&page, canonical](const Event&) { page.toggleGroup(canonical); })},
         {cardThumbnail(group.representativeImageUrl, ThumbnailStyle::Group, page.art(), page.artActions()),
          el("span", {cls("card-group-title")}, {text(group.title)}),
          el("span", {cls("card-group-count")}, {text(cards::groupCountText(group))})})};
  if (expanded) {
    // The same zone that groupEntry reads for the memo inputs. Taking counts from anywhere else
    // would let a row change without causing a rebuild.
    const cards::ZoneMap& zone = page.deckService().deck().zone(page.activeZone());
    std::vector<Node> printings;
    for (const cards::BuilderCard* printing : group.cards) {
      const auto held = zone.find(printing->card->id);
      printings.push_back(printingRow(page, *printing, group, held == zone.end() ? 0 : held->second));
    }
    children.push_back(
        el("ul", {cls("card-group-printings"), ariaLabel(group.title + " 的版本")}, std::move(printings)));
  }
  return el("li", {key(group.canonicalCardId), cls(group.full() ? "card-group full" : "card-group")},
            std::move(children));
}

}  // namespace

Node deckSearchPanel(DeckBuilderPage& page) {
  const DeckSearchView& view = page.searchView();
  const std::string line =
      std::to_string(view.selected) + " 张已选 · " + std::to_string(view.matches.size()) + " 个匹配结果";
  std::vector<Node> children{
      el("h3", {}, {text("组卡搜索")}), el("p", {cls("deck-search-line"), attr("aria-live", "polite")}, {text(line)}),
      el("label", {attr("for", "deck-search-query")}, {text("搜索卡名或规则身份")}),
      el("input", {id("deck-search-query"), attr("type", "search"), ariaLabel("搜索卡名或规则身份"),
                   attr("placeholder", "搜索卡名或规则身份"), attr("autocomplete", "off"), value(page.search().query),
                   onInput([&page](const Event& event) { page.editQuery(event.value); })})};
  if (view.matches.empty()) {
    children.push_back(el("p", {cls("deck-search-empty")}, {text("没有匹配的卡牌")}));
  } else {
    // Only a window of groups is built: a catalogue of thousands of printings would make every
    // keystroke rebuild and patch thousands of rows.
    const std::size_t shown = std::min(view.matches.size(), page.visibleGroupCount());
    std::vector<Node> items;
    items.reserve(shown);
    // shown is bounded by the number of matches while groups is what gets indexed, so groups needs
    // at least shown entries.
    for (std::size_t i = 0; i < shown; ++i) items.push_back(groupEntry(page, view.groups[i]));
    children.push_back(el("ul", {cls("card-groups"), ariaLabel("匹配的卡牌")}, std::move(items)));
    // With 130 matches and a visible count of 50, the list holds 50 items and the button reports
    // 80 more. It is left out once all matches are shown.
    if (shown < view.matches.size()) {
      const std::string more = "显示更多（还有 " + std::to_string(view.matches.size() - shown) + " 个）";
      children.push_back(el("button",
                            {attr("type", "button"), cls("secondary show-more"),
                             onClick([&page](const Event&) { page.showMoreGroups(); })},
                            {text(more)}));
    }
  }
  return el("section", {cls("deck-search"), ariaLabel("组卡搜索")}, std::move(children));
}

}  // namespace lumenfall::app
