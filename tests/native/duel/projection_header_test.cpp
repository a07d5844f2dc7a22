// The projection envelope, the match header and the setup stage.
#include "tests/native/duel/duel_fixtures.h"

namespace lumenfall::duel::testing {
namespace {

// Two to the 53rd minus one, the largest integer a double can hold with both neighbours still
// exact. It is written as a floating literal on purpose: StateVersionAtSafeMax expects a whole
// number to count as an integer even when the JSON value is a float, just as SchemaVersionAsFloat
// does with 1.0.
const Json kSafeMax = 9007199254740991.0;
// One above the limit. From here on distinct integers collapse, since 9007199254740993 rounds to
// this same double, so a version counter this large must be refused even though the value itself
// is whole.
const Json kBeyondSafe = 9007199254740992.0;

// Setup edits that leave the viewer p1 without a mulligan decision to make.
Edit noActions() {
  // The key is kept and its array emptied, because a projection without an actions key is rejected
  // outright (MissingActions). Edits that take the decision away from p1 need this as well, or the
  // fixture's own mulligan action would be left over and cause the rejection by itself.
  return set("/actions", Json::array());
}

// The body is empty because a case carries all it needs: a name, a fixture, an optional edit and
// the expected verdict. Nothing is shared between cases, so they can run in any order or alone.
class DuelProjectionHeaderTest : public ::testing::TestWithParam<ProjectionCase> {};

// One body serves the whole table below, so a new rule is covered by adding a row. Each row runs
// as a separate test, and a failure in one does not stop the others.
TEST_P(DuelProjectionHeaderTest, JudgesTheWholeProjection) {
  expectVerdict(GetParam());
}

// The four unedited fixtures come first: they must be accepted, or a rejection further down would
// say nothing about its edit. The null edit means the fixture is used as it is. Most rejected rows
// break a single rule. Where several fields depend on each other, edits() changes them together,
// and a near twin shows which one matters: MulliganSecondDeciding passes with empty actions, while
// the same edits with the viewer's action left in fail. The names become test names, so GoogleTest
// needs them unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Duel, DuelProjectionHeaderTest,
    ::testing::Values(
        ProjectionCase{"V1Fixture", kV1, nullptr, true}, ProjectionCase{"V2Fixture", kV2, nullptr, true},
        ProjectionCase{"V3Fixture", kV3, nullptr, true}, ProjectionCase{"V3Actions1Fixture", kV3A, nullptr, true},
        // Envelope.
        ProjectionCase{"ExtraTopLevelKey", kV1, set("/extra", 1), false},
        ProjectionCase{"MissingActions", kV1, erase("/actions"), false},
        ProjectionCase{"ActionsNotArray", kV1, set("/actions", Json::object()), false},
        ProjectionCase{"UnknownSchema", kV1, set("/projectionSchema", "lumenfall-duel-v4"), false},
        ProjectionCase{"V2NameOverV1Match", kV1, set("/projectionSchema", "lumenfall-duel-v2"), false},
        ProjectionCase{"V1NameOverV3Match", kV3, set("/projectionSchema", "lumenfall-duel-v1"), false},
        ProjectionCase{"V3MatchAsActionsSchemaWithoutExtension", kV3,
                       set("/projectionSchema", "lumenfall-duel-v3-actions-1"), false},
        ProjectionCase{"BlankViewer", kV1, set("/viewerPlayerId", " \t"), false},
        ProjectionCase{"ViewerNotInRoster", kV1, set("/viewerPlayerId", "p9"), false},
        ProjectionCase{"ViewerNumber", kV1, set("/viewerPlayerId", 1), false},
        ProjectionCase{"MatchNotRecord", kV1, set("/match", Json::array()), false},
        // Header.
        ProjectionCase{"SchemaVersionAsText", kV1, set("/match/schemaVersion", "1"), false},
        ProjectionCase{"SchemaVersionAsFloat", kV1, set("/match/schemaVersion", 1.0), true},
        ProjectionCase{"SchemaVersionOfV3InV1", kV1, set("/match/schemaVersion", 3), false},
        ProjectionCase{"OtherRuleset", kV1, set("/match/rulesetId", "lumenfall-foundation"), false},
        ProjectionCase{"BlankMatchId", kV1, set("/match/matchId", "  "), false},
        ProjectionCase{"MatchIdWithSpaces", kV1, set("/match/matchId", " m 1 "), true},
        ProjectionCase{"BlankDataVersion", kV1, set("/match/dataVersion", ""), false},
        ProjectionCase{"MissingCatalogDigest", kV1, erase("/match/catalogDigest"), false},
        ProjectionCase{"NegativeStateVersion", kV1, set("/match/stateVersion", -1), false},
        ProjectionCase{"FractionalEventSeq", kV1, set("/match/eventSeq", 1.5), false},
        ProjectionCase{"StateVersionAtSafeMax", kV1, set("/match/stateVersion", kSafeMax), true},
        ProjectionCase{"StateVersionBeyondSafe", kV1, set("/match/stateVersion", kBeyondSafe), false},
        ProjectionCase{"UnknownMatchKey", kV1, set("/match/winner", nullptr), false},
        ProjectionCase{"RosterExtraKey", kV1, set("/match/roster/0/seat", 0), false},
        ProjectionCase{"RosterBlankName", kV1, set("/match/roster/1/displayName", " "), false},
        ProjectionCase{"RosterOfThree", kV1, append("/match/roster", {{"playerId", "p3"}, {"displayName", "x"}}),
                       false},
        ProjectionCase{"RosterIdsEqual", kV2, set("/match/roster/1/playerId", "p1"), false},
        ProjectionCase{"TurnOrderMissingRosterId", kV1, set("/match/turnOrder/0", "p3"), false},
        ProjectionCase{"TurnOrderRepeated", kV1, set("/match/turnOrder", {"p1", "p1"}), false},
        ProjectionCase{"TurnOrderOfOne", kV1, set("/match/turnOrder", {"p1"}), false},
        ProjectionCase{"UnknownStage", kV1, set("/match/stage", "ended"), false},
        ProjectionCase{"PlayingWithSetupRecord", kV1, set("/match/setup", Json::object()), false},
        ProjectionCase{"PlayingWithoutFrame", kV1, erase("/match/frame"), false},
        ProjectionCase{"PlayingPlayersOfOne", kV1, erase("/match/players/1"), false},
        ProjectionCase{"SetupWithBoard", kV2, set("/match/board", Json::object()), false},
        // Setup.
        ProjectionCase{"SetupExtraKey", kV2, set("/match/setup/round", 1), false},
        ProjectionCase{"SetupUnknownStage", kV2, set("/match/setup/stage", "done"), false},
        ProjectionCase{"SetupTurnOrderDiffers", kV2, set("/match/setup/turnOrder", {"p2", "p1"}), false},
        ProjectionCase{"FirstPlayerNotFirst", kV2, set("/match/setup/firstPlayerId", "p2"), false},
        ProjectionCase{"SetupViewerWithoutHand", kV2, erase("/match/setup/players/0/hand"), false},
        ProjectionCase{"SetupOpponentWithHand", kV2, set("/match/setup/players/1/hand", Json::array()), false},
        ProjectionCase{"SetupHandShorterThanCount", kV2, set("/match/setup/players/0/handCount", 4), false},
        ProjectionCase{"SetupHandRepeatsUid", kV2, set("/match/setup/players/0/hand/1/uid", "h1"), false},
        ProjectionCase{"SetupHandBlankCardId", kV2, set("/match/setup/players/0/hand/1/cardId", ""), false},
        ProjectionCase{"SetupSeatOutOfOrder", kV2, set("/match/setup/players/0/playerId", "p2"), false},
        ProjectionCase{"SetupLegendWithExtraKey", kV2, set("/match/setup/players/1/legend/readiness", "ready"), false},
        ProjectionCase{"SetupNullChampion", kV2, set("/match/setup/players/1/champion", nullptr), false},
        ProjectionCase{"SetupNegativeRuneDeck", kV2, set("/match/setup/players/1/runeDeckCount", -2), false},
        ProjectionCase{"SetupUnknownMulliganStatus", kV2, set("/match/setup/players/1/mulliganStatus", "skipped"),
                       false},
        ProjectionCase{"SelectedBattlefieldOfOtherSeat", kV2, set("/match/setup/selectedBattlefields/1/playerId", "p1"),
                       false},
        ProjectionCase{"SelectedBattlefieldsShareInstance", kV2,
                       set("/match/setup/selectedBattlefields/1/instanceId", "bf-1"), false},
        ProjectionCase{"InstanceIdIsRosterId", kV2, set("/match/setup/selectedBattlefields/1/instanceId", "p1"), false},
        ProjectionCase{"HandUidIsInstanceId", kV2, set("/match/setup/players/0/hand/0/uid", "bf-2"), false},
        ProjectionCase{"HandUidIsRosterId", kV2, set("/match/setup/players/0/hand/0/uid", "p2"), false},
        ProjectionCase{"HandUidIsLocationId", kV2, set("/match/setup/players/0/hand/0/uid", base("p2")), false},
        ProjectionCase{"InstanceIdIsLocationOfOther", kV2,
                       set("/match/setup/selectedBattlefields/1/instanceId", base("p1")), false},
        ProjectionCase{"SelectedCardIdIsLocationId", kV2,
                       set("/match/setup/selectedBattlefields/0/cardId", field("bf-2")), false},
        ProjectionCase{"SelectedCardIdIsRosterId", kV2, set("/match/setup/selectedBattlefields/0/cardId", "p2"), true},
        // Mulligan order.
        ProjectionCase{"MulliganSecondAlreadyComplete", kV2, set("/match/setup/players/1/mulliganStatus", "complete"),
                       false},
        ProjectionCase{"MulliganSecondDeciding", kV2,
                       edits({set("/match/setup/players/0/mulliganStatus", "complete"),
                              set("/match/setup/currentMulliganOwner", "p2"), noActions()}),
                       true},
        ProjectionCase{"MulliganSecondDecidingWithViewerActions", kV2,
                       edits({set("/match/setup/players/0/mulliganStatus", "complete"),
                              set("/match/setup/currentMulliganOwner", "p2")}),
                       false},
        ProjectionCase{"MulliganWrongOwner", kV2, edits({set("/match/setup/currentMulliganOwner", "p2"), noActions()}),
                       false},
        ProjectionCase{"MulliganNullOwner", kV2,
                       edits({set("/match/setup/currentMulliganOwner", nullptr), noActions()}), false},
        ProjectionCase{
            "MulliganComplete", kV2,
            edits({set("/match/setup/stage", "complete"), set("/match/setup/players/0/mulliganStatus", "complete"),
                   set("/match/setup/players/1/mulliganStatus", "complete"),
                   set("/match/setup/currentMulliganOwner", nullptr), noActions()}),
            true},
        ProjectionCase{
            "MulliganCompleteWithOwner", kV2,
            edits({set("/match/setup/stage", "complete"), set("/match/setup/players/0/mulliganStatus", "complete"),
                   set("/match/setup/players/1/mulliganStatus", "complete"), noActions()}),
            false},
        ProjectionCase{"CompleteStageWhilePending", kV2,
                       edits({set("/match/setup/stage", "complete"), set("/match/setup/currentMulliganOwner", nullptr),
                              noActions()}),
                       false},
        ProjectionCase{"MulliganBothCompleteStillMulligan", kV2,
                       edits({set("/match/setup/players/0/mulliganStatus", "complete"),
                              set("/match/setup/players/1/mulliganStatus", "complete"), noActions()}),
                       false},
        ProjectionCase{"MulliganSecondFirstInTurnOrder", kV2,
                       edits({set("/match/turnOrder", {"p2", "p1"}), set("/match/setup/turnOrder", {"p2", "p1"}),
                              set("/match/setup/firstPlayerId", "p2"), set("/match/setup/currentMulliganOwner", "p2"),
                              noActions()}),
                       true},
        // Spectators see no hand and get no actions.
        ProjectionCase{"SetupSpectator", kV2,
                       edits({set("/viewerPlayerId", nullptr), erase("/match/setup/players/0/hand"), noActions()}),
                       true},
        ProjectionCase{"SetupSpectatorWithHand", kV2, edits({set("/viewerPlayerId", nullptr), noActions()}), false},
        ProjectionCase{"SetupSpectatorWithAction", kV2,
                       edits({set("/viewerPlayerId", nullptr), erase("/match/setup/players/0/hand")}), false},
        ProjectionCase{"SetupViewerInSecondSeat", kV2,
                       edits({set("/viewerPlayerId", "p2"), erase("/match/setup/players/0/hand"),
                              set("/match/setup/players/1/hand", {{{"uid", "h9"}, {"cardId", "c-9"}}}),
                              set("/match/setup/players/1/handCount", 1), noActions()}),
                       true}),
    caseName);

// The verdict table only shows that a document is accepted. This test shows that the values land
// in the right members, picking later elements such as index 1 or 6 where it can, so that a reader
// which fills only the first entry or mixes up seats is noticed.
TEST(DuelProjectionReadTest, ReadsEveryFieldOfAPlayingMatch) {
  const DuelProjection projection = readFixture(kV1);
  EXPECT_EQ(projection.projectionSchema, ProjectionSchema::V1);
  EXPECT_EQ(projection.viewerPlayerId, "p1");
  // A reference into the local projection, as is playing further down, so projection has to stay a
  // named object for the whole test.
  const DuelMatch& match = projection.match;
  EXPECT_EQ(match.matchId, "m-1");
  EXPECT_EQ(match.stateVersion, 12);
  EXPECT_EQ(match.roster[1].displayName, "暮影");
  // Turn order is read as its own sequence and not derived from seats: p2 leads here, although the
  // hand that viewer p1 may see is in players[0].
  EXPECT_EQ(match.turnOrder[0], "p2");
  // This has to stop the test on failure, because the playing record is dereferenced right after
  // it.
  ASSERT_TRUE(match.playing.has_value());
  // A match holds either the setup or the playing record, according to its stage. The table
  // rejects both mixtures, in PlayingWithSetupRecord and SetupWithBoard.
  EXPECT_FALSE(match.setup.has_value());
  const PlayingMatch& playing = *match.playing;
  // Only the viewer's hand is present. A hidden hand is an absent optional and not an empty list,
  // so code that shows an opponent must use the count and must not take absence for zero cards.
  EXPECT_EQ(playing.players[0].hand->size(), 2u);
  EXPECT_FALSE(playing.players[1].hand.has_value());
  EXPECT_FALSE(playing.players[1].champion.has_value());
  // The v1 fixture gives no readiness, and the reader must leave it unset instead of choosing a
  // default. The v3 fixture below covers the case where it is given.
  EXPECT_FALSE(playing.players[0].legend.readiness.has_value());
  EXPECT_EQ(playing.board.battlefields[1].contestingPlayerId, "p1");
  EXPECT_EQ(playing.board.battlefields[1].combat, ContestState::Active);
  EXPECT_EQ(playing.board.units[1].trait.kind, TraitKind::Token);
  EXPECT_EQ(playing.board.units[1].trait.name, "灵狐");
  EXPECT_EQ(playing.board.units[1].damageMarks[1].amount, 3);
  // Absent gears mean that the projection does not describe gears at all, which differs from a
  // board with an empty gear list. The v3 fixture supplies the list.
  EXPECT_FALSE(playing.board.gears.has_value());
  EXPECT_EQ(playing.resources.players[1].runePool.power[6], 2);
  EXPECT_EQ(playing.resources.bases[0].baseRunes[1].domain, Domain::Tide);
  EXPECT_FALSE(playing.resources.bases[0].goldTokens[1].readied);
  // Scoring refers to a battlefield by its location id, which field() builds from the instance id.
  // Comparing with the bare "bf-1" would fail, because the two kinds of id are kept distinct.
  EXPECT_EQ(playing.scoring.players[0].scoredBattlefieldLocationIds[0], field("bf-1"));
  EXPECT_EQ(playing.frame.phase, Phase::Main);
  // Guards the dereference in the next check, which reaches through the payment into its resolved
  // cost.
  ASSERT_TRUE(playing.frame.pendingPayment.has_value());
  // Vector equality also fixes the order, so Ember followed by Tide must come out as listed and
  // not sorted or merged into a set.
  EXPECT_EQ(playing.frame.pendingPayment->resolvedCost->power[0].allowedDomains,
            (std::vector<Domain>{Domain::Ember, Domain::Tide}));
  EXPECT_FALSE(playing.frame.extension.has_value());
  // The exact size is asserted first since the checks below index elements 2 and 3, which would be
  // out of bounds in a shorter list.
  ASSERT_EQ(projection.actions.size(), 4u);
  EXPECT_EQ(projection.actions[2].reason, "金币已横置");
  EXPECT_EQ(projection.actions[3].resolvedCost->energy, 1);
}

// Covers the parts that the v1 fixture leaves empty, using one fixture for each: the setup record
// from v2, gears and legend readiness from v3, and the chain and pending choice from v3 with
// actions.
TEST(DuelProjectionReadTest, ReadsSetupGearsAndTheFrameExtension) {
  const DuelProjection setup = readFixture(kV2);
  ASSERT_TRUE(setup.match.setup.has_value());
  EXPECT_EQ(setup.match.setup->currentMulliganOwner, "p1");
  // The call to at() throws on a short hand, which GoogleTest reports as a failure, where a plain
  // index would read past the end.
  EXPECT_EQ(setup.match.setup->players[0].hand->at(2).uid, "h3");
  EXPECT_EQ(setup.match.setup->selectedBattlefields[1].instanceId, "bf-2");
  // The action names cards by their uid in the hand and not by card id, so two copies of one card
  // stay apart. The order is compared too.
  EXPECT_EQ(setup.actions[0].selectableUIDs, (std::vector<std::string>{"h1", "h2", "h3"}));

  const DuelProjection v3 = readFixture(kV3);
  const Board& board = v3.match.playing->board;
  ASSERT_TRUE(board.gears.has_value());
  // One attached and one loose gear are checked, so both states of the optional are covered: gear
  // 1 hangs on e1, gear 2 has no host.
  EXPECT_EQ(board.gears->at(1).attachedToUID, "e1");
  EXPECT_FALSE(board.gears->at(2).attachedToUID.has_value());
  EXPECT_EQ(v3.match.playing->players[1].legend.readiness, LegendReadiness::Exhausted);
  EXPECT_EQ(v3.match.playing->players[0].legend.controllerPlayerId, "p1");
  // A battlefield that nobody controls has no controller at all. It is not given an empty string,
  // which would look like a player id.
  EXPECT_FALSE(board.battlefields[0].controllerPlayerId.has_value());

  const DuelProjection v3a = readFixture(kV3A);
  const FrameExtension& extension = *v3a.match.playing->frame.extension;
  EXPECT_TRUE(extension.chain.active);
  EXPECT_EQ(extension.chain.cards->at(1).status, ChainCardStatus::Finalized);
  // The result is a pointer because a projection may have no choice pending. It is asserted
  // non-null before the fields are read through it.
  const PendingChoice* choice = pendingChoiceOf(v3a);
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->kind, PendingChoiceKind::PlayChoices);
  EXPECT_EQ(choice->prompts[1].kind, PromptKind::Target);
  EXPECT_EQ(choice->prompts[1].options[2].id, "o-u3");
  EXPECT_EQ(v3a.actions[5].destinations[1].eligibleUnitUIDs, (std::vector<std::string>{"u1"}));
  EXPECT_EQ(v3a.actions[1].abilityOptionId, "ab-1");
}

