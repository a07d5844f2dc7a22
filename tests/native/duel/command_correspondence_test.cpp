// The correspondence rule between a command and an enabled offered action, and the send-time
// refusals built on it.
#include "client/duel/command_correspondence.h"
#include "client/duel/send_checks.h"

#include "tests/native/duel/duel_fixtures.h"

namespace lumenfall::duel::testing {
namespace {

// Checks two layers that decide whether a duel command may go out: commandMatchesOffer compares
// one command with one offered action, and packetSendRefusal and commandSendRefusal turn a failed
// check into a message. The match rows load a fixture, apply an Edit, read projection and command,
// find the action by id and compare the verdict. The refusal tests pass a SendState, made of a
// projection pointer and a pending flag, and compare the returned text or its absence. Both layers
// lean on the same JSON fixtures, so a changed id, window or action position there changes results
// here.
const Json kCombatChoice = Json::parse(R"({"active":true,"choiceId":"combat-1","kind":"combat-allocation",
  "fieldLocationId":"x","side":"defender","budget":2,
  "targets":[{"unitObjectId":"u3","lethalNeed":2},{"unitObjectId":"u4","lethalNeed":1}]})");

// The v3-actions-1 fixture during combat damage assignment, with the assignment enabled.
Edit combat() {
  // The paths depend on the fixture's layout: /actions/7 has to be a-assign, the action the Assign
  // rows look up, so inserting an action before it would enable the wrong one. Steps run in list
  // order. Rows that adjust the choice further, such as AssignNobodyWithNoBudget, put combat()
  // first because it replaces the whole pendingChoice.
  return edits(
      {set("/match/frame/pendingChoice", kCombatChoice), set("/actions/7/enabled", true), erase("/actions/7/reason")});
}

struct MatchCase {
  // Becomes the last part of the test name, so it must be unique in the table and limited to
  // characters GoogleTest accepts.
  const char* name;
  const char* fixture;
  // Runs on the JSON before it is read, so the edited fixture must still be a projection that
  // readDuelProjection accepts. Null leaves the fixture as loaded.
  Edit edit;
  const char* actionId;
  // JSON text that must parse and be valid under the fixture's profile, even in rows that expect
  // no match.
  const char* command;
  bool matches;
};

class DuelCommandMatchesOfferTest : public ::testing::TestWithParam<MatchCase> {};

// The ASSERTs stop a row whose projection, command or action cannot be built. A row expecting
// false therefore shows that the match itself was refused, not that its input was malformed.
TEST_P(DuelCommandMatchesOfferTest, AppliesTheRowOfTheCommandType) {
  const MatchCase& c = GetParam();
  Json value = loadFixture(c.fixture);
  // Calling an empty std::function throws, and many rows pass nullptr here.
  if (c.edit) c.edit(value);
  const std::optional<DuelProjection> projection = readDuelProjection(value);
  ASSERT_TRUE(projection.has_value());
  // The profile follows from the projection's schema, so a window command paired with a payment
  // fixture would stop at the next ASSERT instead of counting as a mismatch.
  const std::optional<DuelCommand> command =
      readDuelCommand(Json::parse(c.command), commandProfileOf(projection->projectionSchema));
  ASSERT_TRUE(command.has_value());
  const OfferedAction* action = nullptr;
  // Iterating by reference keeps the pointer aimed into projection->actions, which outlives the
  // comparison; a copy per step would leave it dangling.
  for (const OfferedAction& offered : projection->actions) {
    if (offered.id == c.actionId) action = &offered;
  }
  // Catches a mistyped actionId before the pointer is dereferenced.
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(commandMatchesOffer(*command, *action, *projection), c.matches);
}

// Most false rows differ from a matching one in a single detail. PayWithPlan matches although its
// plan names requirement 7 and amount 9, so the plan's content takes no part in the match. For
// combat the budget is 2 over u3 and u4: 1+1 matches, 2+1=3 is over budget, and 2 on u3 alone is
// refused although it adds up to 2, because u4 has no entry. With no targets and budget 0, an
// empty assignment matches. MoveIneligibleUnit and Move show that u2 may go to bf-1 but not to
// bf-2.
INSTANTIATE_TEST_SUITE_P(
    Duel, DuelCommandMatchesOfferTest,
    ::testing::Values(
        MatchCase{"MulliganOfNothing", kV2, nullptr, "a-mulligan", R"({"type":"mulligan","selectedUIDs":[]})", true},
        MatchCase{"MulliganOfTwo", kV2, nullptr, "a-mulligan", R"({"type":"mulligan","selectedUIDs":["h3","h1"]})",
                  true},
        MatchCase{"MulliganOfUnofferedCard", kV2, set("/actions/0/selectableUIDs", {"h1", "h2"}), "a-mulligan",
                  R"({"type":"mulligan","selectedUIDs":["h3"]})", false},
        MatchCase{"MulliganDisabled", kV2, set("/actions/0/enabled", false), "a-mulligan",
                  R"({"type":"mulligan","selectedUIDs":[]})", false},
        MatchCase{"EnergySameRune", kV1, nullptr, "a-energy", R"({"type":"rune-energy","uid":"r1"})", true},
        MatchCase{"EnergyOtherRune", kV1, nullptr, "a-energy", R"({"type":"rune-energy","uid":"r2"})", false},
        MatchCase{"PowerForEnergyAction", kV1, nullptr, "a-energy", R"({"type":"rune-power","uid":"r1"})", false},
        MatchCase{"GoldDisabled", kV1, nullptr, "a-gold", R"({"type":"gold-power","uid":"g2"})", false},
        MatchCase{"PaySamePayment", kV1, nullptr, "a-pay", R"({"type":"pay-pending","paymentId":"pay-1"})", true},
        MatchCase{"PayWithPlan", kV1, nullptr, "a-pay",
                  R"({"type":"pay-pending","paymentId":"pay-1","plan":{"power":[
                      {"requirementIndex":7,"from":"any","amount":9}]}})",
                  true},
        MatchCase{"PayOtherPayment", kV1, nullptr, "a-pay", R"({"type":"pay-pending","paymentId":"pay-2"})", false},
        MatchCase{"PlayCard", kV3A, nullptr, "a-play", R"({"type":"play-card","cardUID":"h1","windowId":"w-7"})", true},
        MatchCase{"PlayCardOtherWindow", kV3A, nullptr, "a-play",
                  R"({"type":"play-card","cardUID":"h1","windowId":"w-6"})", false},
        MatchCase{"PlayOtherCard", kV3A, nullptr, "a-play", R"({"type":"play-card","cardUID":"h2","windowId":"w-7"})",
                  false},
        MatchCase{"Ability", kV3A, nullptr, "a-ability",
                  R"({"type":"activate-ability","sourceObjectId":"u1","abilityOptionId":"ab-1","windowId":"w-7"})",
                  true},
        MatchCase{"AbilityOtherOption", kV3A, nullptr, "a-ability",
                  R"({"type":"activate-ability","sourceObjectId":"u1","abilityOptionId":"ab-2","windowId":"w-7"})",
                  false},
        MatchCase{"AbilityOtherSource", kV3A, nullptr, "a-ability",
                  R"({"type":"activate-ability","sourceObjectId":"u2","abilityOptionId":"ab-1","windowId":"w-7"})",
                  false},
        MatchCase{"PassPriority", kV3A, nullptr, "a-pass", R"({"type":"pass-priority","windowId":"w-7"})", true},
        MatchCase{"PassFocusForPriority", kV3A, nullptr, "a-pass", R"({"type":"pass-focus","windowId":"w-7"})", false},
        MatchCase{"EndTurnDisabled", kV3A, nullptr, "a-end", R"({"type":"end-turn","windowId":"w-7"})", false},
        MatchCase{"EndTurnEnabled", kV3A, set("/actions/4/enabled", true), "a-end",
                  R"({"type":"end-turn","windowId":"w-7"})", true},
        MatchCase{"Move", kV3A, nullptr, "a-move",
                  R"({"type":"standard-move","windowId":"w-7","unitUIDs":["u2","u1"],
                      "destinationLocationId":"[\"duel-battlefield\",\"bf-1\"]"})",
                  true},
        MatchCase{"MoveIneligibleUnit", kV3A, nullptr, "a-move",
                  R"({"type":"standard-move","windowId":"w-7","unitUIDs":["u2"],
                      "destinationLocationId":"[\"duel-battlefield\",\"bf-2\"]"})",
                  false},
        MatchCase{"MoveUnselectableUnit", kV3A, set("/actions/5/selectableUnitUIDs", {"u2"}), "a-move",
                  R"({"type":"standard-move","windowId":"w-7","unitUIDs":["u1"],
                      "destinationLocationId":"[\"duel-battlefield\",\"bf-2\"]"})",
                  false},
        MatchCase{"MoveToUnofferedDestination", kV3A, nullptr, "a-move",
                  R"({"type":"standard-move","windowId":"w-7","unitUIDs":["u1"],
                      "destinationLocationId":"[\"duel-base\",\"p2\"]"})",
                  false},
        MatchCase{"MoveOtherWindow", kV3A, nullptr, "a-move",
                  R"({"type":"standard-move","windowId":"w-1","unitUIDs":["u1"],
                      "destinationLocationId":"[\"duel-battlefield\",\"bf-1\"]"})",
                  false},
        MatchCase{"Answer", kV3A, nullptr, "a-answer",
                  R"({"type":"answer-pending-choice","choiceId":"choice-1","answers":[
                      {"promptId":"pr-target","optionIds":[]},{"promptId":"pr-mode","optionIds":["o-draw"]}]})",
                  true},
        MatchCase{"AnswerTwoTargets", kV3A, nullptr, "a-answer",
                  R"({"type":"answer-pending-choice","choiceId":"choice-1","answers":[
                      {"promptId":"pr-mode","optionIds":["o-draw"]},{"promptId":"pr-target","optionIds":["o-u5","o-u4"]}]})",
                  true},
        MatchCase{"AnswerMissingPrompt", kV3A, nullptr, "a-answer",
                  R"({"type":"answer-pending-choice","choiceId":"choice-1","answers":[
                      {"promptId":"pr-mode","optionIds":["o-draw"]}]})",
                  false},
        MatchCase{"AnswerUnknownPrompt", kV3A, nullptr, "a-answer",
                  R"({"type":"answer-pending-choice","choiceId":"choice-1","answers":[
                      {"promptId":"pr-mode","optionIds":["o-draw"]},{"promptId":"pr-x","optionIds":[]}]})",
                  false},
        MatchCase{"AnswerExtraPrompt", kV3A, nullptr, "a-answer",
                  R"({"type":"answer-pending-choice","choiceId":"choice-1","answers":[
                      {"promptId":"pr-mode","optionIds":["o-draw"]},{"promptId":"pr-target","optionIds":[]},
                      {"promptId":"pr-x","optionIds":[]}]})",
                  false},
        MatchCase{"AnswerTooFewOptions", kV3A, nullptr, "a-answer",
                  R"({"type":"answer-pending-choice","choiceId":"choice-1","answers":[
                      {"promptId":"pr-mode","optionIds":[]},{"promptId":"pr-target","optionIds":[]}]})",
                  false},
        MatchCase{"AnswerTooManyOptions", kV3A, nullptr, "a-answer",
                  R"({"type":"answer-pending-choice","choiceId":"choice-1","answers":[
                      {"promptId":"pr-mode","optionIds":["o-draw","o-damage"]},{"promptId":"pr-target","optionIds":[]}]})",
                  false},
        MatchCase{"AnswerOptionOfOtherPrompt", kV3A, nullptr, "a-answer",
                  R"({"type":"answer-pending-choice","choiceId":"choice-1","answers":[
                      {"promptId":"pr-mode","optionIds":["o-u4"]},{"promptId":"pr-target","optionIds":[]}]})",
                  false},
        MatchCase{"AnswerOtherChoice", kV3A, set("/actions/6/choiceId", "choice-2"), "a-answer",
                  R"({"type":"answer-pending-choice","choiceId":"choice-2","answers":[
                      {"promptId":"pr-mode","optionIds":["o-draw"]},{"promptId":"pr-target","optionIds":[]}]})",
                  false},
        MatchCase{"AnswerDuringCombat", kV3A, edits({combat(), set("/actions/6/choiceId", "combat-1")}), "a-answer",
                  R"({"type":"answer-pending-choice","choiceId":"combat-1","answers":[]})", false},
        MatchCase{"AssignOneEach", kV3A, combat(), "a-assign",
                  R"({"type":"assign-combat-damage","choiceId":"combat-1","assignments":[
                      {"unitObjectId":"u4","amount":1},{"unitObjectId":"u3","amount":1}]})",
                  true},
        MatchCase{"AssignOneTargetOnly", kV3A, combat(), "a-assign",
                  R"({"type":"assign-combat-damage","choiceId":"combat-1","assignments":[
                      {"unitObjectId":"u3","amount":2}]})",
                  false},
        MatchCase{"AssignOverBudget", kV3A, combat(), "a-assign",
                  R"({"type":"assign-combat-damage","choiceId":"combat-1","assignments":[
                      {"unitObjectId":"u3","amount":2},{"unitObjectId":"u4","amount":1}]})",
                  false},
        MatchCase{"AssignToNonTarget", kV3A, combat(), "a-assign",
                  R"({"type":"assign-combat-damage","choiceId":"combat-1","assignments":[
                      {"unitObjectId":"u3","amount":1},{"unitObjectId":"u5","amount":1}]})",
                  false},
        MatchCase{"AssignHugeAmounts", kV3A, combat(), "a-assign",
                  R"({"type":"assign-combat-damage","choiceId":"combat-1","assignments":[
                      {"unitObjectId":"u3","amount":9007199254740991},{"unitObjectId":"u4","amount":9007199254740991}]})",
                  false},
        MatchCase{"AssignWithoutCombat", kV3A, edits({set("/actions/7/enabled", true)}), "a-assign",
                  R"({"type":"assign-combat-damage","choiceId":"combat-1","assignments":[]})", false},
        MatchCase{"AssignNobodyWithNoBudget", kV3A,
                  edits({combat(), set("/match/frame/pendingChoice/targets", Json::array()),
                         set("/match/frame/pendingChoice/budget", 0)}),
                  "a-assign", R"({"type":"assign-combat-damage","choiceId":"combat-1","assignments":[]})", true}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

