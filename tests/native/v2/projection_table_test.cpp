// Chain, priority, scoring, battlefields, combat, pending choice, action options and embedded events
// of a projection: one broken rule per row.
#include <gtest/gtest.h>

#include "client/v2/projection_checks.h"
#include "tests/native/v2/v2_fixtures.h"

namespace lumenfall::v2::testing {
namespace {

class V2ProjectionTableTest : public ::testing::TestWithParam<Case> {};

// Judges the whole projection although each row touches one nested record, so a row also shows
// that a fault deep inside refuses everything around it. Each row starts from a fresh baseline.
TEST_P(V2ProjectionTableTest, JudgesTheWholeProjection) {
  Json projection = baseProjection();
  // Rows may leave the edit null, so it is tested before the call.
  if (GetParam().edit) GetParam().edit(projection);
  EXPECT_EQ(isV2Projection(projection), GetParam().accepted);
}

// Builds a choice option or target whose label repeats its id, since these rows turn on ids and
// references and not on wording.
Json option(const char* id, Json objectRef = nullptr) {
  Json result = {{"id", id}, {"label", id}};
  // Left out when null, so the option has no reference at all instead of a null one.
  if (!objectRef.is_null()) result["objectRef"] = std::move(objectRef);
  return result;
}

// A chain item's source id and its visibility belong together: removing the visibility alone is
// refused, removing both is accepted. Whether an owner-only source may be shown depends on the
// item's controller, so ViewerSecretSource first hands the item to p1 and then passes, while
// OpponentSecretSource changes only the visibility and fails.
INSTANTIATE_TEST_SUITE_P(
    Chain, V2ProjectionTableTest,
    ::testing::Values(
        Case{"UnknownStatus", set("/chain/status", "paused"), false},
        Case{"AwaitCommitPhase", set("/chain/phase", "await-commit"), true},
        Case{"UnknownPhase", set("/chain/phase", "commit"), false},
        Case{"MissingFocus", erase("/chain/focusPlayerId"), false},
        Case{"ItemUnknownKind", set("/chain/items/0/kind", "rune"), false},
        Case{"ItemSourceWithoutVisibility", erase("/chain/items/0/sourceVisibility"), false},
        Case{"ItemWithoutSource",
             both(erase("/chain/items/0/sourceObjectId"), erase("/chain/items/0/sourceVisibility")), true},
        Case{"OpponentSecretSource", set("/chain/items/0/sourceVisibility", "owner-only"), false},
        Case{"ViewerSecretSource",
             both(set("/chain/items/0/controllerPlayerId", "p1"), set("/chain/items/0/sourceVisibility", "owner-only")),
             true},
        Case{"ItemExtraKey", set("/chain/items/0/cardId", "c-1"), false}),
    caseName);

// The id lists for scoring battlefields, scored battlefields and occupants act as sets, so a
// repeated id is refused even when it is otherwise well formed. The contest field of a battlefield
// is required, and dropping its key is not a way to say that nobody contests it.
INSTANTIATE_TEST_SUITE_P(
    Scoring, V2ProjectionTableTest,
    ::testing::Values(Case{"PriorityChoiceWindow", set("/priority/window", "choice"), true},
                      Case{"PriorityUnknownWindow", set("/priority/window", "reaction"), false},
                      Case{"PriorityExtraKey", set("/priority/passed", false), false},
                      Case{"VictoryNegative", set("/scoring/victoryScore", -8), false},
                      Case{"BattlefieldsRepeated", set("/scoring/battlefieldLocationIds", {"bf-1", "bf-1"}), false},
                      Case{"ScoringPlayerExtraKey", set("/scoring/players/0/rank", 1), false},
                      Case{"ScoredRepeated", set("/scoring/players/0/scoredBattlefieldLocationIds", {"b", "b"}), false},
                      Case{"BattlefieldUnknownStage", set("/battlefields/0/staged", "duel"), false},
                      Case{"BattlefieldMissingContest", erase("/battlefields/1/contestedByPlayerId"), false},
                      Case{"OccupantsRepeated", set("/battlefields/0/occupantObjectIds", {"x", "x"}), false}),
    caseName);

// A combat with status none must carry nothing else. Attacker and defender come as a pair, so
// erasing one is refused. With both present the damage record is optional. Without them only the
// showdown step is accepted, and only with no damage record. DamageWithoutSides borrows the
// baseline's valid damage, so the missing sides are what refuses it and not a malformed record.
INSTANTIATE_TEST_SUITE_P(
    Combat, V2ProjectionTableTest,
    ::testing::Values(Case{"NoCombat", set("/combat", {{"status", "none"}}), true},
                      Case{"NoCombatWithField", set("/combat", {{"status", "none"}, {"battlefieldId", "bf-1"}}), false},
                      Case{"UnknownStatus", set("/combat/status", "over"), false},
                      Case{"UnknownStep", set("/combat/step", "declare"), false},
                      Case{"SidesWithoutDamage", erase("/combat/damage"), true},
                      Case{"OneSideMissing", erase("/combat/defenderPlayerId"), false},
                      Case{"ShowdownWithoutSides",
                           set("/combat", {{"status", "active"}, {"battlefieldId", "bf-1"}, {"step", "showdown"}}),
                           true},
                      Case{"DamageStepWithoutSides",
                           set("/combat", {{"status", "active"}, {"battlefieldId", "bf-1"}, {"step", "damage"}}),
                           false},
                      Case{"DamageWithoutSides",
                           set("/combat", {{"status", "active"},
                                           {"battlefieldId", "bf-1"},
                                           {"step", "showdown"},
                                           {"damage", baseProjection()["combat"]["damage"]}}),
                           false},
                      Case{"DamageMissingExpected", erase("/combat/damage/expectedPlayerId"), false},
                      Case{"DamageSubmittedAsText", set("/combat/damage/attackerSubmitted", "no"), false}),
    caseName);

// An option's identity is its object together with its zone entry: a second o-unit-1 with entry 2
// is a duplicate, with entry 3 it is a different stay and allowed. An option's id must equal the
// objectId it refers to. For the opponent's choice the viewer may see kind, min and max but no
// options or prompt. OpponentChoiceWithPrompt therefore also erases options and source, leaving
// the prompt as the only cause. It nests both, which joins two edits at a time.
INSTANTIATE_TEST_SUITE_P(
    Choice, V2ProjectionTableTest,
    ::testing::Values(
        Case{"NoChoice", set("/pendingChoice", {{"status", "none"}}), true},
        Case{"NoChoiceWithId", set("/pendingChoice", {{"status", "none"}, {"choiceId", "ch-1"}}), false},
        Case{"OtherOpenStatus", set("/pendingChoice/status", "open"), true},
        Case{"StatusOf33", set("/pendingChoice/status", std::string(33, 's')), false},
        Case{"UnknownKind", set("/pendingChoice/kind", "target"), false},
        Case{"MinAboveMax", set("/pendingChoice/min", 3), false},
        Case{"EmptyOptions", set("/pendingChoice/options", Json::array()), false},
        Case{"OptionsRepeated",
             set("/pendingChoice/options/1", option("o-unit-1", {{"objectId", "o-unit-1"}, {"zoneEntryId", 2}})),
             false},
        Case{"SameObjectOtherStay",
             set("/pendingChoice/options/1", option("o-unit-1", {{"objectId", "o-unit-1"}, {"zoneEntryId", 3}})), true},
        Case{"RefIdMismatch", set("/pendingChoice/options/0/id", "o-other"), false},
        Case{"ObjectRefInModeChoice", set("/pendingChoice/kind", "mode"), false},
        Case{"OrderWithRefs", set("/pendingChoice/kind", "order"), true},
        Case{"OptionValueRecord", set("/pendingChoice/options/1/value", Json::object()), false},
        Case{"OptionValueNumber", set("/pendingChoice/options/1/value", 2), true},
        Case{"SourceEmpty", set("/pendingChoice/source", Json::object()), false},
        Case{"SourceExtraKey", set("/pendingChoice/source/cardId", "c-1"), false},
        Case{"PromptBlank", set("/pendingChoice/prompt", " "), false},
        Case{"OpponentChoiceBare",
             set("/pendingChoice", {{"status", "pending"},
                                    {"choiceId", "ch-2"},
                                    {"ownerPlayerId", "p2"},
                                    {"stateVersion", 7},
                                    {"kind", "number"},
                                    {"min", 0},
                                    {"max", 3}}),
             true},
        Case{"OpponentChoiceWithOptions", set("/pendingChoice/ownerPlayerId", "p2"), false},
        Case{"OpponentChoiceWithPrompt",
             both(set("/pendingChoice/ownerPlayerId", "p2"),
                  both(erase("/pendingChoice/options"), erase("/pendingChoice/source"))),
             false}),
    caseName);

// A play may omit targetRequirements, but an empty list is refused, so absence is the only way to
// say that nothing is targeted. The rows on limits move min and max together to break one rule
// only: RequirementMaxZero sets both to 0, as a higher min would also exceed max, and
// RequirementMinAboveOptions sets both to 2, so the shortage of options is the cause.
// TargetsRepeated adds o-unit-1 with entry 2 again, the same object in the same stay.
INSTANTIATE_TEST_SUITE_P(
    Actions, V2ProjectionTableTest,
    ::testing::Values(
        Case{"MissingCanEndTurn", erase("/actionOptions/canEndTurn"), false},
        Case{"CanPassAsText", set("/actionOptions/canPass", "yes"), false},
        Case{"MoveToUnknownKind", set("/actionOptions/moves/0/destination/kind", "hand"), false},
        Case{"PlayWithoutDestination", erase("/actionOptions/plays/0/destination"), false},
        Case{"PlayWithoutRequirements", erase("/actionOptions/plays/0/targetRequirements"), true},
        Case{"NoRequirements", set("/actionOptions/plays/0/targetRequirements", Json::array()), false},
        Case{"RequirementsRepeated",
             append("/actionOptions/plays/0/targetRequirements",
                    baseProjection()["actionOptions"]["plays"][0]["targetRequirements"][0]),
             false},
        Case{"RequirementNotObject", set("/actionOptions/plays/0/targetRequirements/0/kind", "player"), false},
        Case{"RequirementMaxZero",
             both(set("/actionOptions/plays/0/targetRequirements/0/min", 0),
                  set("/actionOptions/plays/0/targetRequirements/0/max", 0)),
             false},
        Case{"RequirementMinAboveOptions",
             both(set("/actionOptions/plays/0/targetRequirements/0/min", 2),
                  set("/actionOptions/plays/0/targetRequirements/0/max", 2)),
             false},
        Case{"TargetWithoutRef", erase("/actionOptions/plays/0/targetRequirements/0/options/0/objectRef"), false},
        Case{"TargetsRepeated",
             append("/actionOptions/plays/0/targetRequirements/0/options",
                    option("o-unit-1", {{"objectId", "o-unit-1"}, {"zoneEntryId", 2}})),
             false}),
    caseName);

// Unlike the records around it, an embedded event may carry an unknown key, and its counters may
// be zero. Ownership is judged twice, for the audience and for each payload field.
// EmbeddedFieldOfOpponent makes the audience public first, so the refusal comes from the card
// field that belongs to p2. A public field must bring its value.
INSTANTIATE_TEST_SUITE_P(
    Events, V2ProjectionTableTest,
    ::testing::Values(
        Case{"EmbeddedZeroCounters", both(set("/events/0/seq", 0), set("/events/0/eventSeq", 0)), true},
        Case{"EmbeddedExtraKey", set("/events/0/note", "x"), true},
        Case{"EmbeddedUnknownTiming", set("/events/0/timingPoint", "upkeep"), false},
        Case{"EmbeddedOtherContract", set("/events/0/contract", "other"), false},
        Case{"EmbeddedHiddenAudience", set("/events/0/audience", {{"visibility", "hidden"}}), false},
        Case{"EmbeddedAudienceOfOpponent", set("/events/0/audience/ownerPlayerId", "p2"), false},
        Case{"EmbeddedFieldOfOpponent",
             both(set("/events/0/audience", {{"visibility", "public"}}),
                  set("/events/0/payload/card/ownerPlayerId", "p2")),
             false},
        Case{"EmbeddedPublicWithoutValue", set("/events/0/payload/card", {{"visibility", "public"}}), false},
        Case{"EmbeddedHiddenWithValue", set("/events/0/payload/card", {{"visibility", "hidden"}, {"value", 1}}), true},
        Case{"EmbeddedNotRecord", append("/events", "event"), false}),
    caseName);

}  // namespace
}  // namespace lumenfall::v2::testing
