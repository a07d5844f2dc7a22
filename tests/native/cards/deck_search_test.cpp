/*
 * Exercises the deck builder's search: printings are grouped by card, a query filters the groups,
 * copies are added and removed within limits, and a query expands what it shows. The fixture keeps
 * a small catalogue, the builder cards made from it and a deck. Builder cards are computed from
 * the catalogue, so a test that edits catalog_ must call rebuild before it searches. Deck edits
 * need no rebuild, because each search reads the main deck zone and works out the card limits
 * again.
 */
#include "client/cards/card_search.h"

#include <gtest/gtest.h>

#include "tests/native/cards/deck_test_cards.h"

namespace lumenfall::cards {
namespace {

using core::Json;
using testing::catalogCard;

// Keeps the order of the groups, so comparing the result checks sorting as well as content.
std::vector<std::string> titlesOf(const std::vector<CardGroup>& groups) {
  std::vector<std::string> titles;
  titles.reserve(groups.size());
  for (const CardGroup& group : groups) titles.push_back(group.title);
  return titles;
}

std::vector<std::string> idsOf(const CardGroup& group) {
  std::vector<std::string> ids;
  for (const BuilderCard* card : group.cards) ids.push_back(card->card->id);
  return ids;
}

// Three of the six printings share the card SCOUT, so they have to end up in one group. The SIDE
// card is allowed only in the sideboard and must stay out of main deck searches.
class CardSearchTest : public ::testing::Test {
 protected:
  CardSearchTest() {
    catalog_ = {
        catalogCard("lf-010", "SCOUT", {{"name", "Ember Scout"}}),
        catalogCard("lf-011", "KNIGHT", {{"name", "Tide Knight"}, {"ability", "[Steadfast] holds"}}),
        catalogCard("lf-012a", "SCOUT",
                    {{"name", "Ember Scout"},
                     {"variant", "alternate"},
                     {"setCode", "PRM"},
                     {"imageUrl", "https://img.example/a.png"}}),
        catalogCard("lf-009", "SCOUT", {{"name", "Ember Scout"}, {"variant", "unknown"}}),
        catalogCard("lf-020", "ARCH", {{"name", "archer"}}),
        catalogCard("lf-030", "SIDE", {{"name", "Sideline"}, {"allowedZones", Json::array({"sideboard"})}}),
    };
    rebuild();
  }

  // Replaces cards_ as a whole. Groups hold pointers to builder cards, so fetch groups again after
  // this call instead of keeping old ones.
  void rebuild(SearchTexts texts = SearchTexts::Now) {
    cards_ = builderCards(
        catalog_, DeckZone::MainDeck, [](const CatalogCard& card) { return card.imageUrl; }, texts);
  }
  std::vector<CardGroup> groups(std::string_view query) {
    return searchGroups(cards_, deck_.zone(DeckZone::MainDeck), cardLimits(catalog_, deck_, DeckZone::MainDeck), query);
  }

  // Returns a copy, since the list being searched is a temporary. If the group is missing, the
  // failure is recorded and an empty group is returned, so the test runs on without a crash.
  CardGroup scoutGroup() {
    for (CardGroup& group : groups("")) {
      if (group.canonicalCardId == "SCOUT") return group;
    }
    ADD_FAILURE() << "no SCOUT group";
    return {};
  }

  std::vector<CatalogCard> catalog_;
  std::vector<BuilderCard> cards_;
  Deck deck_;
};

TEST_F(CardSearchTest, GroupsPrintingsByCardAndSortsByTitle) {
  const auto all = groups("");
  EXPECT_EQ(titlesOf(all), (std::vector<std::string>{"archer", "Ember Scout", "Tide Knight"}));
  // Printings are not sorted by id: lf-009 comes last, as it does in the catalogue.
  EXPECT_EQ(idsOf(all[1]), (std::vector<std::string>{"lf-010", "lf-012a", "lf-009"}));
  EXPECT_EQ(groupCountText(all[1]), "0/3 · 剩余 3");
}

// Titles compare as card ids do once lower-cased (numbers by value, then the plain text), and groups of
// one title by their card ids.
TEST_F(CardSearchTest, GroupsOfEqualTitlesAreOrderedByTitleTextThenCardId) {
  catalog_ = {
      catalogCard("p1", "G-10", {{"name", "Card 9"}}), catalogCard("p2", "G-9", {{"name", "CARD 9"}}),
      catalogCard("p3", "G-1", {{"name", "Card 09"}}), catalogCard("p4", "G-2", {{"name", "Card 10"}}),
      catalogCard("p5", "G-3", {{"name", "card 2"}}),
  };
  rebuild();
  std::vector<std::string> order;
  for (const CardGroup& group : groups("")) order.push_back(group.canonicalCardId);
  // Lower-cased, the number 2 sorts before 9 and 9 before 10, which puts G-3 first and G-2 last.
  // "card 09" and "card 9" are equal by value, so plain text puts G-1 ahead. The two "card 9"
  // groups then fall back to their ids, where G-9 precedes G-10.
  EXPECT_EQ(order, (std::vector<std::string>{"G-3", "G-1", "G-9", "G-10", "G-2"}));
}

TEST_F(CardSearchTest, QueryFiltersWholeGroups) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"  KNIGHT ", {"Tide Knight"}},
      {"steadfast", {"Tide Knight"}},
      {"prm", {"Ember Scout"}},
      {"lf-02", {"archer"}},
      {"sideline", {}},
      {"nothing like it", {}},
  };
  // The same whether the cards have their search texts or a search makes them on the spot.
  for (const SearchTexts texts : {SearchTexts::Now, SearchTexts::Later}) {
    rebuild(texts);
    // The cases cover outer spaces and letter case, a word inside ability brackets, a set code and
    // part of a printing id. "sideline" finds nothing because that card can't go in the main deck.
    for (const auto& [query, titles] : cases) EXPECT_EQ(titlesOf(groups(query)), titles) << query;
    // A match on the alternate printing alone keeps every printing of the card.
    EXPECT_EQ(idsOf(groups("prm").front()).size(), 3u);
  }
  // Filled in later, the texts are the ones made at once.
  fillSearchTexts(cards_);
  // This has to be a copy, because the rebuild below overwrites cards_.
  const std::vector<BuilderCard> later = cards_;
  rebuild(SearchTexts::Now);
  ASSERT_EQ(later.size(), cards_.size());
  for (std::size_t i = 0; i < later.size(); ++i) EXPECT_EQ(later[i].searchText, cards_[i].searchText);
}

