// From an offered action and the player's selection to a command, a packet, or the reason why not.
#include "client/duel/command_builder.h"
#include "client/duel/send_checks.h"

#include "tests/native/duel/duel_fixtures.h"

namespace lumenfall::duel::testing {
namespace {

// The fields are the connection status, whether a command is still in flight, whether the
// projection is usable and whether the match is over. The gate test below shows this by clearing
// them one after the other. kOpen blocks nothing, so a problem found with it comes from the
// action, the choice or the selection.
const ActionGate kOpen{ConnectionStatus::Connected, false, true, false};
// Fixed ids let a whole packet be compared with literal JSON.
const PacketIds kIds{"p4-req-x-1", "p4-cmd-x-1"};

// The two targets need 2 + 1 = 3 points but the budget is 2, so they cannot both be given their
// full need. That makes the way the points are split matter in the send-time test.
const Json kCombatChoice = Json::parse(R"({"active":true,"choiceId":"combat-1","kind":"combat-allocation",
  "fieldLocationId":"x","side":"attacker","budget":2,
  "targets":[{"unitObjectId":"u3","lethalNeed":2},{"unitObjectId":"u4","lethalNeed":1}]})");

// The window-action fixture; with `combat`, in combat damage assignment with that action enabled.
DuelProjection windowProjection(bool combat = false) {
  // The choice and the action have to change together: a-assign is disabled in the fixture, and
  // its reason would no longer apply in combat.
  Json value = loadFixture(kV3A);
  if (combat) {
    value["match"]["frame"]["pendingChoice"] = kCombatChoice;
    value["actions"][7]["enabled"] = true;
    value["actions"][7].erase("reason");
  }
  return readDuelProjection(value).value();
}

// Returns a reference into the projection, which must therefore outlive it; callers keep the
// projection in a local variable. An unknown id records a failure without stopping the test, and
// the first action is returned just so that there is something to refer to. The list must not be
// empty.
const OfferedAction& actionOf(const DuelProjection& projection, std::string_view id) {
  for (const OfferedAction& action : projection.actions) {
    if (action.id == id) return action;
  }
  ADD_FAILURE() << "no action " << id;
  return projection.actions.front();
}

std::string battlefield(const char* instance) {
  return field(instance);
}

// A destination of nullopt means that the player has not chosen one yet, which is a different case
// from choosing a location that is not offered.
ActionSelection move(std::vector<std::string> units, std::optional<std::string> destination) {
  ActionSelection selection;
  selection.moveUnitUIDs = std::move(units);
  selection.moveDestinationLocationId = std::move(destination);
  return selection;
}

// The picks are keyed by prompt id. The map sorts its keys, so the order in which a test lists the
// prompts has no effect; the order of options within a prompt is kept.
ActionSelection answers(std::map<std::string, std::vector<std::string>, std::less<>> picked) {
  ActionSelection selection;
  selection.choiceOptionIds = std::move(picked);
  return selection;
}

// Amounts are doubles so that tests can enter fractions and values beyond the exact integer range.
// Entries are assigned one by one, so a unit listed twice keeps its later amount.
ActionSelection amounts(std::vector<std::pair<std::string, double>> entries) {
  ActionSelection selection;
  for (auto& [unit, amount] : entries) selection.allocationAmounts[unit] = amount;
  return selection;
}

// The gates start with four faults at once and lose the one just reported at each step, which pins
// the order: unusable projection, finished match, connection, command in flight. For example, the
// second gate is also disconnected and busy, yet reports the finished match. The pass action has
// no problem of its own, as the open gate at the end shows.
TEST(DuelSelectionProblemTest, GateTextsComeFirstInTheirOrder) {
  const DuelProjection projection = windowProjection();
  const OfferedAction& pass = actionOf(projection, "a-pass");
  const auto problem = [&](ActionGate gate) { return selectionProblem(pass, {}, pendingChoiceOf(projection), gate); };
  EXPECT_EQ(problem({ConnectionStatus::Disconnected, true, false, true}), "投影数据异常，动作面板已只读");
  EXPECT_EQ(problem({ConnectionStatus::Disconnected, true, true, true}), "对局已结束");
  EXPECT_EQ(problem({ConnectionStatus::Disconnected, true, true, false}), "连接已断开，动作面板已只读");
  EXPECT_EQ(problem({ConnectionStatus::Connecting, true, true, false}), "正在连接，请稍候");
  EXPECT_EQ(problem({ConnectionStatus::Reconnecting, true, true, false}), "正在重连，动作面板已只读");
  EXPECT_EQ(problem({ConnectionStatus::Connected, true, true, false}), "指令处理中，请稍候");
  EXPECT_EQ(problem(kOpen), std::nullopt);
}

TEST(DuelSelectionProblemTest, DisabledActionsGiveTheirReason) {
  const DuelProjection projection = windowProjection();
  const PendingChoice* choice = pendingChoiceOf(projection);
  // A disabled action shows its own reason if it has one, as a-focus does; the other two get the
  // general text. a-power is also an action for which windowCommandFor builds nothing.
  EXPECT_EQ(selectionProblem(actionOf(projection, "a-focus"), {}, choice, kOpen), "当前没有焦点");
  EXPECT_EQ(selectionProblem(actionOf(projection, "a-end"), {}, choice, kOpen), "该动作当前不可用");
  EXPECT_EQ(selectionProblem(actionOf(projection, "a-power"), {}, choice, kOpen), "该动作当前不可用");
  for (const char* id : {"a-play", "a-ability", "a-pass"}) {
    EXPECT_EQ(selectionProblem(actionOf(projection, id), {}, choice, kOpen), std::nullopt) << id;
  }
}

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// made of letters, digits or underscores. combat picks the projection, and a problem of nullopt
// means that the selection may be sent.
struct SelectionCase {
  const char* name;
  const char* actionId;
  bool combat;
  ActionSelection selection;
  std::optional<std::string> problem;
};

// The move rows fix the order of checks: no units, then a unit that cannot be selected, then the
// destination, then whether the units may go there. With u3 picked and no destination the unit is
// reported, not the destination. u1 may go to bf-2, but u1 and u2 together may not, while bf-1
// takes both.
class DuelSelectionProblemRowsTest : public ::testing::TestWithParam<SelectionCase> {};

// In the answer rows pr-mode needs exactly one option, so none and two both fail. pr-target may be
// left out, but an unknown option, a repeated one or a third pick fails. During combat the same
// answer finds no prompts to belong to.
TEST_P(DuelSelectionProblemRowsTest, NamesTheFirstProblem) {
  const SelectionCase& c = GetParam();
  const DuelProjection projection = windowProjection(c.combat);
  EXPECT_EQ(selectionProblem(actionOf(projection, c.actionId), c.selection, pendingChoiceOf(projection), kOpen),
            c.problem);
}

// Damage entries are checked in the order entered, first the target and then the number: u9 with
// 0.5 is reported as a wrong target, while u3 with 0.5 ahead of u9 is reported as a wrong number.
// Zeros are skipped, so zeros alone count as nothing entered. An amount may be at most 2^53 - 1 =
// 9007199254740991; one more is refused as a number. Two amounts at that limit pass one by one and
// then fail as a sum over the budget of 2. Spending less than the budget is no problem here.
INSTANTIATE_TEST_SUITE_P(
    Duel, DuelSelectionProblemRowsTest,
    ::testing::Values(
        SelectionCase{"MoveNothing", "a-move", false, move({}, battlefield("bf-1")), "请选择要移动的单位"},
        SelectionCase{"MoveUnselectable", "a-move", false, move({"u1", "u3"}, std::nullopt),
                      "所选单位无法移动到该目的地"},
        SelectionCase{"MoveNowhere", "a-move", false, move({"u2"}, std::nullopt), "请选择目的地"},
        SelectionCase{"MoveToUnoffered", "a-move", false, move({"u2"}, base("p2")), "请选择目的地"},
        SelectionCase{"MoveIneligible", "a-move", false, move({"u1", "u2"}, battlefield("bf-2")),
                      "所选单位无法移动到该目的地"},
        SelectionCase{"MoveReady", "a-move", false, move({"u2", "u1"}, battlefield("bf-1")), std::nullopt},
        SelectionCase{"AnswerComplete", "a-answer", false, answers({{"pr-mode", {"o-draw"}}}), std::nullopt},
        SelectionCase{"AnswerMissingRequired", "a-answer", false, answers({{"pr-target", {"o-u4"}}}), "请完成本项选择"},
        SelectionCase{"AnswerTwoForOne", "a-answer", false, answers({{"pr-mode", {"o-draw", "o-damage"}}}),
                      "请完成本项选择"},
        SelectionCase{"AnswerUnknownOption", "a-answer", false,
                      answers({{"pr-mode", {"o-draw"}}, {"pr-target", {"o-u9"}}}), "请完成本项选择"},
        SelectionCase{"AnswerRepeatedOption", "a-answer", false,
                      answers({{"pr-mode", {"o-draw"}}, {"pr-target", {"o-u4", "o-u4"}}}), "请完成本项选择"},
        SelectionCase{"AnswerTooMany", "a-answer", false,
                      answers({{"pr-mode", {"o-draw"}}, {"pr-target", {"o-u4", "o-u5", "o-u3"}}}), "请完成本项选择"},
        SelectionCase{"AnswerDuringCombat", "a-answer", true, answers({{"pr-mode", {"o-draw"}}}),
                      "选择数据不可用，等待服务器更新"},
        SelectionCase{"AssignWhileDisabled", "a-assign", false, amounts({{"u3", 1}}), "等待战斗"},
        SelectionCase{"AssignOneEach", "a-assign", true, amounts({{"u3", 1}, {"u4", 1}}), std::nullopt},
        SelectionCase{"AssignTwoAndZero", "a-assign", true, amounts({{"u3", 2}, {"u4", 0}}), std::nullopt},
        SelectionCase{"AssignBelowBudget", "a-assign", true, amounts({{"u3", 1}}), std::nullopt},
        SelectionCase{"AssignNothing", "a-assign", true, amounts({}), "请填写分配数量"},
        SelectionCase{"AssignOnlyZeros", "a-assign", true, amounts({{"u3", 0}}), "请填写分配数量"},
        SelectionCase{"AssignOverBudget", "a-assign", true, amounts({{"u3", 2}, {"u4", 1}}), "分配超过预算"},
        SelectionCase{"AssignToNonTarget", "a-assign", true, amounts({{"u3", 1}, {"u5", 1}}),
                      "分配目标不在服务器目标列表中"},
        SelectionCase{"AssignFraction", "a-assign", true, amounts({{"u3", 1.5}}), "分配数量必须是正整数"},
        SelectionCase{"AssignNegative", "a-assign", true, amounts({{"u3", -1}}), "分配数量必须是正整数"},
        SelectionCase{"AssignBeyondSafe", "a-assign", true, amounts({{"u3", 9007199254740992.0}}),
                      "分配数量必须是正整数"},
        SelectionCase{"AssignSumBeyondSafe", "a-assign", true,
                      amounts({{"u3", 9007199254740991.0}, {"u4", 9007199254740991.0}}), "分配超过预算"},
        SelectionCase{"AssignNonTargetBeforeFraction", "a-assign", true, amounts({{"u9", 0.5}, {"u3", 0.5}}),
                      "分配目标不在服务器目标列表中"},
        SelectionCase{"AssignFractionBeforeNonTarget", "a-assign", true, amounts({{"u3", 0.5}, {"u9", 1}}),
                      "分配数量必须是正整数"}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) { return std::string(info.param.name); });

TEST(DuelSelectionProblemTest, PromptsWithoutOptionsAndOtherChoices) {
  const DuelProjection projection = windowProjection();
  const OfferedAction& answer = actionOf(projection, "a-answer");
  // A copy, because the choice belongs to the const projection. Emptying the options of the second
  // prompt blocks the answer even though that prompt could have been left without a pick.
  PendingChoice choice = *pendingChoiceOf(projection);
  choice.prompts[1].options.clear();
  EXPECT_EQ(selectionProblem(answer, answers({{"pr-mode", {"o-draw"}}}), &choice, kOpen), "暂无可选选项");
  choice.choiceId = "choice-2";
  EXPECT_EQ(selectionProblem(answer, {}, &choice, kOpen), "选择数据不可用，等待服务器更新");
  EXPECT_EQ(selectionProblem(answer, {}, nullptr, kOpen), "选择数据不可用，等待服务器更新");
  // The matching id is put back so that the kind alone causes the refusal.
  choice.kind = PendingChoiceKind::Hidden;
  choice.choiceId = "choice-1";
  EXPECT_EQ(selectionProblem(answer, {}, &choice, kOpen), "选择数据不可用，等待服务器更新");
}

TEST(DuelSelectionProblemTest, NothingToAssignFromAnEmptyBudget) {
  const DuelProjection projection = windowProjection(true);
  const OfferedAction& assign = actionOf(projection, "a-assign");
  PendingChoice choice = *pendingChoiceOf(projection);
  // With a budget of 2 an empty selection is asked to fill in amounts. With 0 there is nothing to
  // hand out, so the empty selection passes, and a single point is already too much because 1 > 0.
  choice.budget = 0;
  EXPECT_EQ(selectionProblem(assign, {}, &choice, kOpen), std::nullopt);
  EXPECT_EQ(selectionProblem(assign, amounts({{"u3", 1}}), &choice, kOpen), "分配超过预算");
}

TEST(DuelWindowCommandTest, CopiesTheActionFields) {
  const DuelProjection projection = windowProjection();
  const PendingChoice* choice = pendingChoiceOf(projection);
  // A null Json stands for no command, so both outcomes can be compared in the same way.
  const auto built = [&](const char* id, const ActionSelection& selection = {}) {
    const std::optional<DuelCommand> command = windowCommandFor(actionOf(projection, id), selection, choice);
    return command ? toJson(*command) : Json();
  };
  EXPECT_EQ(built("a-play"), Json::parse(R"({"type":"play-card","cardUID":"h1","windowId":"w-7"})"));
  EXPECT_EQ(built("a-ability"), Json::parse(R"({"type":"activate-ability","sourceObjectId":"u1",
                                                "abilityOptionId":"ab-1","windowId":"w-7"})"));
  EXPECT_EQ(built("a-pass"), Json::parse(R"({"type":"pass-priority","windowId":"w-7"})"));
  // a-focus and a-end are disabled in this projection and still yield commands. windowCommandFor
  // does not look at that; selectionProblem does, so it has to be asked before anything is sent.
  EXPECT_EQ(built("a-focus"), Json::parse(R"({"type":"pass-focus","windowId":"w-7"})"));
  EXPECT_EQ(built("a-end"), Json::parse(R"({"type":"end-turn","windowId":"w-7"})"));
  EXPECT_EQ(built("a-power"), Json());
  // Units keep the order in which they were picked, u2 before u1. With a missing destination or no
  // units there is no command at all.
  EXPECT_EQ(built("a-move", move({"u2", "u1"}, battlefield("bf-1"))),
            Json::parse(R"({"type":"standard-move","windowId":"w-7","unitUIDs":["u2","u1"],
                            "destinationLocationId":"[\"duel-battlefield\",\"bf-1\"]"})"));
  EXPECT_EQ(built("a-move", move({"u2"}, std::nullopt)), Json());
  EXPECT_EQ(built("a-move", move({}, battlefield("bf-1"))), Json());
  // One answer per prompt in prompt order, options in the order picked, empty when none.
  EXPECT_EQ(built("a-answer", answers({{"pr-target", {"o-u5", "o-u4"}}, {"pr-x", {"o-1"}}})),
            Json::parse(R"({"type":"answer-pending-choice","choiceId":"choice-1","answers":[
                            {"promptId":"pr-mode","optionIds":[]},
                            {"promptId":"pr-target","optionIds":["o-u5","o-u4"]}]})"));
  // The pending choice here consists of prompts, not combat damage, so there are no targets to
  // assign to.
  EXPECT_EQ(built("a-assign", amounts({{"u3", 1}})), Json());
}

