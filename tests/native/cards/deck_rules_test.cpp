/*
 * Checks the rules that say which zones a card may enter, how many copies a zone may hold, and
 * which texts name a card, its printing and its unavailability. Each card comes from catalogCard,
 * which applies a few JSON changes to a default card, so a row shows just the fields that matter
 * to it. Limits depend on the catalogue cards, the current deck and the zone asked about, and are
 * keyed by canonical card id, so printings of one card share a limit.
 */
#include "client/cards/deck_rules.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/native/cards/deck_test_cards.h"

namespace lumenfall::cards {
namespace {

using core::Json;
using testing::catalogCard;

// Stores quantities as given, with no check against the rules, so a test can start from any deck.
Deck deckWith(std::initializer_list<std::tuple<DeckZone, std::string, std::int64_t>> entries) {
  Deck deck;
  for (const auto& [zone, id, quantity] : entries) deck.zone(zone)[id] = quantity;
  return deck;
}

// The changes are applied to the default card, and zones must be listed in the order allowedZones
// returns them, because the vectors are compared as they stand.
struct ZoneCase {
  const char* name;
  Json changes;
  std::vector<DeckZone> zones;
};

// Card types and tags are matched without regard to case, as "Rune" and "Champion" show. A
// champion, by type or by tag, gains its own zone besides the main deck and sideboard, while an
// explicit allowedZones list replaces what the type would give.
TEST(DeckRulesZones, FollowTypeTagsAndAllowedZones) {
  const ZoneCase cases[] = {
      {"unit", {{"cardType", "unit"}}, {DeckZone::MainDeck, DeckZone::Sideboard}},
      {"rune", {{"cardType", "Rune"}}, {DeckZone::Runes}},
      {"legend", {{"cardType", "legend"}}, {DeckZone::Legend}},
      {"battlefield", {{"cardType", "battlefield"}}, {DeckZone::Battlefields}},
      {"champion type", {{"cardType", "champion"}}, {DeckZone::MainDeck, DeckZone::Champion, DeckZone::Sideboard}},
      {"champion tag",
       {{"tags", Json::array({"Champion"})}},
       {DeckZone::MainDeck, DeckZone::Champion, DeckZone::Sideboard}},
      {"listed zones win", {{"cardType", "rune"}, {"allowedZones", Json::array({"sideboard"})}}, {DeckZone::Sideboard}},
  };
  for (const ZoneCase& c : cases) {
    const CatalogCard card = catalogCard("a", "A", c.changes);
    EXPECT_EQ(allowedZones(card), c.zones) << c.name;
    // Asked zone by zone, the same answer.
    for (const DeckZone zone : kDeckZones) {
      // isAllowedIn is also asked about zones the row does not list, so an answer that is too
      // generous fails as well.
      const bool listed = std::find(c.zones.begin(), c.zones.end(), zone) != c.zones.end();
      EXPECT_EQ(isAllowedIn(card, zone), listed) << c.name << " in " << deckZoneName(zone);
    }
  }
}

// The limit expected for the first card in cards, when deck already holds its copies and zone is
// the one asked about.
struct LimitCase {
  const char* name;
  std::vector<CatalogCard> cards;
  Deck deck;
  DeckZone zone;
  std::int64_t limit;
};

// The main deck, champion zone and sideboard draw on one allowance of three copies per canonical
// card. A champion with 2 in the main deck and 1 in the sideboard has 3 - 2 - 1 = 0 left; two
// copies of "u2" in the sideboard leave 3 - 2 = 1 for card "U", whichever printing is used. "gone"
// cannot be tied to a canonical card, so just "u1" counts: 3 - 1 = 2. Runes have their own
// allowance of 12, untouched by main deck copies.
TEST(DeckRulesLimits, CapsAndSharingAcrossZones) {
  const CatalogCard champion = catalogCard("champ-1", "CHAMP", {{"cardType", "champion"}});
  const LimitCase cases[] = {
      {"unit in main deck", {catalogCard("u", "U")}, {}, DeckZone::MainDeck, 3},
      {"maxCopies 1", {catalogCard("u", "U", {{"maxCopies", 1}})}, {}, DeckZone::MainDeck, 1},
      {"rune", {catalogCard("r", "R", {{"cardType", "rune"}})}, {}, DeckZone::Runes, 12},
      {"battlefield", {catalogCard("b", "B", {{"cardType", "battlefield"}})}, {}, DeckZone::Battlefields, 1},
      {"every printing banned",
       {catalogCard("x1", "X", {{"banned", true}}), catalogCard("x2", "X", {{"available", false}})},
       {},
       DeckZone::MainDeck,
       0},
      {"one addable printing lifts the card",
       {catalogCard("x1", "X", {{"banned", true}}), catalogCard("x2", "X")},
       {},
       DeckZone::MainDeck,
       3},
      {"champion spent in main deck and sideboard",
       {champion},
       deckWith({{DeckZone::MainDeck, "champ-1", 2}, {DeckZone::Sideboard, "champ-1", 1}}),
       DeckZone::Champion,
       0},
      {"sideboard copies count against the main deck",
       {catalogCard("u1", "U"), catalogCard("u2", "U", {{"variant", "alternate"}})},
       deckWith({{DeckZone::Sideboard, "u2", 2}}),
       DeckZone::MainDeck,
       1},
      {"copies of a printing the catalogue lacks change nothing",
       {catalogCard("u1", "U")},
       deckWith({{DeckZone::Sideboard, "gone", 2}, {DeckZone::Sideboard, "u1", 1}}),
       DeckZone::MainDeck,
       2},
      {"runes stand alone",
       {catalogCard("r", "R", {{"allowedZones", Json::array({"runes", "mainDeck"})}})},
       deckWith({{DeckZone::MainDeck, "r", 3}}),
       DeckZone::Runes,
       12},
  };
  for (const LimitCase& c : cases) {
    const CardLimits limits = cardLimits(c.cards, c.deck, c.zone);
    // Looked up by canonical id, not printing id. The assertion must stop the test on a miss,
    // because the next line dereferences the iterator.
    const auto found = limits.find(c.cards.front().canonicalCardId);
    ASSERT_NE(found, limits.end()) << c.name;
    EXPECT_EQ(found->second, c.limit) << c.name;
  }
}

// A card with no place in the zone is absent from the map, while a banned card that would fit is
// present with limit 0. Code that reads the limits has to keep the two apart.
TEST(DeckRulesLimits, CardsNotAllowedInTheZoneHaveNoLimit) {
  const CardLimits limits = cardLimits({catalogCard("r", "R", {{"cardType", "rune"}})}, {}, DeckZone::MainDeck);
  EXPECT_TRUE(limits.empty());
}

// Name and subtitle are localised independently: a card with just a localised subtitle keeps its
// default name "Ember Scout" in front of it.
TEST(DeckRulesLabels, TitlesAndPrintingTexts) {
  EXPECT_EQ(displayTitle(catalogCard("a", "A", {{"localizedName", "烈焰斥候"}, {"subtitle", "Scout"}})),
            "烈焰斥候 · Scout");
  EXPECT_EQ(displayTitle(catalogCard("a", "A", {{"localizedSubtitle", "先锋"}})), "Ember Scout · 先锋");
  EXPECT_EQ(printingLabel("standard"), "普通版");
  EXPECT_EQ(printingLabel("alternate"), "异画");
  EXPECT_EQ(printingLabel("unknown"), "未知版本");
  // The last row changes nothing on the default card and so gets the general label instead of a
  // specific reason.
  const std::pair<Json, std::string_view> reasons[] = {{{{"availabilityReason", "previewNotReleased"}}, "未发布"},
                                                       {{{"availabilityReason", "banned"}}, "禁用"},
                                                       {{{"availabilityReason", "unavailable"}}, "不可用"},
                                                       {Json::object(), "暂不可用"}};
  for (const auto& [changes, label] : reasons) EXPECT_EQ(unavailabilityLabel(catalogCard("a", "A", changes)), label);
}

}  // namespace
}  // namespace lumenfall::cards