TEST_F(CardSearchTest, RepresentativeImagePrefersAHeldPrinting) {
  catalog_[0].imageUrl = "https://img.example/first.png";
  rebuild();
  EXPECT_EQ(scoutGroup().representativeImageUrl, "https://img.example/first.png");
  // One held copy of lf-012a outranks lf-010, which is listed earlier and also has an image.
  deck_.zone(DeckZone::MainDeck)["lf-012a"] = 1;
  EXPECT_EQ(scoutGroup().representativeImageUrl, "https://img.example/a.png");
}

TEST_F(CardSearchTest, AddStopsAtTheLimitAndRemoveDropsTheLastCopy) {
  ZoneMap& zone = deck_.zone(DeckZone::MainDeck);
  for (const char* id : {"lf-010", "lf-012a", "lf-010"}) {
    // addPrinting returns the new entries and leaves the zone alone, so the loop stores them back.
    // The limits are worked out on each pass because they depend on what the deck already holds.
    auto entries = addPrinting(cards_, zone, cardLimits(catalog_, deck_, DeckZone::MainDeck), id);
    ASSERT_TRUE(entries.has_value()) << id;
    zone = zoneFromEntries(*entries);
  }
  EXPECT_EQ(zone, (ZoneMap{{"lf-010", 2}, {"lf-012a", 1}}));
  // The limit counts copies across printings: 2 of lf-010 and 1 of lf-012a make 3, so lf-009 is
  // refused although none of it is held.
  EXPECT_FALSE(addPrinting(cards_, zone, cardLimits(catalog_, deck_, DeckZone::MainDeck), "lf-009"));
  EXPECT_TRUE(scoutGroup().full());
  EXPECT_EQ(groupCountText(scoutGroup()), "3/3 · 剩余 0");

  EXPECT_EQ(removePrinting(zone, "lf-012a"), (std::vector<DeckEntry>{{"lf-010", 2}}));
  // The zone still holds 2 and 1 here, because the removal above only returned a list.
  EXPECT_EQ(removePrinting(zone, "lf-010"), (std::vector<DeckEntry>{{"lf-010", 1}, {"lf-012a", 1}}));
}

TEST_F(CardSearchTest, AddRefusesUnknownAndUnaddablePrintings) {
  catalog_[1].banned = true;
  rebuild();
  const CardLimits limits = cardLimits(catalog_, deck_, DeckZone::MainDeck);
  // Refused because the card is banned; the next one is refused because it belongs in the
  // sideboard only.
  EXPECT_FALSE(addPrinting(cards_, {}, limits, "lf-011"));
  EXPECT_FALSE(addPrinting(cards_, {}, limits, "lf-030"));
  // With empty limits even an ordinary printing can't be added.
  EXPECT_FALSE(addPrinting(cards_, {}, {}, "lf-010"));
}

TEST(CardSearchExpansion, QueryExpandsAndClearingKeeps) {
  DeckBuilderSearch search;
  std::vector<CardGroupIndex::Entry> entries(2);
  entries[0].canonicalCardId = "A";
  entries[1].canonicalCardId = "B";
  // These are pointers into entries, so that vector must not grow while they are in use.
  const std::vector<const CardGroupIndex::Entry*> shown = {&entries[0], &entries[1]};
  search.showGroups(shown);
  EXPECT_TRUE(search.expanded.empty());
  search.query = "x";
  search.showGroups(shown);
  EXPECT_TRUE(search.isExpanded("A") && search.isExpanded("B"));
  search.query = " ";
  // A blank query counts as no query: it expands nothing new and keeps what was expanded, even
  // with no groups shown.
  search.showGroups({});
  EXPECT_TRUE(search.isExpanded("A"));
  search.toggle("A");
  EXPECT_FALSE(search.isExpanded("A"));
}

}  // namespace
}  // namespace lumenfall::cards