// Traced through the entries: u4 gets 1, u9 is no target and is dropped, u3 starts at 0 and is
// overwritten with 2, and u5 is dropped as well. The result adds up to 3 with a budget of 2, so
// the builder does not enforce the budget; that is left to selectionProblem.
TEST(DuelWindowCommandTest, AssignsPositiveAmountsToTargetsInEntryOrder) {
  const DuelProjection projection = windowProjection(true);
  const std::optional<DuelCommand> command =
      windowCommandFor(actionOf(projection, "a-assign"),
                       amounts({{"u4", 1}, {"u9", 3}, {"u3", 0}, {"u5", 1.5}, {"u3", 2}}), pendingChoiceOf(projection));
  ASSERT_TRUE(command.has_value());
  // Re-entering u3 keeps its first position, as in any insertion-ordered map.
  EXPECT_EQ(toJson(*command), Json::parse(R"({"type":"assign-combat-damage","choiceId":"combat-1",
      "assignments":[{"unitObjectId":"u4","amount":1},{"unitObjectId":"u3","amount":2}]})"));
  EXPECT_FALSE(windowCommandFor(actionOf(projection, "a-answer"), {}, pendingChoiceOf(projection)));
}

TEST(DuelCommandPacketForTest, WrapsACheckedCommand) {
  const DuelProjection projection = windowProjection();
  // The state version of the projection, 31, becomes expectedVersion, which ties the command to
  // the state the player was looking at. The finished packet is then put through the send check in
  // its JSON form.
  const std::optional<CommandPacket> packet = commandPacketFor(
      actionOf(projection, "a-pass"), {}, pendingChoiceOf(projection), kOpen, projection.match.stateVersion, kIds);
  ASSERT_TRUE(packet.has_value());
  EXPECT_EQ(toJson(*packet), Json::parse(R"({"type":"duel-command","commandProfile":"duel-command-v3-actions-1",
      "requestId":"p4-req-x-1","commandId":"p4-cmd-x-1","expectedVersion":31,
      "command":{"type":"pass-priority","windowId":"w-7"}})"));
  EXPECT_EQ(packetSendRefusal(toJson(*packet), {&projection, false}), std::nullopt);
}