// The command is filled in by hand instead of going through readDuelCommand, so no profile check
// can reject it first and the schema test inside commandMatchesOffer is what gets exercised.
TEST(DuelCommandMatchesOfferSchemaTest, WindowRowsNeedTheWindowSchema) {
  DuelProjection projection = readFixture(kV3A);
  // Taken by position, so the third action of the fixture must stay the pass-priority one. It is a
  // copy, independent of the later change to projection.
  const OfferedAction pass = projection.actions[2];
  DuelCommand command;
  command.type = CommandType::PassPriority;
  command.windowId = "w-7";
  EXPECT_TRUE(commandMatchesOffer(command, pass, projection));
  // Changes nothing but the schema; the action, its window and the command stay equal, so the
  // flipped verdict can come from the schema alone.
  projection.projectionSchema = ProjectionSchema::V3;
  EXPECT_FALSE(commandMatchesOffer(command, pass, projection));
}

// Send-time refusals, in their order.
constexpr const char* kStale = "牌桌状态已更新或动作协议不一致，请重新选择。";
// Expected from commandSendRefusal when the command does not fit the profile. A malformed command
// inside a packet yields kStale instead.
constexpr const char* kInvalid = "Duel 操作数据无效，操作未发送。";
constexpr const char* kPending = "上一条操作仍在确认中，请稍候。";
// Covers both a missing projection and a match that has ended.
constexpr const char* kNotActionable = "尚未收到当前会话的可操作 Duel 牌桌状态。";
constexpr const char* kNotOffered = "当前 Duel 操作不在服务端提供的可用选项中。";

