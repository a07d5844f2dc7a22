// Projection header, players, zones and objects: one broken rule per row, and what each viewer may see.
#include <gtest/gtest.h>

#include "client/v2/projection_checks.h"
#include "tests/native/v2/v2_fixtures.h"

namespace lumenfall::v2::testing {
namespace {

class V2ProjectionBoardTest : public ::testing::TestWithParam<Case> {};

// Each row edits its own fresh baseline, so rows can't affect one another. The unedited Valid row
// anchors the suite: if the baseline itself were refused, every row expecting a refusal would pass
// for the wrong reason.
TEST_P(V2ProjectionBoardTest, JudgesTheWholeProjection) {
  Json projection = baseProjection();
  // The Valid row carries a null edit, which must not be called.
  if (GetParam().edit) GetParam().edit(projection);
  EXPECT_EQ(isV2Projection(projection), GetParam().accepted);
}

// These two sit on either side of the match id limit: 512 characters are accepted and 513 are
// refused.
const std::string k512(512, 'a');
const std::string k513(513, 'a');

// Contract, protocol and ruleset strings must match exactly, and padding is refused, not trimmed.
// Whole numbers are judged by value, so 7.0 passes as a state version and 7.5 does not.
// SeatPictureForSpectator drops the viewer and the first zone but keeps p1's choice and owner-only
// event, and these still refuse it for a spectator.
INSTANTIATE_TEST_SUITE_P(
    Header, V2ProjectionBoardTest,
    ::testing::Values(Case{"Valid", nullptr, true},
                      Case{"WithoutOptionalRecords", both(erase("/combat"), erase("/actionOptions")), true},
                      Case{"WithoutBattlefields", erase("/battlefields"), true},
                      Case{"ExtraKey", set("/debug", true), false}, Case{"MissingEvents", erase("/events"), false},
                      Case{"OtherContract", set("/projectionContract", "lumenfall.protocol.v1.projection"), false},
                      Case{"OtherProtocol", set("/protocolVersion", "2.0.1"), false},
                      Case{"OtherRuleset", set("/rulesetVersion", "core-1.6"), false},
                      Case{"RulesetPadded", set("/rulesetVersion", "core-1.5 "), false},
                      Case{"MatchIdOf512", set("/matchId", k512), true},
                      Case{"MatchIdOf513", set("/matchId", k513), false},
                      Case{"MatchIdPadded", set("/matchId", " match-1"), false},
                      Case{"SeatPictureForSpectator", both(set("/viewerPlayerId", nullptr), erase("/zones/0")), false},
                      Case{"ViewerAsNumber", set("/viewerPlayerId", 1), false},
                      Case{"StateVersionAsFloat", set("/stateVersion", 7.0), true},
                      Case{"StateVersionFractional", set("/stateVersion", 7.5), false},
                      Case{"EventSeqNegative", set("/eventSeq", -1), false},
                      Case{"UnknownPhase", set("/phase", "upkeep"), false},
                      Case{"TurnZero", set("/turnNumber", 0), false},
                      Case{"ActivePlayerNotSeated", set("/activePlayerId", "p3"), false},
                      Case{"NoPlayers", both(set("/players", Json::array()), set("/activePlayerId", "p1")), false},
                      Case{"PlayersRepeated", set("/players/1/playerId", "p1"), false},
                      Case{"WinnerNamed", set("/winnerPlayerId", "p2"), true},
                      Case{"WinnerBlank", set("/winnerPlayerId", ""), false}),
    caseName);

// The player record is closed to unknown keys, but its power map is open: a new key is accepted up
// to 64 characters and refused at 65 or with a leading space. The zoneCounts map takes only known
// zone names. The long keys are made by extending the edit path, so each adds one entry and leaves
// the others alone.
INSTANTIATE_TEST_SUITE_P(
    Players, V2ProjectionBoardTest,
    ::testing::Values(Case{"ExtraKey", set("/players/0/mana", 1), false},
                      Case{"MissingXp", erase("/players/0/xp"), false},
                      Case{"NegativeScore", set("/players/0/score", -1), false},
                      Case{"NameBlank", set("/players/0/name", " "), false},
                      Case{"PowerNegative", set("/players/0/power/Ember", -1), false},
                      Case{"PowerKeyOf64", set("/players/0/power/" + std::string(64, 'k'), 1), true},
                      Case{"PowerKeyOf65", set("/players/0/power/" + std::string(65, 'k'), 1), false},
                      Case{"PowerKeyPadded", set("/players/0/power/ any", 1), false},
                      Case{"ZoneCountOfUnknownZone", set("/players/0/zoneCounts/graveyard", 1), false},
                      Case{"ZoneCountsAsList", set("/players/0/zoneCounts", Json::array()), false}),
    caseName);

// For decks, rune decks and the opponent's hand the mere presence of an object list is refused,
// even an empty one. A count must agree with the objects listed beside it, which is why lowering
// the first zone's count to 2 fails. The opponent's hand has no such list, so its count can become
// 5 without contradicting anything.
INSTANTIATE_TEST_SUITE_P(
    Zones, V2ProjectionBoardTest,
    ::testing::Values(
        Case{"UnknownZone", set("/zones/2/zone", "library"), false},
        Case{"CountShort", set("/zones/0/count", 2), false},
        Case{"DeckWithObjects", set("/zones/2/objects", Json::array()), false},
        Case{"DeckWithOrder", set("/zones/2/order", Json::array()), false},
        Case{"FacedownWithOrder",
             set("/zones/2", {{"zone", "facedown"}, {"ownerPlayerId", "p2"}, {"count", 1}, {"order", {"x"}}}), false},
        Case{
            "RuneDeckWithObjects",
            set("/zones/2", {{"zone", "rune-deck"}, {"ownerPlayerId", "p1"}, {"count", 0}, {"objects", Json::array()}}),
            false},
        Case{"OrderRepeated", set("/zones/3/order", {"a", "a"}), false},
        Case{"OpponentHandOpened", set("/zones/1/objects", Json::array()), false},
        Case{"OpponentHandCounted", set("/zones/1/count", 5), true},
        Case{"ExtraKey", set("/zones/3/visible", true), false},
        Case{"ZoneObjectBroken", set("/zones/0/objects/0/faceDown", "no"), false}),
    caseName);

// Several rows come in pairs that differ only in whose object is edited: object 1 belongs to the
// viewer and may be owner-only or in hand, while object 0 belongs to p2 and may be neither. A
// face-down object may keep a name but no card id, yet inside the facedown zone even the name is
// refused. A location takes only the key of its own kind, so a battlefield with a playerId fails,
// and so does a base with a battlefieldId.
INSTANTIATE_TEST_SUITE_P(
    Objects, V2ProjectionBoardTest,
    ::testing::Values(
        Case{"HiddenObject", set("/objects/0/visibility", "hidden"), false},
        Case{"ExtraKey", set("/objects/0/power", 1), false},
        Case{"MissingFaceDown", erase("/objects/0/faceDown"), false},
        Case{"FaceDownWithCard", set("/objects/2/cardId", "c-tide-3"), false},
        Case{"FaceDownWithName", set("/objects/2/name", "潮汐卫士"), true},
        Case{"DeckObjectWithCard", set("/objects/1/zone", "deck"), false},
        Case{"DeckObjectUnnamed", set("/objects/2/zone", "deck"), true},
        Case{"FacedownZoneObjectNamed", both(set("/objects/2/zone", "facedown"), set("/objects/2/name", "x")), false},
        Case{"OwnerOnlyOfViewer", set("/objects/1/visibility", "owner-only"), true},
        Case{"OwnerOnlyOfOpponent", set("/objects/0/visibility", "owner-only"), false},
        Case{"OpponentHandObject", set("/objects/0/zone", "hand"), false},
        Case{"ViewerHandObject", set("/objects/1/zone", "hand"), true},
        Case{"ZoneEntryFractional", set("/objects/0/zoneEntryId", 1.5), false},
        Case{"ControllerBlank", set("/objects/0/controllerPlayerId", ""), false},
        Case{"LocationUnknownKind", set("/objects/0/location", {{"kind", "hand"}, {"playerId", "p2"}}), false},
        Case{"LocationExtraKey", set("/objects/0/location/playerId", "p2"), false},
        Case{"BaseLocationWithBattlefield", set("/objects/1/location", {{"kind", "base"}, {"battlefieldId", "bf-1"}}),
             false},
        Case{"ExhaustedAsNumber", set("/objects/0/exhausted", 0), false},
        Case{"NegativeMight", set("/objects/0/might", -2), false},
        Case{"CounterNegative", set("/objects/0/counters/buff", -1), false},
        Case{"ObjectsNotList", set("/objects", Json::object()), false}),
    caseName);

// Whatever the server meant, a projection that shows its viewer something hidden is refused whole.
TEST(V2ProjectionLeakTest, SpectatorSeesNoHandAndNothingOwnerOnly) {
  // Turns p1's picture into one a spectator may hold by removing the viewer, the first zone, the
  // choice and the events. It has to be accepted before the variants below mean anything, because
  // each of them puts back a single secret and must fail for that alone.
  Json spectator = baseProjection();
  spectator["viewerPlayerId"] = nullptr;
  spectator["zones"].erase(0);
  spectator["pendingChoice"] = {{"status", "none"}};
  spectator["events"] = Json::array();
  EXPECT_TRUE(isV2Projection(spectator));

  Json handCard = spectator;
  // Moving the object to a hand is enough; its visibility is left as it was.
  handCard["objects"][1]["zone"] = "hand";
  EXPECT_FALSE(isV2Projection(handCard));

  Json ownerOnly = spectator;
  ownerOnly["objects"][1]["visibility"] = "owner-only";
  EXPECT_FALSE(isV2Projection(ownerOnly));

  Json ownerOnlyEvent = spectator;
  // The baseline's event is owner-only for p1, and a spectator owns nothing.
  ownerOnlyEvent["events"] = baseProjection()["events"];
  EXPECT_FALSE(isV2Projection(ownerOnlyEvent));

  Json choiceOptions = spectator;
  // Restores p1's choice with its options, prompt and source, which only the owner of the choice
  // may see.
  choiceOptions["pendingChoice"] = baseProjection()["pendingChoice"];
  EXPECT_FALSE(isV2Projection(choiceOptions));
}

// Removes p1's secrets one at a time and checks after each step. Every refusal on the way shows
// that what remains is enough to refuse the picture, so the order of the steps decides what each
// check proves.
TEST(V2ProjectionLeakTest, TheSamePictureIsRefusedForTheOtherSeat) {
  // Everything owner-only in the baseline belongs to p1; shown to p2 it must be refused.
  Json forOpponent = baseProjection();
  forOpponent["viewerPlayerId"] = "p2";
  EXPECT_FALSE(isV2Projection(forOpponent));
  forOpponent["zones"].erase(0);
  EXPECT_FALSE(isV2Projection(forOpponent));  // the choice's options, prompt and source
  // What is left is what an opponent may know of a pending choice: that it exists, who owns it,
  // its version and its kind.
  forOpponent["pendingChoice"] = {
      {"status", "pending"}, {"choiceId", "ch-1"}, {"ownerPlayerId", "p1"}, {"stateVersion", 7}, {"kind", "mode"}};
  EXPECT_FALSE(isV2Projection(forOpponent));  // the embedded owner-only event
  forOpponent["events"] = Json::array();
  EXPECT_TRUE(isV2Projection(forOpponent));
}

TEST(V2ProjectionLeakTest, AnythingButARecordIsANo) {
  // The last value is a valid projection wrapped in a list, which is refused and not unwrapped.
  // Json::array is spelled out because braces around a single Json value can be taken as a copy of
  // it. The check must answer false for all of these without throwing.
  for (const Json& value : {Json(), Json(true), Json("projection"), Json::array({baseProjection()})}) {
    EXPECT_FALSE(isV2Projection(value));
  }
}

}  // namespace
}  // namespace lumenfall::v2::testing