TEST(DuelCommandPacketForTest, BuildsNothingItCouldNotSend) {
  const DuelProjection projection = windowProjection();
  const PendingChoice* choice = pendingChoiceOf(projection);
  const ActionGate pending{ConnectionStatus::Connected, true, true, false};
  // Each call breaks one thing: a command in flight, a disabled action, an action that is not a
  // window action, a missing destination, a negative version and a blank request id. The last two
  // have nothing to do with the selection, so the packet needs checks beyond selectionProblem.
  EXPECT_FALSE(commandPacketFor(actionOf(projection, "a-pass"), {}, choice, pending, 31, kIds));
  EXPECT_FALSE(commandPacketFor(actionOf(projection, "a-end"), {}, choice, kOpen, 31, kIds));
  EXPECT_FALSE(commandPacketFor(actionOf(projection, "a-power"), {}, choice, kOpen, 31, kIds));
  EXPECT_FALSE(commandPacketFor(actionOf(projection, "a-move"), move({"u1"}, std::nullopt), choice, kOpen, 31, kIds));
  EXPECT_FALSE(commandPacketFor(actionOf(projection, "a-pass"), {}, choice, kOpen, -1, kIds));
  EXPECT_FALSE(commandPacketFor(actionOf(projection, "a-pass"), {}, choice, kOpen, 31, {" ", "p4-cmd-x-1"}));

  // A destination that is also one of the moved ids passes the panel but not the packet check.
  OfferedAction odd = actionOf(projection, "a-move");
  // Adds the base of p1 both as a selectable unit and as a destination that accepts that same id.
  // The selection then satisfies the panel's rules one by one, and the clash between unitUIDs and
  // destinationLocationId shows up when the finished packet is checked.
  odd.selectableUnitUIDs.push_back(base("p1"));
  odd.destinations.push_back({base("p1"), {base("p1")}});
  const ActionSelection selection = move({base("p1")}, base("p1"));
  EXPECT_EQ(selectionProblem(odd, selection, choice, kOpen), std::nullopt);
  EXPECT_FALSE(commandPacketFor(odd, selection, choice, kOpen, 31, kIds));
}

