/*
 * Checks how a starter deck becomes a playable list. A deck's rows name canonical cards, and
 * resolving it picks a printing for each row from a given catalogue and reports the cards it can't
 * find. One helper builds a catalogue that serves a whole deck, and the tests then take cards out
 * or offer competing printings to see what is chosen.
 */
#include "client/cards/starter_decks.h"

#include <gtest/gtest.h>

#include "tests/native/cards/deck_test_cards.h"

namespace lumenfall::cards {
namespace {

using core::Json;
using testing::catalogCard;

// One kvt standard printing for every card a starter deck names, with ids "kvt-{canonical id}".
std::vector<CatalogCard> catalogFor(const StarterDeck& deck) {
  std::vector<CatalogCard> cards;
  for (const StarterDeckRow& row : deck.rows) {
    // A card named by two rows gets two equal records, so a test that wants it missing has to
    // erase both.
    const std::string canonical(row.canonicalCardId);
    // Skips the 10 characters of the "card.hash-" prefix and takes the next 12, which keeps
    // printing ids short. An id with fewer than 10 characters would make substr throw.
    cards.push_back(catalogCard("kvt-" + canonical.substr(10, 12), canonical, {{"setCode", "kvt"}}));
  }
  return cards;
}

std::int64_t total(const std::vector<DeckEntry>& entries) {
  std::int64_t sum = 0;
  for (const DeckEntry& entry : entries) sum += entry.quantity;
  return sum;
}

TEST(StarterDeckTable, BothDecksHaveTheirRowsAndZoneTotals) {
  ASSERT_EQ(starterDecks().size(), 2u);
  EXPECT_EQ(starterDecks()[0].id, "ironclad-kvt");
  EXPECT_EQ(starterDecks()[1].id, "duelist-kvt");
  EXPECT_EQ(starterDecks()[0].rows.size(), 26u);
  EXPECT_EQ(starterDecks()[1].rows.size(), 27u);
  for (const StarterDeck& deck : starterDecks()) {
    const auto resolved = resolveStarterDeck(deck.id, catalogFor(deck));
    ASSERT_TRUE(resolved.has_value());
    EXPECT_TRUE(resolved->missing.empty());
    // The zones add up to 56 copies: 39 + 12 + 1 + 1 + 3, with an empty sideboard.
    const std::pair<DeckZone, std::int64_t> totals[] = {{DeckZone::MainDeck, 39},    {DeckZone::Runes, 12},
                                                        {DeckZone::Legend, 1},       {DeckZone::Champion, 1},
                                                        {DeckZone::Battlefields, 3}, {DeckZone::Sideboard, 0}};
    for (const auto& [zone, count] : totals) EXPECT_EQ(total(resolved->deck.zone(zone)), count) << deck.id;
    for (const StarterDeckRow& row : deck.rows) {
      // The length is the 10-character prefix plus 64 more characters, which catalogFor relies on
      // when it cuts its ids.
      EXPECT_EQ(row.canonicalCardId.size(), 74u);
      EXPECT_EQ(row.canonicalCardId.substr(0, 10), "card.hash-");
    }
  }
}

TEST(StarterDeckResolve, MissingCardIsListedOnceAndOtherRowsStay) {
  const StarterDeck& deck = starterDecks()[0];
  // The champion card is named twice: once in the main deck and once in the champion zone.
  const std::string_view champion = deck.rows.front().canonicalCardId;
  std::vector<CatalogCard> cards = catalogFor(deck);
  std::erase_if(cards, [champion](const CatalogCard& card) { return card.canonicalCardId == champion; });
  const auto resolved = resolveStarterDeck(deck.id, cards);
  ASSERT_TRUE(resolved.has_value());
  // Two rows fail, but the card is reported once. The main deck loses one copy, 39 to 38, and the
  // champion zone its only one.
  EXPECT_EQ(resolved->missing, std::vector<std::string>{std::string(champion)});
  EXPECT_EQ(total(resolved->deck.zone(DeckZone::MainDeck)), 38);
  EXPECT_TRUE(resolved->deck.zone(DeckZone::Champion).empty());
  // An empty zone is left out of the JSON altogether.
  EXPECT_FALSE(starterDeckToJson(resolved->deck).contains("champion"));
  EXPECT_TRUE(starterDeckToJson(resolved->deck).contains("runes"));
}

TEST(StarterDeckResolve, PrefersTheSetsStandardPrinting) {
  const StarterDeck& deck = starterDecks()[1];
  const std::string canonical(deck.rows.front().canonicalCardId);
  struct Case {
    const char* name;
    std::vector<CatalogCard> cards;
    std::string chosen;
  };
  // Each case puts the wrong choice first in the catalogue, so taking the first printing would
  // fail. A standard printing of the deck's set wins, then a standard one of any set, then the
  // first that is available.
  const Case cases[] = {
      {"kvt standard",
       {catalogCard("alt", canonical, {{"variant", "alternate"}, {"setCode", "kvt"}}),
        catalogCard("other", canonical, {{"setCode", "lf1"}}), catalogCard("kvt", canonical, {{"setCode", "kvt"}})},
       "kvt"},
      {"any standard",
       {catalogCard("alt", canonical, {{"variant", "alternate"}}), catalogCard("other", canonical)},
       "other"},
      {"first available",
       {catalogCard("gone", canonical, {{"available", false}}),
        catalogCard("alt", canonical, {{"variant", "alternate"}})},
       "alt"},
  };
  for (const Case& c : cases) {
    const auto resolved = resolveStarterDeck(deck.id, c.cards);
    ASSERT_TRUE(resolved.has_value());
    // The catalogue covers only the card of the first row. The other rows are missing, which still
    // gives a result, and the front entry is the printing under test.
    ASSERT_FALSE(resolved->deck.zone(DeckZone::MainDeck).empty()) << c.name;
    EXPECT_EQ(resolved->deck.zone(DeckZone::MainDeck).front().cardId, c.chosen) << c.name;
  }
  // Only an unknown deck id gives no result at all; missing cards do not.
  EXPECT_FALSE(resolveStarterDeck("no-such-deck", {}).has_value());
}

}  // namespace
}  // namespace lumenfall::cards
