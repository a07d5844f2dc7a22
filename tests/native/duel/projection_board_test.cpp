// Seats, board, resources, scoring and the shared id namespace of a playing match.
#include "tests/native/duel/duel_fixtures.h"

namespace lumenfall::duel::testing {
namespace {

// Equal to 2^53 - 1. Up to here each whole number has a double of its own, while 2^53 and 2^53 + 1
// already share one, so larger sums could no longer be compared exactly. The rows treat it as the
// highest sum allowed: an energy of 9007199254740990 plus one Ember reaches it and passes, whereas
// an energy of this value plus one "any" goes one beyond and fails.
const Json kSafeMax = 9007199254740991.0;

// Builds one half of a placement. A unit has to appear in the units list and also in the occupancy
// of the location it names, so a caller who appends the result must append its id there too.
// ExtraUnitNowhere leaves out the second step and is refused; ExtraUnitPlaced adds u9 to the
// second base's occupancy and passes. The id must be unused as well, because units, seats,
// battlefields and locations may not share one.
Json unitAt(const char* id, const char* controller, const std::string& location) {
  // The defaults agree with each other, so that a row fails for its placement and not for its
  // unit. Total damage 0 matches an empty list of marks, and the card trait has no name, which
  // CardTraitWithName shows to be refused. Owner and controller are the same player here for
  // simplicity, although OwnerDiffersFromController accepts a difference. Controller and location
  // still have to fit: a unit standing in the other player's base is refused.
  return {{"objectId", id},
          {"controllerPlayerId", controller},
          {"ownerPlayerId", controller},
          {"locationId", location},
          {"readied", true},
          {"trait", {{"kind", "card"}, {"cardId", "c-99"}}},
          {"totalDamage", 0},
          {"damageMarks", Json::array()}};
}

// Amounts are Json values so that one list can mix small integers with doubles near the limit. The
// marks must add up to the unit's total: 9007199254740990 and 1 give exactly kSafeMax and pass.
// The list kSafeMax, 1, kSafeMax really sums to 18014398509481983, so a stated total of kSafeMax
// must not be accepted, as it would be if adding stopped at the limit. A mark of 0 is refused in
// its own right.
Json marks(std::initializer_list<Json> amounts) {
  // Starts as an array on purpose: a default Json is null, so an empty list of amounts would
  // otherwise come back as null instead of [].
  Json out = Json::array();
  // Because the target is an array, the two name and value pairs are first combined into one
  // object and then appended as a single mark. The responsible player is fixed at p2, a seated
  // player, so the amounts are all that differs between marks; the DamageMarkByNobody row names p3
  // and is refused for it.
  for (const Json& amount : amounts) out.push_back({{"amount", amount}, {"responsiblePlayerId", "p2"}});
  // Marks keep the order of the amounts. This replaces only the list, so a caller who changes the
  // sum has to set totalDamage in the same group of edits, as both safe-maximum rows do.
  return out;
}

// The pending payment of the v1 fixture with its cost and the pay action's cost replaced.
Edit costs(Json pending, Json offered) {
  // The same cost is stored twice, once in the frame and once on the action at index 3, so both
  // are replaced together. Each caller passes equal values for the two, which keeps a verdict
  // about the cost itself and not about two copies that disagree. The index ties this helper to
  // the order of the fixture's actions: an action inserted before the pay action would send the
  // second edit to the wrong place. Energy and power share one limit, so 9007199254740990 energy
  // with 1 power passes and kSafeMax energy with 1 power does not.
  return edits({set("/match/frame/pendingPayment/resolvedCost", std::move(pending)),
                set("/actions/3/resolvedCost", std::move(offered))});
}

// Holds no state, because each row arrives through GetParam and googletest constructs a new object
// per row. The class name is what joins the test body to its table, so both macros must use the
// same one. It also has to differ from the suite name for the frame rows, as both tables are
// registered under the prefix Duel and a row is found by its full name, such as
// Duel/DuelProjectionBoardTest.JudgesTheWholeProjection/GearsInV1.
class DuelProjectionBoardTest : public ::testing::TestWithParam<ProjectionCase> {};

// A refusal does not say which rule caused it, so a row expecting false should break one rule and
// keep the rest consistent. TwoActiveShowdowns shows the method: it marks the first battlefield
// contested, names p2 as contester and only then makes its showdown active, leaving the second
// active showdown as the objection. The steps build on each other: a showdown needs a contest, a
// combat needs a showdown, and an active combat needs an active showdown, while a staged combat
// may sit inside an active one.
TEST_P(DuelProjectionBoardTest, JudgesTheWholeProjection) {
  // The verdict covers the projection as a whole, so one edit can clash with a distant section.
  // Scoring may lag behind the frame's turn but not run ahead of it: turn 0 passes and turn 4
  // fails. A null viewer changes what other sections may hold, which is why SpectatorSeesNoHand
  // also drops the hand, reduces the payment to its active flag and empties the actions.
  // SpectatorWithHand makes the same edits except for the hand, so the hand alone is refused.
  expectVerdict(GetParam());
}

// A battlefield's location id is derived from its instance id, so rows that change the instance
// rename both; BattlefieldRenamed proves that this pair of edits is acceptable by itself, and the
// collision rows then fail for the clash alone. Location ids are compared as exact text: the same
// JSON array with a space after the comma is refused. Instance, unit, hand, trash, rune, gold,
// seat and location ids share one namespace, while card ids stand outside it, so CardIdsMayRepeat
// passes. Occupancies and units must match in both directions, without repeats.
INSTANTIATE_TEST_SUITE_P(
    Duel, DuelProjectionBoardTest,
    ::testing::Values(
        // Seats.
        ProjectionCase{"ViewerWithoutHandEvenWhenEmpty", kV1,
                       edits({erase("/match/players/0/hand"), set("/match/players/0/handCount", 0)}), false},
        ProjectionCase{"ViewerWithEmptyHand", kV1,
                       edits({set("/match/players/0/hand", Json::array()), set("/match/players/0/handCount", 0)}),
                       true},
        ProjectionCase{"OpponentWithHand", kV1, set("/match/players/1/hand", Json::array()), false},
        ProjectionCase{"HandLongerThanCount", kV1, set("/match/players/0/handCount", 1), false},
        ProjectionCase{"SeatsSwapped", kV1, set("/match/players/0/playerId", "p2"), false},
        ProjectionCase{"EmptyChampionRecord", kV1, set("/match/players/1/champion", Json::object()), false},
        ProjectionCase{
            "V3LegendInV1", kV1,
            set("/match/players/0/legend", {{"cardId", "c"}, {"controllerPlayerId", "p1"}, {"readiness", "ready"}}),
            false},
        ProjectionCase{"TrashRepeatsUid", kV1, append("/match/players/0/trash", {{"uid", "t1"}, {"cardId", "c"}}),
                       false},
        ProjectionCase{"TrashEntryExtraKey", kV1, set("/match/players/0/trash/0/face", "up"), false},
        ProjectionCase{"NegativeMainDeck", kV1, set("/match/players/1/mainDeckCount", -1), false},
        ProjectionCase{"SpectatorSeesNoHand", kV1,
                       edits({set("/viewerPlayerId", nullptr), erase("/match/players/0/hand"),
                              set("/match/frame/pendingPayment", {{"active", true}}), set("/actions", Json::array())}),
                       true},
        ProjectionCase{"SpectatorWithHand", kV1,
                       edits({set("/viewerPlayerId", nullptr), set("/match/frame/pendingPayment", {{"active", true}}),
                              set("/actions", Json::array())}),
                       false},
        // Board shape.
        ProjectionCase{"GearsInV1", kV1, set("/match/board/gears", Json::array()), false},
        ProjectionCase{"BoardWithoutUnits", kV1, erase("/match/board/units"), false},
        ProjectionCase{"BaseLocationWithSpace", kV1, set("/match/board/bases/0/locationId", R"(["duel-base", "p1"])"),
                       false},
        ProjectionCase{"BasesSwapped", kV1, set("/match/board/bases/1/ownerPlayerId", "p1"), false},
        ProjectionCase{"BaseOccupancyRepeats", kV1, set("/match/board/bases/0/occupancy", {"u1", "u1"}), false},
        ProjectionCase{"BattlefieldLocationNotDerived", kV1,
                       set("/match/board/battlefields/0/locationId", field("bf-9")), false},
        ProjectionCase{"BattlefieldOfOtherSeat", kV1, set("/match/board/battlefields/0/ownerPlayerId", "p2"), false},
        ProjectionCase{"BattlefieldCardIdIsLocation", kV1, set("/match/board/battlefields/0/cardId", base("p2")),
                       false},
        ProjectionCase{"BattlefieldCardIdIsInstance", kV1, set("/match/board/battlefields/0/cardId", "bf-2"), true},
        ProjectionCase{"BattlefieldRenamed", kV1,
                       edits({rename("bf-2", "zone-9"), rename(field("bf-2"), field("zone-9"))}), true},
        ProjectionCase{"BattlefieldsShareInstance", kV1,
                       edits({rename("bf-2", "bf-1"), rename(field("bf-2"), field("bf-1"))}), false},
        ProjectionCase{"InstanceIdIsRosterId", kV1, edits({rename("bf-2", "p1"), rename(field("bf-2"), field("p1"))}),
                       false},
        ProjectionCase{"InstanceIdIsUnitId", kV1, edits({rename("bf-2", "u1"), rename(field("bf-2"), field("u1"))}),
                       false},
        ProjectionCase{"InstanceIdIsBaseLocation", kV1,
                       edits({rename("bf-2", base("p1")),
                              rename(field("bf-2"), R"(["duel-battlefield","[\"duel-base\",\"p1\"]"])")}),
                       false},
        ProjectionCase{"UnknownShowdown", kV1, set("/match/board/battlefields/0/showdown", "open"), false},
        // The contest ladder.
        ProjectionCase{"StagedShowdownUncontested", kV1, set("/match/board/battlefields/0/showdown", "staged"), false},
        ProjectionCase{"ActiveCombatInStagedShowdown", kV1, set("/match/board/battlefields/1/showdown", "staged"),
                       false},
        ProjectionCase{"StagedCombatInActiveShowdown", kV1, set("/match/board/battlefields/1/combat", "staged"), true},
        ProjectionCase{"CombatWithoutShowdown", kV1,
                       edits({set("/match/board/battlefields/1/showdown", "none"),
                              set("/match/board/battlefields/1/combat", "staged")}),
                       false},
        ProjectionCase{"TwoActiveShowdowns", kV1,
                       edits({set("/match/board/battlefields/0/contested", true),
                              set("/match/board/battlefields/0/contestingPlayerId", "p2"),
                              set("/match/board/battlefields/0/showdown", "active")}),
                       false},
        ProjectionCase{"ContestedWithoutContester", kV1, set("/match/board/battlefields/1/contestingPlayerId", nullptr),
                       false},
        ProjectionCase{"ContesterWithoutContest", kV1, set("/match/board/battlefields/0/contestingPlayerId", "p2"),
                       false},
        ProjectionCase{"ControllerContestsItself", kV1, set("/match/board/battlefields/1/contestingPlayerId", "p2"),
                       false},
        ProjectionCase{"ContestedUncontrolled", kV1, set("/match/board/battlefields/1/controllerPlayerId", nullptr),
                       true},
        // Units and where they stand.
        ProjectionCase{"UnitInTwoOccupancies", kV1, append("/match/board/bases/1/occupancy", "u2"), false},
        ProjectionCase{"UnitMissingFromOccupancy", kV1, set("/match/board/battlefields/0/occupancy", Json::array()),
                       false},
        ProjectionCase{"OccupantThatIsNoUnit", kV1, append("/match/board/bases/1/occupancy", "u9"), false},
        ProjectionCase{"UnitListedAtOtherLocation", kV1,
                       edits({set("/match/board/bases/0/occupancy", Json::array()),
                              set("/match/board/bases/1/occupancy", {"u1"})}),
                       false},
        ProjectionCase{"UnitAtUnknownLocation", kV1, set("/match/board/units/0/locationId", base("p3")), false},
        ProjectionCase{
            "UnitAtOpponentBase", kV1,
            edits({set("/match/board/bases/0/occupancy", Json::array()), set("/match/board/bases/1/occupancy", {"u1"}),
                   set("/match/board/units/0/locationId", base("p2"))}),
            false},
        ProjectionCase{"OpponentUnitAtUncontestedField", kV1, set("/match/board/units/1/controllerPlayerId", "p2"),
                       false},
        ProjectionCase{"UnitAtUncontrolledField", kV1, set("/match/board/battlefields/0/controllerPlayerId", nullptr),
                       false},
        ProjectionCase{"OwnerDiffersFromController", kV1, set("/match/board/units/0/ownerPlayerId", "p2"), true},
        ProjectionCase{
            "UnitsShareObjectId", kV1,
            edits({set("/match/board/units/3/objectId", "u3"), set("/match/board/battlefields/1/occupancy", {"u3"})}),
            false},
        ProjectionCase{
            "UnitIdIsRosterId", kV1,
            edits({set("/match/board/units/0/objectId", "p2"), set("/match/board/bases/0/occupancy", {"p2"})}), false},
        ProjectionCase{
            "UnitIdIsInstanceId", kV1,
            edits({set("/match/board/units/0/objectId", "bf-2"), set("/match/board/bases/0/occupancy", {"bf-2"})}),
            false},
        ProjectionCase{"UnitIdIsLocationId", kV1,
                       edits({set("/match/board/units/0/objectId", base("p1")),
                              set("/match/board/bases/0/occupancy", {base("p1")})}),
                       false},
        ProjectionCase{"ExtraUnitNowhere", kV1, append("/match/board/units", unitAt("u9", "p1", base("p1"))), false},
        ProjectionCase{"ExtraUnitPlaced", kV1,
                       edits({append("/match/board/units", unitAt("u9", "p2", base("p2"))),
                              append("/match/board/bases/1/occupancy", "u9")}),
                       true},
        ProjectionCase{"TokenNegativeMight", kV1, set("/match/board/units/1/trait/baseMight", -1), false},
        ProjectionCase{"TokenRepeatedTags", kV1, set("/match/board/units/1/trait/tags", {"a", "a"}), false},
        ProjectionCase{"TokenBlankName", kV1, set("/match/board/units/1/trait/name", ""), false},
        ProjectionCase{"CardTraitWithName", kV1, set("/match/board/units/0/trait/name", "x"), false},
        ProjectionCase{"UnknownTraitKind", kV1, set("/match/board/units/0/trait/kind", "spell"), false},
        ProjectionCase{"ReadiedAsNumber", kV1, set("/match/board/units/0/readied", 1), false},
        // Damage sums.
        ProjectionCase{"DamageTotalShort", kV1, set("/match/board/units/1/totalDamage", 4), false},
        ProjectionCase{"DamageMarkOfZero", kV1, edits({set("/match/board/units/1/damageMarks", marks({0, 5}))}), false},
        ProjectionCase{"DamageMarkByNobody", kV1, set("/match/board/units/1/damageMarks/0/responsiblePlayerId", "p3"),
                       false},
        ProjectionCase{"DamageAtSafeMax", kV1,
                       edits({set("/match/board/units/1/damageMarks", marks({9007199254740990.0, 1})),
                              set("/match/board/units/1/totalDamage", kSafeMax)}),
                       true},
        ProjectionCase{"DamageBeyondSafeMax", kV1,
                       edits({set("/match/board/units/1/damageMarks", marks({kSafeMax, 1, kSafeMax})),
                              set("/match/board/units/1/totalDamage", kSafeMax)}),
                       false},
        // Resources.
        ProjectionCase{"RunePoolWithoutAny", kV1, erase("/match/resources/players/0/runePool/power/any"), false},
        ProjectionCase{"RunePoolExtraDomain", kV1, set("/match/resources/players/0/runePool/power/Void", 0), false},
        ProjectionCase{"RunePoolAtSafeMax", kV1,
                       edits({set("/match/resources/players/0/runePool/energy", 9007199254740990.0),
                              set("/match/resources/players/0/runePool/power/Ember", 1)}),
                       true},
        ProjectionCase{"RunePoolBeyondSafeMax", kV1,
                       edits({set("/match/resources/players/0/runePool/energy", kSafeMax),
                              set("/match/resources/players/0/runePool/power/any", 1)}),
                       false},
        ProjectionCase{"ResourcePlayersSwapped", kV1, set("/match/resources/players/0/playerId", "p2"), false},
        ProjectionCase{"ResourceBaseWrongLocation", kV1, set("/match/resources/bases/1/locationId", base("p1")), false},
        ProjectionCase{"RuneUnknownDomain", kV1, set("/match/resources/bases/0/baseRunes/0/domain", "Void"), false},
        ProjectionCase{"RuneOwnedByOpponent", kV1, set("/match/resources/bases/0/baseRunes/0/ownerPlayerId", "p2"),
                       false},
        ProjectionCase{"RuneAtOpponentBase", kV1, set("/match/resources/bases/0/baseRunes/0/locationId", base("p2")),
                       false},
        ProjectionCase{"RuneUidsRepeatAcrossSeats", kV1, set("/match/resources/bases/1/baseRunes/0/uid", "r1"), false},
        ProjectionCase{"GoldTokenBlankUid", kV1, set("/match/resources/bases/0/goldTokens/0/uid", " "), false},
        ProjectionCase{"GoldTokenWithCardId", kV1, set("/match/resources/bases/0/goldTokens/0/cardId", "c"), false},
        ProjectionCase{"GoldTokenUidIsRuneUid", kV1, set("/match/resources/bases/0/goldTokens/0/uid", "r2"), false},
        // Scoring.
        ProjectionCase{"ScoringIdsSwapped", kV1, set("/match/scoring/playerIds", {"p2", "p1"}), false},
        ProjectionCase{"ScoringFieldsSwapped", kV1,
                       set("/match/scoring/battlefieldLocationIds", {field("bf-2"), field("bf-1")}), false},
        ProjectionCase{"VictoryScoreZero", kV1, set("/match/scoring/victoryScore", 0), false},
        ProjectionCase{"ScoringTurnAhead", kV1, set("/match/scoring/turnNumber", 4), false},
        ProjectionCase{"ScoringTurnBehind", kV1, set("/match/scoring/turnNumber", 0), true},
        ProjectionCase{"ScoredBaseLocation", kV1,
                       set("/match/scoring/players/1/scoredBattlefieldLocationIds", {base("p2")}), false},
        ProjectionCase{"ScoredTwice", kV1,
                       set("/match/scoring/players/0/scoredBattlefieldLocationIds", {field("bf-1"), field("bf-1")}),
                       false},
        ProjectionCase{"ScoringPlayersSwapped", kV1, set("/match/scoring/players/0/playerId", "p2"), false},
        // One id namespace.
        ProjectionCase{"HandUidIsTrashUid", kV1, set("/match/players/0/hand/0/uid", "t1"), false},
        ProjectionCase{"TrashUidIsRuneUid", kV1, set("/match/players/0/trash/0/uid", "r3"), false},
        ProjectionCase{"TrashUidIsUnitId", kV1, set("/match/players/0/trash/0/uid", "u4"), false},
        ProjectionCase{"HandUidIsInstanceId", kV1, set("/match/players/0/hand/1/uid", "bf-1"), false},
        ProjectionCase{"GoldUidIsRosterId", kV1, set("/match/resources/bases/0/goldTokens/1/uid", "p1"), false},
        ProjectionCase{"TrashUidIsLocationId", kV1, set("/match/players/0/trash/0/uid", field("bf-2")), false},
        ProjectionCase{"CardIdsMayRepeat", kV1, set("/match/players/0/hand/0/cardId", "c-bf-1"), true},
        // Costs of the pending payment.
        ProjectionCase{"CostWithoutDomains", kV1,
                       costs({{"energy", 1}, {"power", {{{"allowedDomains", Json::array()}, {"amount", 1}}}}},
                             {{"energy", 1}, {"power", {{{"allowedDomains", Json::array()}, {"amount", 1}}}}}),
                       false},
        ProjectionCase{"CostRepeatsDomain", kV1,
                       costs({{"energy", 1}, {"power", {{{"allowedDomains", {"Ember", "Ember"}}, {"amount", 1}}}}},
                             {{"energy", 1}, {"power", {{{"allowedDomains", {"Ember", "Ember"}}, {"amount", 1}}}}}),
                       false},
        ProjectionCase{
            "CostOfAllSixDomains", kV1,
            costs({{"energy", 0},
                   {"power",
                    {{{"allowedDomains", {"Ember", "Tide", "Spark", "Stone", "Storm", "Crown"}}, {"amount", 2}}}}},
                  {{"energy", 0},
                   {"power",
                    {{{"allowedDomains", {"Ember", "Tide", "Spark", "Stone", "Storm", "Crown"}}, {"amount", 2}}}}}),
            true},
        ProjectionCase{"CostAnyIsNoDomain", kV1,
                       costs({{"energy", 0}, {"power", {{{"allowedDomains", {"any"}}, {"amount", 1}}}}},
                             {{"energy", 0}, {"power", {{{"allowedDomains", {"any"}}, {"amount", 1}}}}}),
                       false},
        ProjectionCase{"CostAmountZero", kV1,
                       costs({{"energy", 0}, {"power", {{{"allowedDomains", {"Tide"}}, {"amount", 0}}}}},
                             {{"energy", 0}, {"power", {{{"allowedDomains", {"Tide"}}, {"amount", 0}}}}}),
                       false},
        ProjectionCase{
            "CostAtSafeMax", kV1,
            costs({{"energy", 9007199254740990.0}, {"power", {{{"allowedDomains", {"Tide"}}, {"amount", 1}}}}},
                  {{"energy", 9007199254740990.0}, {"power", {{{"allowedDomains", {"Tide"}}, {"amount", 1}}}}}),
            true},
        ProjectionCase{"CostBeyondSafeMax", kV1,
                       costs({{"energy", kSafeMax}, {"power", {{{"allowedDomains", {"Tide"}}, {"amount", 1}}}}},
                             {{"energy", kSafeMax}, {"power", {{{"allowedDomains", {"Tide"}}, {"amount", 1}}}}}),
                       false}),
    caseName);

}  // namespace
}  // namespace lumenfall::duel::testing
