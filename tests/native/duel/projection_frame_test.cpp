// The frame, the v3 legend and gears, and the frame extension of "lumenfall-duel-v3-actions-1".
#include "tests/native/duel/duel_fixtures.h"

namespace lumenfall::duel::testing {
namespace {

// The outer braces hold one name and value pair, which makes this the object {"active": true}. A
// spectator may see no more of a payment than this. For a seated viewer, HiddenPayment removes the
// action at index 3 along with the details, since that action pays the cost now hidden.
const Json kHiddenPayment = {{"active", true}};
// Same shape as the hidden payment, but for the frame extension's choice. A seated viewer may
// receive it too, and the v3 actions fixture needs no further edit for that; a spectator who is
// given the detailed form is refused.
const Json kHiddenChoice = {{"active", true}};

// The v3 fixture before its first turn: no priority, no payment, no actions yet.
Edit awaitingTurnStart(int turn) {
  // Scoring is set to turn 1 because it may trail the frame's turn but not pass it, so the value
  // suits both turn 1 and turn 2. Place this first in a group of edits: AwaitingWithPriority gives
  // p1 priority afterwards, and in the reverse order the null here would wipe that out and the row
  // would pass.
  return edits({set("/match/frame/phase", "awaiting-turn-start"), set("/match/frame/turnNumber", turn),
                set("/match/scoring/turnNumber", 1), set("/match/frame/priorityPlayerId", nullptr),
                set("/actions", Json::array())});
}

// Allowed in a narrow window: the phase must be awaiting-turn-start and the turn must be 1. The
// rows leave it on one side at a time, with turn 2 in the same phase and with turn 1 in the main
// phase, and both are refused.
Edit legendNotEstablished() {
  // Changes one field of the first seat's legend and keeps its card and controller, so the legend
  // still has the full v3 shape. Replacing it with a bare card id, as V1LegendInV3 does, is
  // refused whatever the phase.
  return set("/match/players/0/legend/readiness", "not-established");
}

// The host is a Json value because it may be null, meaning unattached, or the uid of a unit or
// another gear. An unattached gear in a base must be in its controller's own: for p2, base("p2")
// passes, while the fixture's gear in the opponent's base is refused once its host is removed.
Json gear(const char* uid, const char* controller, const std::string& location, Json host) {
  // An attached gear has to share its host's location, so location and host must be chosen
  // together. GearChainOfThree places e5 at bf-b with the gear e2 as host and passes, which shows
  // that gears may hang on gears; a loop, or a gear naming itself, is refused.
  return {{"uid", uid},
          {"cardId", "c-gear"},
          {"controllerPlayerId", controller},
          {"locationId", location},
          {"readied", true},
          {"attachedToUID", std::move(host)}};
}

// The bounds must satisfy min <= max <= number of options, and there must be at least one option.
// With options a and b, bounds 2 and 2 pass and 0 and 3 fail; bounds 0 and 0 with an empty list
// fail although the numbers agree.
Json prompt(const char* id, int min, int max, Json options) {
  // Rows put the result at index 1 under the id pr-target, because prompt ids must differ and
  // pr-mode is already taken by the prompt before it.
  return {{"promptId", id},
          {"kind", "target"},
          {"minSelections", min},
          {"maxSelections", max},
          {"options", std::move(options)}};
}

// Ids must be distinct within a prompt, so passing a twice builds a list meant to be refused.
Json options(std::initializer_list<const char*> ids) {
  // An explicit array, so that an empty list of ids would give [] and not null.
  Json out = Json::array();
  // Each option gets the same label, and PromptMaxEqualsOptions still passes, so labels may repeat
  // where ids may not. A label must not be blank, though.
  for (const char* id : ids) out.push_back({{"id", id}, {"label", "选项"}});
  return out;
}

// Replaces the fixture's whole choice, since this kind has its own set of keys: it carries targets
// and no prompts, and adding even an empty prompts list is refused.
Json combatChoice(Json targets) {
  // The location x names no place on the board and the choice is still accepted, so this field is
  // not matched against the board. Nor does the budget have to cover the targets: CombatChoice
  // needs 1 + 3 = 4 against a budget of 2 and passes. An empty target list is fine as well.
  return {{"active", true},
          {"choiceId", "combat-1"},
          {"kind", "combat-allocation"},
          {"fieldLocationId", "x"},
          {"side", "attacker"},
          {"budget", 2},
          {"targets", std::move(targets)}};
}

// The default of 1 is the smallest need accepted, as 0 is refused. Targets must not repeat and
// must not be a seated player's id, yet u9, which is not on the board, is allowed.
Json target(const char* unit, Json lethalNeed = 1) {
  return {{"unitObjectId", unit}, {"lethalNeed", std::move(lethalNeed)}};
}

// Stateless like the board suite, and a separate class so that its rows form a suite of their own.
class DuelProjectionFrameTest : public ::testing::TestWithParam<ProjectionCase> {};

// Where a row needs a different kind of object, it installs a valid one first and then spoils one
// field: CombatUnknownSide sets a complete combat choice before changing its side to both, so the
// side is the single fault.
TEST_P(DuelProjectionFrameTest, JudgesTheWholeProjection) {
  // The check goes through the shared fixture helper that the board suite also calls, so changing
  // that helper affects both tables.
  expectVerdict(GetParam());
}

// The fixture tells which shape is under test: v1 refuses frame extension keys, v3 requires gears,
// and the actions variant requires the whole extension. In a chain, listed cards must match the
// counts, but the list may be absent; ChainPendingAboveItems erases it so that 3 pending is
// refused on the numbers alone. An active chain needs at least one item and a state that is not
// open, and an inactive one may carry nothing but its flag, so even an item count of 0 is refused.
INSTANTIATE_TEST_SUITE_P(
    Duel, DuelProjectionFrameTest,
    ::testing::Values(
        // Base frame.
        ProjectionCase{"UnknownPhase", kV1, set("/match/frame/phase", "upkeep"), false},
        ProjectionCase{"TurnZero", kV1, edits({set("/match/frame/turnNumber", 0), set("/match/scoring/turnNumber", 0)}),
                       false},
        ProjectionCase{"TurnPlayerUnknown", kV1, set("/match/frame/turnPlayerId", "p3"), false},
        ProjectionCase{"PriorityUnknown", kV1, set("/match/frame/priorityPlayerId", ""), false},
        ProjectionCase{"FocusHeld", kV1, set("/match/frame/focusPlayerId", "p2"), true},
        ProjectionCase{"StateOpenAsText", kV1, set("/match/frame/stateOpen", "yes"), false},
        ProjectionCase{"FrameExtensionInV1", kV1, set("/match/frame/execution", {{"status", "ready"}}), false},
        ProjectionCase{"AwaitingWithPriority", kV3,
                       edits({awaitingTurnStart(2), set("/match/frame/priorityPlayerId", "p1")}), false},
        ProjectionCase{"AwaitingTurnStart", kV3, awaitingTurnStart(2), true},
        ProjectionCase{"AwaitingWithPayment", kV3,
                       edits({awaitingTurnStart(2), set("/match/frame/pendingPayment", kHiddenPayment)}), false},
        ProjectionCase{"EndedWithPayment", kV3,
                       edits({set("/match/frame/phase", "ended"), set("/actions", Json::array()),
                              set("/match/frame/pendingPayment", kHiddenPayment)}),
                       false},
        ProjectionCase{"EndedWithoutPayment", kV3,
                       edits({set("/match/frame/phase", "ended"), set("/actions", Json::array())}), true},
        // Pending payment.
        ProjectionCase{"PaymentIdWithoutCost", kV1, edits({erase("/match/frame/pendingPayment/resolvedCost")}), false},
        ProjectionCase{"CostWithoutPaymentId", kV1, erase("/match/frame/pendingPayment/paymentId"), false},
        ProjectionCase{"HiddenPayment", kV1,
                       edits({set("/match/frame/pendingPayment", kHiddenPayment), erase("/actions/3")}), true},
        ProjectionCase{"HiddenPaymentForSpectator", kV1,
                       edits({set("/viewerPlayerId", nullptr), erase("/match/players/0/hand"),
                              set("/match/frame/pendingPayment", kHiddenPayment), set("/actions", Json::array())}),
                       true},
        ProjectionCase{
            "PaymentDetailsForSpectator", kV1,
            edits({set("/viewerPlayerId", nullptr), erase("/match/players/0/hand"), set("/actions", Json::array())}),
            false},
        ProjectionCase{"InactivePayment", kV1, set("/match/frame/pendingPayment/active", false), false},
        ProjectionCase{"BlankPaymentId", kV1, set("/match/frame/pendingPayment/paymentId", " "), false},
        ProjectionCase{"PaymentAsTrue", kV1, set("/match/frame/pendingPayment", true), false},
        // v3 legend.
        ProjectionCase{"LegendNotEstablishedBeforeFirstTurn", kV3,
                       edits({awaitingTurnStart(1), legendNotEstablished()}), true},
        ProjectionCase{"LegendNotEstablishedInTurnTwo", kV3, edits({awaitingTurnStart(2), legendNotEstablished()}),
                       false},
        ProjectionCase{
            "LegendNotEstablishedInMain", kV3,
            edits({set("/match/frame/turnNumber", 1), set("/match/scoring/turnNumber", 1), legendNotEstablished()}),
            false},
        ProjectionCase{"LegendControlledByOpponent", kV3, set("/match/players/0/legend/controllerPlayerId", "p2"),
                       true},
        ProjectionCase{"LegendControllerUnknown", kV3, set("/match/players/0/legend/controllerPlayerId", "p3"), false},
        ProjectionCase{"LegendReadinessUnknown", kV3, set("/match/players/0/legend/readiness", "tapped"), false},
        ProjectionCase{"V1LegendInV3", kV3, set("/match/players/0/legend", {{"cardId", "c"}}), false},
        // Gears.
        ProjectionCase{"V3WithoutGears", kV3, erase("/match/board/gears"), false},
        ProjectionCase{"V3WithNoGears", kV3, set("/match/board/gears", Json::array()), true},
        ProjectionCase{"GearsAttachedToEachOther", kV3, set("/match/board/gears/0/attachedToUID", "e2"), false},
        ProjectionCase{"GearAttachedToItself", kV3, set("/match/board/gears/2/attachedToUID", "e3"), false},
        ProjectionCase{"GearAttachedToToken", kV3, append("/match/board/gears", gear("e5", "p2", base("p2"), "u2")),
                       false},
        ProjectionCase{"GearAttachedToMissingHost", kV3,
                       append("/match/board/gears", gear("e5", "p2", base("p2"), "u9")), false},
        ProjectionCase{"GearAwayFromHost", kV3, set("/match/board/gears/1/locationId", field("bf-a")), false},
        ProjectionCase{"GearAtOpponentBaseUnattached", kV3, set("/match/board/gears/3/attachedToUID", nullptr), false},
        ProjectionCase{"GearAtOwnBaseUnattached", kV3,
                       append("/match/board/gears", gear("e5", "p2", base("p2"), nullptr)), true},
        ProjectionCase{"GearAtUnknownLocation", kV3, set("/match/board/gears/2/locationId", base("p3")), false},
        ProjectionCase{"GearsShareUid", kV3, set("/match/board/gears/3/uid", "e3"), false},
        ProjectionCase{"GearUidIsUnitId", kV3, set("/match/board/gears/2/uid", "u2"), false},
        ProjectionCase{"GearUidIsHandUid", kV3, set("/match/board/gears/2/uid", "h5"), false},
        ProjectionCase{"GearBlankHost", kV3, set("/match/board/gears/2/attachedToUID", ""), false},
        ProjectionCase{"GearChainOfThree", kV3, append("/match/board/gears", gear("e5", "p1", field("bf-b"), "e2")),
                       true},
        // Frame extension.
        ProjectionCase{"ExtensionMissingChain", kV3A, erase("/match/frame/chain"), false},
        ProjectionCase{"ExtensionExtraKey", kV3A, set("/match/frame/stack", Json::array()), false},
        ProjectionCase{"ChainMoreCardsPendingThanCounted", kV3A, set("/match/frame/chain/cards/1/status", "pending"),
                       false},
        ProjectionCase{"ChainWithoutCards", kV3A, erase("/match/frame/chain/cards"), true},
        ProjectionCase{"ChainCardsShort", kV3A, erase("/match/frame/chain/cards/1"), false},
        ProjectionCase{"ChainCardUnknownStatus", kV3A, set("/match/frame/chain/cards/1/status", "done"), false},
        ProjectionCase{"ChainPendingAboveItems", kV3A,
                       edits({set("/match/frame/chain/pendingCount", 3), erase("/match/frame/chain/cards")}), false},
        ProjectionCase{"ChainWithoutItems", kV3A,
                       edits({set("/match/frame/chain/itemCount", 0), set("/match/frame/chain/pendingCount", 0),
                              erase("/match/frame/chain/cards")}),
                       false},
        ProjectionCase{"ActiveChainWithOpenState", kV3A, set("/match/frame/stateOpen", true), false},
        ProjectionCase{"InactiveChainWithOpenState", kV3A,
                       edits({set("/match/frame/chain", {{"active", false}}), set("/match/frame/stateOpen", true)}),
                       true},
        ProjectionCase{"InactiveChainWithCount", kV3A, set("/match/frame/chain", {{"active", false}, {"itemCount", 0}}),
                       false},
        ProjectionCase{"ExecutionPending", kV3A, set("/match/frame/execution/status", "pending"), true},
        ProjectionCase{"ExecutionUnknown", kV3A, set("/match/frame/execution/status", "running"), false},
        ProjectionCase{"ExecutionExtraKey", kV3A, set("/match/frame/execution/since", 1), false},
        // Pending choices.
        ProjectionCase{"NoPendingChoice", kV3A, set("/match/frame/pendingChoice", nullptr), true},
        ProjectionCase{"HiddenChoice", kV3A, set("/match/frame/pendingChoice", kHiddenChoice), true},
        ProjectionCase{"InactiveChoice", kV3A, set("/match/frame/pendingChoice/active", false), false},
        ProjectionCase{
            "DetailedChoiceForSpectator", kV3A,
            edits({set("/viewerPlayerId", nullptr), erase("/match/players/0/hand"), set("/actions", Json::array())}),
            false},
        ProjectionCase{"HiddenChoiceForSpectator", kV3A,
                       edits({set("/viewerPlayerId", nullptr), erase("/match/players/0/hand"),
                              set("/actions", Json::array()), set("/match/frame/pendingChoice", kHiddenChoice)}),
                       true},
        ProjectionCase{"UnknownChoiceKind", kV3A, set("/match/frame/pendingChoice/kind", "vote"), false},
        ProjectionCase{"EffectChoices", kV3A, set("/match/frame/pendingChoice/kind", "effect-choices"), true},
        ProjectionCase{"NoPrompts", kV3A, set("/match/frame/pendingChoice/prompts", Json::array()), false},
        ProjectionCase{"PromptIdsRepeat", kV3A, set("/match/frame/pendingChoice/prompts/1/promptId", "pr-mode"), false},
        ProjectionCase{"PromptMinAboveMax", kV3A, set("/match/frame/pendingChoice/prompts/0/minSelections", 2), false},
        ProjectionCase{"PromptMaxAboveOptions", kV3A,
                       set("/match/frame/pendingChoice/prompts/1", prompt("pr-target", 0, 3, options({"a", "b"}))),
                       false},
        ProjectionCase{"PromptMaxEqualsOptions", kV3A,
                       set("/match/frame/pendingChoice/prompts/1", prompt("pr-target", 2, 2, options({"a", "b"}))),
                       true},
        ProjectionCase{"PromptWithoutOptions", kV3A,
                       set("/match/frame/pendingChoice/prompts/1", prompt("pr-target", 0, 0, Json::array())), false},
        ProjectionCase{"PromptOptionsRepeat", kV3A,
                       set("/match/frame/pendingChoice/prompts/1", prompt("pr-target", 0, 1, options({"a", "a"}))),
                       false},
        ProjectionCase{"PromptOptionBlankLabel", kV3A, set("/match/frame/pendingChoice/prompts/0/options/0/label", " "),
                       false},
        ProjectionCase{"PromptUnknownKind", kV3A, set("/match/frame/pendingChoice/prompts/0/kind", "cost"), false},
        ProjectionCase{"PromptOptionalCostKind", kV3A,
                       set("/match/frame/pendingChoice/prompts/0/kind", "optional-cost"), true},
        ProjectionCase{"CombatChoice", kV3A,
                       set("/match/frame/pendingChoice", combatChoice({target("u3"), target("u4", 3)})), true},
        ProjectionCase{"CombatChoiceWithoutTargets", kV3A,
                       set("/match/frame/pendingChoice", combatChoice(Json::array())), true},
        ProjectionCase{"CombatTargetIsPlayer", kV3A,
                       set("/match/frame/pendingChoice", combatChoice({target("u3"), target("p2")})), false},
        ProjectionCase{"CombatTargetsRepeat", kV3A,
                       set("/match/frame/pendingChoice", combatChoice({target("u3"), target("u3")})), false},
        ProjectionCase{"CombatTargetNotLethal", kV3A,
                       set("/match/frame/pendingChoice", combatChoice({target("u3", 0)})), false},
        ProjectionCase{"CombatTargetOffBoard", kV3A, set("/match/frame/pendingChoice", combatChoice({target("u9")})),
                       true},
        ProjectionCase{"CombatUnknownSide", kV3A,
                       edits({set("/match/frame/pendingChoice", combatChoice({target("u3")})),
                              set("/match/frame/pendingChoice/side", "both")}),
                       false},
        ProjectionCase{"CombatNegativeBudget", kV3A,
                       edits({set("/match/frame/pendingChoice", combatChoice({target("u3")})),
                              set("/match/frame/pendingChoice/budget", -1)}),
                       false},
        ProjectionCase{"CombatWithPrompts", kV3A,
                       edits({set("/match/frame/pendingChoice", combatChoice({target("u3")})),
                              set("/match/frame/pendingChoice/prompts", Json::array())}),
                       false}),
    caseName);

}  // namespace
}  // namespace lumenfall::duel::testing