TEST(DuelCommandPacketForTest, CombatSplitsAreJudgedAgainAtSendTime) {
  const DuelProjection projection = windowProjection(true);
  const OfferedAction& assign = actionOf(projection, "a-assign");
  const SendState state{&projection, false};

  // The zero for u4 is dropped, which leaves one assignment. Giving u3 both points stays within
  // the budget and so gets a packet, but the send check refuses it. One point each passes both.
  const std::optional<CommandPacket> lopsided =
      commandPacketFor(assign, amounts({{"u3", 2}, {"u4", 0}}), pendingChoiceOf(projection), kOpen, 31, kIds);
  ASSERT_TRUE(lopsided.has_value());
  EXPECT_EQ(lopsided->command.assignments.size(), 1u);
  EXPECT_EQ(packetSendRefusal(toJson(*lopsided), state), "当前 Duel 操作不在服务端提供的可用选项中。");

  const std::optional<CommandPacket> even =
      commandPacketFor(assign, amounts({{"u3", 1}, {"u4", 1}}), pendingChoiceOf(projection), kOpen, 31, kIds);
  ASSERT_TRUE(even.has_value());
  EXPECT_EQ(packetSendRefusal(toJson(*even), state), std::nullopt);
}

TEST(DuelCommandPacketForTest, AnswersPromptsLeftEmpty) {
  const DuelProjection projection = windowProjection();
  // pr-target is missing from the selection but still gets an entry with an empty option list,
  // because answers follow the prompts of the choice and not the player's picks. That is why index
  // 1 exists, and the send check accepts it.
  const std::optional<CommandPacket> packet =
      commandPacketFor(actionOf(projection, "a-answer"), answers({{"pr-mode", {"o-damage"}}}),
                       pendingChoiceOf(projection), kOpen, 31, kIds);
  ASSERT_TRUE(packet.has_value());
  EXPECT_EQ(packet->command.answers[1].promptId, "pr-target");
  EXPECT_TRUE(packet->command.answers[1].optionIds.empty());
  EXPECT_EQ(packetSendRefusal(toJson(*packet), {&projection, false}), std::nullopt);
}

