// The deck shape: card id order, wire form, counts and fingerprints; the working deck's stored record.
#include <gtest/gtest.h>

#include <algorithm>

#include "client/cards/card_id_order.h"
#include "client/cards/deck.h"
#include "client/cards/working_deck.h"
#include "client/platform/fake/memory_storage.h"

namespace lumenfall::cards {
namespace {

// Quantities go in unchecked, including zero, negative and oversized ones, so the tests can build
// decks that the functions under test must filter. A repeated zone and id keeps the last quantity.
Deck deckOf(std::initializer_list<std::tuple<DeckZone, std::string, std::int64_t>> cards) {
  Deck deck;
  for (const auto& [zone, id, quantity] : cards) deck.zone(zone)[id] = quantity;
  return deck;
}

// Digit runs compare as numbers, so "Card-9" sorts before "card-10", and letter case matters only
// when all else is equal, which puts "A" just before "a". "a01" and "a1" have the same value and
// fall back to a fixed order.
TEST(DeckCardIdOrderTest, FoldsCaseAndComparesNumbersByValue) {
  std::vector<std::string> ids = {"card-10", "Card-9", "card-2", "b", "A", "a", "a01", "a1", "a-1", "a_1", "卡", "z"};
  std::sort(ids.begin(), ids.end(), CardIdLess{});
  EXPECT_EQ(ids, (std::vector<std::string>{"A", "a", "a-1", "a01", "a1", "a_1", "b", "card-2", "Card-9", "card-10", "z",
                                           "卡"}));
  EXPECT_EQ(compareCardIds("x", "x"), 0);
  EXPECT_LT(compareCardIds("lf1-099", "lf1-100"), 0);
  // Both numbers are too long for a 64-bit integer, so a comparison that converts the digits would
  // overflow.
  EXPECT_LT(compareCardIds("a99999999999999999999999", "a100000000000000000000000"), 0);
  EXPECT_GT(compareCardIds("ab", "a"), 0);
  // Equal by value and case, still distinct: a total order.
  EXPECT_NE(compareCardIds("A1", "a01"), 0);
  // Swapping the arguments must flip the sign, or CardIdLess would not be a valid order for
  // std::sort.
  EXPECT_EQ(compareCardIds("A1", "a01"), -compareCardIds("a01", "A1"));
}

// Pairs that part inside a digit run, after a shared run, at a leading zero, or not at all but for case
// or zeros: each way, the comparison is the same as from the first byte.
TEST(DeckCardIdOrderTest, TextsWithASharedStartCompareAsWhole) {
  // Digit runs far beyond any integer type; the one with 300 digits is the larger number.
  const std::string longRun(300, '7');
  const std::string shorterRun(50, '3');
  // "a199" and "a1000" share "a1" and then differ in 9 against 0, which alone would give the wrong
  // answer; the whole runs, 199 and 1000, must be compared. In "set7-a" against "set07-b" the
  // later letter decides, since leading zeros count only as a last resort.
  const std::tuple<std::string, std::string, int> cases[] = {
      {"a12", "a13", -1},        {"a012", "a12", -1},       {"x19", "x2", 1},
      {"a1b", "a1c", -1},        {"a10b", "a9c", 1},        {"a199", "a1000", -1},
      {"card-2x", "card-2", 1},  {"b0", "b00", -1},         {"卡2", "卡10", -1},
      {"AB", "ab", -1},          {"ab1", "AB2", -1},        {"x" + longRun, "x" + shorterRun, 1},
      {"lf1-099", "lf1-099", 0}, {"set7-a", "set07-b", -1}, {"set7-b", "set07-a", 1},
  };
  // Only the sign of the result has a meaning, so it is reduced to -1, 0 or 1 before comparing.
  const auto sign = [](int value) { return (value > 0) - (value < 0); };
  for (const auto& [a, b, expected] : cases) {
    EXPECT_EQ(sign(compareCardIds(a, b)), expected) << a << " against " << b;
    EXPECT_EQ(sign(compareCardIds(b, a)), -expected) << b << " against " << a;
  }
}

// The wire form, the stored records and the fingerprint list zones in this same order, so
// reordering kDeckZones would change their text.
TEST(DeckModelTest, ZonesHaveNamesAndLabelsInOrder) {
  std::vector<std::string_view> names;
  std::vector<std::string_view> labels;
  for (const DeckZone zone : kDeckZones) {
    names.push_back(deckZoneName(zone));
    labels.push_back(deckZoneLabel(zone));
    EXPECT_EQ(deckZoneByName(deckZoneName(zone)), zone);
  }
  EXPECT_EQ(names,
            (std::vector<std::string_view>{"mainDeck", "runes", "legend", "champion", "battlefields", "sideboard"}));
  EXPECT_EQ(labels, (std::vector<std::string_view>{"主卡组", "符文", "传说", "英雄", "战场", "备牌"}));
  // Zone names are matched with case, unlike the letters in card ids.
  EXPECT_FALSE(deckZoneByName("MainDeck"));
}

// 9007199254740992 is 2^53, one above the largest integer that a double holds without ambiguity.
// Such a quantity is dropped from the wire form just as a zero is.
TEST(DeckModelTest, WireFormSortsAndDropsEmptyEntries) {
  const Deck deck = deckOf({{DeckZone::MainDeck, "card-10", 2},
                            {DeckZone::MainDeck, "card-9", 3},
                            {DeckZone::MainDeck, "gone", 0},
                            {DeckZone::Legend, "hero", 1},
                            {DeckZone::Runes, "huge", 9007199254740992}});
  const DeckWire wire = toDeckWire(deck);
  EXPECT_EQ(wire.zone(DeckZone::MainDeck), (std::vector<DeckEntry>{{"card-9", 3}, {"card-10", 2}}));
  EXPECT_EQ(wire.zone(DeckZone::Legend), (std::vector<DeckEntry>{{"hero", 1}}));
  EXPECT_TRUE(wire.zone(DeckZone::Runes).empty());
  // On the wire a zone is an array of cardId and quantity pairs, while the stored records use an
  // object from id to quantity. The two forms are not interchangeable.
  EXPECT_EQ(deckWireToJson(wire).dump(),
            R"({"mainDeck":[{"cardId":"card-9","quantity":3},{"cardId":"card-10","quantity":2}],"runes":[],)"
            R"("legend":[{"cardId":"hero","quantity":1}],"champion":[],"battlefields":[],"sideboard":[]})");

  // A repeated id takes the last quantity, 4, and not the sum of 6. The empty id and the
  // quantities 0, -1 and 2^53 are left out.
  const ZoneMap zone = zoneFromEntries({{"a", 2}, {"", 3}, {"b", 0}, {"c", -1}, {"a", 4}, {"d", 9007199254740992}});
  EXPECT_EQ(zone, (ZoneMap{{"a", 4}}));
}

TEST(DeckModelTest, CountsSumSafeQuantities) {
  const Deck deck = deckOf({{DeckZone::MainDeck, "a", 3},
                            {DeckZone::MainDeck, "b", 0},
                            {DeckZone::MainDeck, "bad", -2},
                            {DeckZone::Sideboard, "c", 2}});
  // The -2 is skipped, not subtracted: 3 + 0 = 3, and the two sideboard cards bring the total to
  // 5.
  EXPECT_EQ(zoneCount(deck.zone(DeckZone::MainDeck)), 3);
  EXPECT_EQ(deckTotal(deck), 5);
  const auto counts = zoneCounts(deck);
  // Empty zones are listed too, so an index into the counts matches the zone order.
  ASSERT_EQ(counts.size(), 6u);
  EXPECT_EQ(counts[0].zone, DeckZone::MainDeck);
  EXPECT_EQ(counts[5].count, 2);
  // Zero counts as a safe quantity here and is kept, whereas the wire form and the fingerprint
  // leave it out.
  EXPECT_EQ(withSafeQuantities(deck).zone(DeckZone::MainDeck), (ZoneMap{{"a", 3}, {"b", 0}}));
}

// Parts read zone:id=quantity and are joined by "|", by zone first and then by card id order.
// Decks with the same cards thus give the same text however they were filled, and an empty deck
// gives an empty text.
TEST(DeckModelTest, FingerprintIgnoresOrderAndEmptyEntries) {
  const Deck deck = deckOf({{DeckZone::MainDeck, "card-10", 2},
                            {DeckZone::MainDeck, "card-9", 3},
                            {DeckZone::Sideboard, "s", 1},
                            {DeckZone::Runes, "zero", 0}});
  EXPECT_EQ(deckFingerprint(deck), "mainDeck:card-9=3|mainDeck:card-10=2|sideboard:s=1");
  const Deck sameCardsOtherOrder =
      deckOf({{DeckZone::Sideboard, "s", 1}, {DeckZone::MainDeck, "card-9", 3}, {DeckZone::MainDeck, "card-10", 2}});
  EXPECT_EQ(deckFingerprint(sameCardsOtherOrder), deckFingerprint(deck));
  EXPECT_EQ(deckFingerprint(Deck{}), "");
  // The zone name is part of the fingerprint, so moving cards between zones counts as a change.
  EXPECT_NE(deckFingerprint(deckOf({{DeckZone::Sideboard, "card-9", 3}})),
            deckFingerprint(deckOf({{DeckZone::MainDeck, "card-9", 3}})));
}

// Reading is all or nothing, unlike the deck library: one quantity of 0 or 1.5 rejects the record,
// legend included, and so does a missing zone. Version 1 had a single entries object, which
// becomes the main deck.
TEST(DeckWorkingDeckTest, LoadsCurrentAndOlderRecordsAndNothingElse) {
  // The five zones other than mainDeck. The legend card in it shows whether a rejected record is
  // dropped whole or in part.
  const std::string allZones = R"("runes":{},"legend":{"hero":1},"champion":{},"battlefields":{},"sideboard":{})";
  struct Case {
    std::optional<std::string> stored;
    Deck expected;
  };
  const Case cases[] = {
      {std::nullopt, {}},
      {"not json", {}},
      {"[]", {}},
      {R"({"schemaVersion":2,"mainDeck":{"a":3},)" + allZones + "}",
       deckOf({{DeckZone::MainDeck, "a", 3}, {DeckZone::Legend, "hero", 1}})},
      {R"({"schemaVersion":2.0,"mainDeck":{"a":3.0},)" + allZones + "}",
       deckOf({{DeckZone::MainDeck, "a", 3}, {DeckZone::Legend, "hero", 1}})},
      {R"({"schemaVersion":2,"mainDeck":{"a":0},)" + allZones + "}", {}},
      {R"({"schemaVersion":2,"mainDeck":{"a":1.5},)" + allZones + "}", {}},
      {R"({"schemaVersion":2,"mainDeck":[],)" + allZones + "}", {}},
      {R"({"schemaVersion":2,"mainDeck":{"a":3}})", {}},
      {R"({"schemaVersion":1,"entries":{"a":2,"b":1}})",
       deckOf({{DeckZone::MainDeck, "a", 2}, {DeckZone::MainDeck, "b", 1}})},
      {R"({"schemaVersion":1,"entries":{"a":-2}})", {}},
      {R"({"schemaVersion":3,"mainDeck":{"a":3},)" + allZones + "}", {}},
  };
  for (const auto& c : cases) {
    platform::MemoryStorage storage;
    if (c.stored) storage.entries[std::string(kWorkingDeckKey)] = *c.stored;
    EXPECT_EQ(loadWorkingDeck(&storage), c.expected) << c.stored.value_or("(nothing)");
  }
  platform::MemoryStorage unreadable;
  unreadable.failReads = true;
  EXPECT_EQ(loadWorkingDeck(&unreadable), Deck{});
  EXPECT_EQ(loadWorkingDeck(nullptr), Deck{});
}

TEST(DeckWorkingDeckTest, SavesVersionTwoThatReadsBack) {
  platform::MemoryStorage storage;
  const Deck deck = deckOf({{DeckZone::MainDeck, "a", 3}, {DeckZone::MainDeck, "b", 0}, {DeckZone::Champion, "c", 1}});
  ASSERT_TRUE(saveWorkingDeck(&storage, deck));
  EXPECT_EQ(storage.entries.at(std::string(kWorkingDeckKey)),
            R"({"schemaVersion":2,"mainDeck":{"a":3},"runes":{},"legend":{},"champion":{"c":1},)"
            R"("battlefields":{},"sideboard":{}})");
  // The fingerprints are compared, not the decks, because "b" with quantity 0 is not written.
  // Writing it would make the loader reject the whole record.
  EXPECT_EQ(deckFingerprint(loadWorkingDeck(&storage)), deckFingerprint(deck));
  storage.failWrites = true;
  EXPECT_FALSE(saveWorkingDeck(&storage, deck));
  EXPECT_FALSE(saveWorkingDeck(nullptr, deck));
}

}  // namespace
}  // namespace lumenfall::cards