// Version 31 is the one the v3-actions-1 fixture agrees with: the same packet with 30 is refused
// as stale. The profile is fixed, whichever projection the packet is later checked against.
Json packetOf(Json command, int version = 31) {
  return {{"type", "duel-command"},     {"commandProfile", "duel-command-v3-actions-1"},
          {"requestId", "p4-req-a-1"},  {"commandId", "p4-cmd-a-1"},
          {"expectedVersion", version}, {"command", std::move(command)}};
}

const Json kPass = {{"type", "pass-priority"}, {"windowId", "w-7"}};

// Keeps "no refusal" apart from any text and copies the view into an owned string, so results
// compare by content with the constants above or with std::nullopt.
std::optional<std::string> refusal(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return std::string(*text);
}

// Starts from a packet that passes, then spoils one condition at a time, so each message can be
// traced to its cause.
TEST(DuelSendChecksTest, PacketRefusalsComeInOrder) {
  const DuelProjection windowProjection = readFixture(kV3A);
  const DuelProjection paymentProjection = readFixture(kV3);
  // Holds the address of windowProjection, which therefore has to live as long as ready is used.
  const SendState ready{&windowProjection, false};

  EXPECT_EQ(refusal(packetSendRefusal(packetOf(kPass), ready)), std::nullopt);
  EXPECT_EQ(refusal(packetSendRefusal(packetOf(kPass, 30), ready)), kStale);
  // The missing windowId makes the command itself invalid, yet a packet reports this as stale.
  EXPECT_EQ(refusal(packetSendRefusal(packetOf({{"type", "pass-priority"}}), ready)), kStale);
  // The packet still names the v3-actions-1 profile while the projection has the V3 schema, which
  // takes payment commands only.
  EXPECT_EQ(refusal(packetSendRefusal(packetOf(kPass, 7), {&paymentProjection, false})), kStale);
  EXPECT_EQ(refusal(packetSendRefusal(packetOf(kPass), {nullptr, false})), kStale);
  EXPECT_EQ(refusal(packetSendRefusal(packetOf(kPass), {&windowProjection, true})), kPending);
  // Well formed and in the right window, but the fixture offers no matching enabled action, so the
  // refusal comes from the offer check.
  EXPECT_EQ(refusal(packetSendRefusal(packetOf({{"type", "pass-focus"}, {"windowId", "w-7"}}), ready)), kNotOffered);
}