TEST(DuelPaymentCommandTest, BuildsOneCommandPerPaymentKind) {
  // The two fixtures cover different phases: the first offers the mulligan, the second the rune,
  // gold and pending payments.
  const DuelProjection setup = readFixture(kV2);
  const DuelProjection playing = readFixture(kV1);
  const auto built = [](const OfferedAction& action, std::vector<std::string> uids = {}) {
    const std::optional<DuelCommand> command = paymentCommandFor(action, uids);
    return command ? toJson(*command) : Json();
  };
  EXPECT_EQ(built(setup.actions[0], {"h2"}), Json::parse(R"({"type":"mulligan","selectedUIDs":["h2"]})"));
  // Keeping the whole hand is a valid mulligan and is sent as an empty list, not left out.
  EXPECT_EQ(built(setup.actions[0]), Json::parse(R"({"type":"mulligan","selectedUIDs":[]})"));
  EXPECT_EQ(built(playing.actions[0]), Json::parse(R"({"type":"rune-energy","uid":"r1"})"));
  EXPECT_EQ(built(playing.actions[1]), Json::parse(R"({"type":"rune-power","uid":"r2"})"));
  EXPECT_EQ(built(playing.actions[2]), Json::parse(R"({"type":"gold-power","uid":"g2"})"));
  EXPECT_EQ(built(playing.actions[3]), Json::parse(R"({"type":"pay-pending","paymentId":"pay-1"})"));
  // A window action gives no payment command, the counterpart of windowCommandFor giving nothing
  // for a-power.
  EXPECT_EQ(built(windowProjection().actions[0]), Json());

  // The state holds a pointer to setup, which must stay alive for the checks. Payments are judged
  // as bare commands, without the packet's ids and version.
  const SendState state{&setup, false};
  EXPECT_EQ(commandSendRefusal(built(setup.actions[0]), state), std::nullopt);
  EXPECT_EQ(commandSendRefusal(built(setup.actions[0], {"h1", "h3"}), state), std::nullopt);
}

// The function returns the new list, so the result has to be assigned back. With a limit of 2, h3
// is ignored while h1 and h2 are marked, without pushing out an older mark. Unmarking h1 still
// works at the limit and leaves h2, after which h3 fits and is added at the end.
TEST(DuelPaymentCommandTest, MulliganMarksToggleUpToTheLimit) {
  std::vector<std::string> marked;
  marked = toggleMulliganMark(marked, "h1", 2);
  marked = toggleMulliganMark(marked, "h2", 2);
  EXPECT_EQ(marked, (std::vector<std::string>{"h1", "h2"}));
  marked = toggleMulliganMark(marked, "h3", 2);
  EXPECT_EQ(marked, (std::vector<std::string>{"h1", "h2"}));
  marked = toggleMulliganMark(marked, "h1", 2);
  EXPECT_EQ(marked, (std::vector<std::string>{"h2"}));
  marked = toggleMulliganMark(marked, "h3", 2);
  EXPECT_EQ(marked, (std::vector<std::string>{"h2", "h3"}));
}

}  // namespace
}  // namespace lumenfall::duel::testing
