/*
 * Checks which JSON documents count as an owner deck confirmation, mostly by altering one valid
 * document and comparing the outcome with a table. Each row pairs an edit with a verdict, and the
 * parameterised test applies that edit to its own copy before asking both the predicate and the
 * reader, which have to agree. Two plain tests follow: one looks at the contents the reader
 * returns, the other feeds the predicate values that lack the message shape altogether. The shared
 * document is const, so no row can disturb the next.
 */
#include "client/duel/owner_deck_confirmation.h"

#include <gtest/gtest.h>

#include "tests/native/duel/duel_fixtures.h"

namespace lumenfall::duel::testing {
namespace {

// Rows address this document by JSON pointer, so positions matter: CardRepeatedInZone renames
// mainDeck entry 1 to c-1 and collides with entry 0 just because c-1 comes first.
const Json kConfirmation = Json::parse(R"({
  "type": "owner-deck-confirmation",
  "schema": "owner-deck-confirmation-v1",
  "roomId": "room-1",
  "playerId": "p1",
  "rulesetId": "lumenfall-duel",
  "roomVersion": 3,
  "roomEventSeq": 0,
  "catalog": {"dataVersion": "2024.2", "digest": "digest-2"},
  "deck": {
    "legend": [{"cardId": "c-legend-1", "quantity": 1}],
    "mainDeck": [{"cardId": "c-1", "quantity": 3}, {"cardId": "c-2", "quantity": 2}],
    "runes": [{"cardId": "c-rune-ember", "quantity": 12}]
  }
})");

struct ConfirmationCase {
  // Becomes the last part of the test name, so it must be unique in the table and hold nothing but
  // letters, digits and underscores.
  const char* name;
  Edit edit;
  bool accepted;
};

std::string text(std::size_t length) {
  return std::string(length, 'a');
}

class DuelOwnerDeckConfirmationTest : public ::testing::TestWithParam<ConfirmationCase> {};

TEST_P(DuelOwnerDeckConfirmationTest, JudgesTheWholeMessage) {
  Json value = kConfirmation;
  // The Valid row has a null edit, which must be skipped rather than called; the document is then
  // judged unchanged.
  if (GetParam().edit) GetParam().edit(value);
  EXPECT_EQ(isOwnerDeckConfirmation(value), GetParam().accepted);
  // Asking the reader too keeps the pair in step: a document the predicate accepts must also yield
  // a value, and a refused one must yield none.
  EXPECT_EQ(readOwnerDeckConfirmation(value).has_value(), GetParam().accepted);
}

// Limits are tested from both sides: quantities 9007199254740990 and 1 in two zones add up to the
// highest allowed total, and one more is refused. Padding counts towards length, so a space, 63
// letters and a space make 65 and exceed the room id's 64. A number's value decides, not its JSON
// form: 3.0 passes, 1.5 does not.
INSTANTIATE_TEST_SUITE_P(
    Duel, DuelOwnerDeckConfirmationTest,
    ::testing::Values(
        ConfirmationCase{"Valid", nullptr, true}, ConfirmationCase{"NoDeckHeld", set("/deck", nullptr), true},
        ConfirmationCase{"DeckWithoutZones", set("/deck", Json::object()), false},
        ConfirmationCase{"DeckOfEmptyZones", set("/deck", {{"mainDeck", Json::array()}}), false},
        ConfirmationCase{"UnknownZone", set("/deck/extraDeck", Json::array()), false},
        ConfirmationCase{"DeckAsList", set("/deck", Json::array()), false},
        ConfirmationCase{"QuantityZero", set("/deck/mainDeck/0/quantity", 0), false},
        ConfirmationCase{"QuantityFractional", set("/deck/mainDeck/0/quantity", 1.5), false},
        ConfirmationCase{"QuantityAsFloat", set("/deck/mainDeck/0/quantity", 3.0), true},
        ConfirmationCase{"QuantityAsText", set("/deck/mainDeck/0/quantity", "3"), false},
        ConfirmationCase{"CardRepeatedInZone", set("/deck/mainDeck/1/cardId", "c-1"), false},
        ConfirmationCase{"CardInTwoZones", append("/deck/sideboard", {{"cardId", "c-1"}, {"quantity", 1}}), true},
        ConfirmationCase{"EntryExtraKey", set("/deck/mainDeck/0/foil", true), false},
        ConfirmationCase{"ZoneNotList", set("/deck/runes", Json::object()), false},
        ConfirmationCase{"CardIdOf256", set("/deck/mainDeck/0/cardId", text(256)), true},
        ConfirmationCase{"CardIdOf257", set("/deck/mainDeck/0/cardId", text(257)), false},
        ConfirmationCase{"TotalAtSafeMax",
                         set("/deck", {{"mainDeck", {{{"cardId", "a"}, {"quantity", 9007199254740990.0}}}},
                                       {"sideboard", {{{"cardId", "b"}, {"quantity", 1}}}}}),
                         true},
        ConfirmationCase{"TotalBeyondSafeMax",
                         set("/deck", {{"mainDeck", {{{"cardId", "a"}, {"quantity", 9007199254740991.0}}}},
                                       {"sideboard", {{{"cardId", "b"}, {"quantity", 1}}}}}),
                         false},
        ConfirmationCase{"WrongType", set("/type", "owner-deck"), false},
        ConfirmationCase{"WrongSchema", set("/schema", "owner-deck-confirmation-v2"), false},
        ConfirmationCase{"MissingDeck", erase("/deck"), false},
        ConfirmationCase{"ExtraKey", set("/deckId", "d"), false},
        ConfirmationCase{"RoomIdOf64", set("/roomId", text(64)), true},
        ConfirmationCase{"RoomIdOf65", set("/roomId", text(65)), false},
        ConfirmationCase{"RoomIdPaddedIsCounted", set("/roomId", " " + text(63) + " "), false},
        ConfirmationCase{"BlankRoomId", set("/roomId", "   "), false},
        ConfirmationCase{"PlayerIdOf128", set("/playerId", text(128)), true},
        ConfirmationCase{"PlayerIdOf129", set("/playerId", text(129)), false},
        ConfirmationCase{"FoundationRuleset", set("/rulesetId", "lumenfall-foundation"), true},
        ConfirmationCase{"OtherRuleset", set("/rulesetId", "synthetic-demo"), false},
        ConfirmationCase{"RoomVersionZero", set("/roomVersion", 0), false},
        ConfirmationCase{"NegativeEventSeq", set("/roomEventSeq", -1), false},
        ConfirmationCase{"CatalogExtraKey", set("/catalog/region", "cn"), false},
        ConfirmationCase{"DigestOf257", set("/catalog/digest", text(257)), false},
        ConfirmationCase{"DataVersionBlank", set("/catalog/dataVersion", " "), false}),
    [](const ::testing::TestParamInfo<ConfirmationCase>& info) { return std::string(info.param.name); });

// The document writes legend first, yet the reader returns main deck, runes, legend, so the result
// follows the zones' own order and not the message's.
TEST(DuelOwnerDeckConfirmationReadTest, KeepsZonesInZoneOrder) {
  const std::optional<OwnerDeckConfirmation> read = readOwnerDeckConfirmation(kConfirmation);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->roomVersion, 3);
  EXPECT_EQ(read->catalogDigest, "digest-2");
  ASSERT_TRUE(read->deck.has_value());
  // Asserting the size stops the test before the indexed reads below could run past the end.
  ASSERT_EQ(read->deck->size(), 3u);
  EXPECT_EQ(read->deck->at(0).zone, DeckZone::MainDeck);
  EXPECT_EQ(read->deck->at(0).entries[1].cardId, "c-2");
  EXPECT_EQ(read->deck->at(1).zone, DeckZone::Runes);
  EXPECT_EQ(read->deck->at(2).zone, DeckZone::Legend);

  // A null deck is still a complete message, as the NoDeckHeld row shows; it reads as a
  // confirmation whose deck is empty, unlike a missing key, which is refused.
  Json withoutDeck = kConfirmation;
  withoutDeck["deck"] = nullptr;
  EXPECT_FALSE(readOwnerDeckConfirmation(withoutDeck)->deck.has_value());
}

TEST(DuelOwnerDeckConfirmationReadTest, AnythingElseIsANo) {
  // The array wraps a perfectly valid message, so it is refused for its outer shape alone.
  for (const Json& value : {Json(), Json(true), Json::array({kConfirmation}), Json::object()}) {
    EXPECT_FALSE(isOwnerDeckConfirmation(value));
  }
}

}  // namespace
}  // namespace lumenfall::duel::testing