// Pairs of faults fix the order: an invalid command is reported before a missing projection, and
// so is a pending one.
TEST(DuelSendChecksTest, CommandRefusalsComeInOrder) {
  const DuelProjection windowProjection = readFixture(kV3A);
  const DuelProjection paymentProjection = readFixture(kV3);
  const Json energy = {{"type", "rune-energy"}, {"uid", "r2"}};

  EXPECT_EQ(refusal(commandSendRefusal(energy, {&paymentProjection, false})), std::nullopt);
  // A window command is outside the profile of a V3 projection, so it is invalid rather than not
  // offered.
  EXPECT_EQ(refusal(commandSendRefusal(kPass, {&paymentProjection, false})), kInvalid);
  EXPECT_EQ(refusal(commandSendRefusal(kPass, {&windowProjection, false})), std::nullopt);
  // With no projection a window command is already invalid, while the payment command on the next
  // line passes that check and fails for want of a table state.
  EXPECT_EQ(refusal(commandSendRefusal(kPass, {nullptr, false})), kInvalid);
  EXPECT_EQ(refusal(commandSendRefusal(energy, {nullptr, false})), kNotActionable);
  EXPECT_EQ(refusal(commandSendRefusal(energy, {&paymentProjection, true})), kPending);
  // Both faults apply here, and the pending message wins.
  EXPECT_EQ(refusal(commandSendRefusal(energy, {nullptr, true})), kPending);
  EXPECT_EQ(refusal(commandSendRefusal({{"type", "rune-energy"}, {"uid", "r1"}}, {&paymentProjection, false})),
            kNotOffered);

  // An ended match without actions could also count as "not offered"; the expected text shows that
  // the phase is judged before the offers.
  Json ended = loadFixture(kV3);
  ended["match"]["frame"]["phase"] = "ended";
  ended["actions"] = Json::array();
  // value() throws if the edited fixture is no longer accepted, so a broken setup fails the test
  // instead of comparing against a default projection.
  const DuelProjection endedProjection = readDuelProjection(ended).value();
  EXPECT_EQ(refusal(commandSendRefusal(energy, {&endedProjection, false})), kNotActionable);
}

}  // namespace
}  // namespace lumenfall::duel::testing