// Shows that the schema names exclude one another: a document fits the one schema it names and no
// other, even where two schemas describe much the same match.
TEST(DuelProjectionReadTest, NamesSchemasExactly) {
  for (const char* fixture : {kV1, kV2, kV3, kV3A}) {
    const Json value = loadFixture(fixture);
    int accepted = 0;
    // Each verdict adds 0 or 1, so accepted counts the schema names that take this fixture. A
    // total of 0 would mean that its own name is refused, and 2 that two names overlap.
    for (const std::string_view id : kProjectionSchemaIds) accepted += checkDuelProjection(value, id);
    EXPECT_EQ(accepted, 1) << fixture;
    // The shared beginning of the names is no schema itself, so matching by prefix would fail
    // here.
    EXPECT_FALSE(checkDuelProjection(value, "lumenfall-duel")) << fixture;
  }
}

// Input of the wrong shape must give a plain negative answer. An exception would escape the loop
// and fail the test, so the checks must look at the type of a value before reaching into it.
TEST(DuelProjectionReadTest, RejectsNonProjectionsWithoutThrowing) {
  // The list runs through null, a number, a string, an array and an empty object. The last entry
  // gets furthest: its schema name is valid, but viewer, match and actions are missing, so a
  // reader that trusts the name alone would fail on it.
  for (const Json& value : {Json(), Json(1), Json("x"), Json::array(), Json::object(),
                            Json::parse(R"({"projectionSchema":"lumenfall-duel-v1"})")}) {
    // Both entry points are asked about the same value, so the yes-or-no check and the reader
    // cannot drift apart on these inputs.
    EXPECT_FALSE(isAcceptedDuelProjection(value));
    EXPECT_FALSE(readDuelProjection(value).has_value());
  }
}

}  // namespace
}  // namespace lumenfall::duel::testing
