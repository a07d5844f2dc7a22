// The actions and choices panel, the timing hint and the resource pool's own rules.
#include <gtest/gtest.h>

#include "client/duel/actions_panel.h"
#include "client/duel/resource_pool.h"
#include "client/duel/timing_hint.h"
#include "tests/native/duel/table_harness.h"

namespace lumenfall::duel::testing {
namespace {

using ui::findByRole;

// Drives the panel without a window: it owns the projection, inputs and selection state, and
// collects the packets sent. The inputs point at the harness's own projection and the packet
// callback captures this, so a harness must stay where it was built; a copied or moved one would
// still refer to the old object.
struct PanelHarness {
  DuelProjection projection;
  ActionsPanelInputs in;
  ActionsPanelState state;
  std::vector<CommandPacket> packets;

  explicit PanelHarness(DuelProjection value, PanelPresentation presentation = PanelPresentation::Panel)
      : projection(std::move(value)) {
    in.projection = &projection;
    in.connectionStatus = ConnectionStatus::Connected;
    in.presentation = presentation;
    in.onPacket = [this](const CommandPacket& packet) { packets.push_back(packet); };
    // The ids are constant, so two packets from one harness carry the same pair. Tests tell
    // packets apart by their command.
    in.packetIds = [] { return PacketIds{"p4-req-x-1", "p4-cmd-x-1"}; };
    // A card without a fixture title shows its bare id, so a missing title appears as a wrong
    // label in the test rather than as a crash.
    in.cardName = [](std::string_view id) {
      const auto found = fixtureTitles().find(std::string(id));
      return found == fixtureTitles().end() ? std::string(id) : found->second;
    };
  }
  // Builds a new tree from the current inputs and state. A tree taken earlier does not follow
  // later presses, so tests render again before checking what changed.
  ui::Node render() {
    return actionsPanel(in, state, [] {});
  }
  // Renders first, so the button is looked up in the tree that matches the current state. When the
  // name is not found, the assertion leaves press alone and the calling test runs on, so later
  // failures may stem from the first one.
  void press(std::string_view name) {
    const ui::Node root = render();
    const ui::Node* button = findByRole(root, "button", name);
    ASSERT_NE(button, nullptr) << name;
    ui::click(*button);
  }
};

// The v3-actions-1 fixture with a combat allocation over two units instead of the play choice.
DuelProjection combatFixture() {
  Json value = loadFixture(kV3A);
  // The budget of 3 equals the two lethal needs, 2 and 1, so a full split can meet both exactly.
  // The location id is itself a JSON array held in a string, hence the escaped quotes.
  value["match"]["frame"]["pendingChoice"] =
      Json::parse(R"({"active":true,"choiceId":"combat-1","kind":"combat-allocation",
        "fieldLocationId":"[\"duel-battlefield\",\"bf-2\"]","side":"attacker","budget":3,
        "targets":[{"unitObjectId":"u4","lethalNeed":2},{"unitObjectId":"u3","lethalNeed":1}]})");
  // The action is picked by its position in the fixture, so reordering the fixture's actions would
  // enable a different one.
  value["actions"][7]["enabled"] = true;
  value["actions"][7].erase("reason");
  // The edited JSON goes through the real reader, so it has to remain a valid projection. If it is
  // refused, the expectation records that and an empty projection is returned in place of a bad
  // dereference.
  auto projection = readDuelProjection(value);
  EXPECT_TRUE(projection.has_value());
  return projection.value_or(DuelProjection{});
}

TEST(ActionsPanel, ListsWindowActionsWithReasonsAndLabels) {
  PanelHarness panel(readFixture(kV3A));
  const ui::Node root = panel.render();
  EXPECT_NE(findByRole(root, "", "连接状态：已连接"), nullptr);
  const ui::Node* list = findByRole(root, "group", "可用动作");
  ASSERT_NE(list, nullptr);
  // Payment actions stay out of the list; a play-card of a hand card carries the card's name.
  EXPECT_EQ(ui::findAllByRole(*list, "listitem").size(), 8u);
  EXPECT_NE(findByRole(*list, "button", "打出：烈焰箭"), nullptr);
  EXPECT_TRUE(ui::isDisabled(*findByRole(*list, "button", "结束回合")));
  EXPECT_TRUE(ui::containsText(*list, "该动作当前不可用"));
  // The assignment names a choice that is not pending.
  EXPECT_TRUE(ui::containsText(*list, "选择数据不可用，等待服务器更新"));
  EXPECT_NE(findByRole(root, "group", "既有操作由对局面板处理"), nullptr);
}

TEST(ActionsPanel, MoveEditorBuildsTheMoveAndANewVersionResetsIt) {
  PanelHarness panel(readFixture(kV3A));
  panel.press("移动");
  // With no unit chosen yet the confirm button is present but disabled, and its title says what is
  // missing.
  ui::Node root = panel.render();
  const ui::Node* confirm = findByRole(root, "button", "确认移动");
  ASSERT_NE(confirm, nullptr);
  EXPECT_TRUE(ui::isDisabled(*confirm));
  EXPECT_EQ(*confirm->attr("title"), "请选择要移动的单位");
  // Two units share a name: each is told apart by its location and number.
  panel.press("山岭卫士（基地 · 2）");
  panel.press("战场2");
  root = panel.render();
  // The chosen unit may not go to the second battlefield. Picking the first one next replaces that
  // destination, so the move can be confirmed without starting over.
  EXPECT_EQ(*findByRole(root, "button", "确认移动")->attr("title"), "所选单位无法移动到该目的地");
  panel.press("战场1");
  panel.press("确认移动");
  ASSERT_EQ(panel.packets.size(), 1u);
  EXPECT_EQ(toJson(panel.packets[0].command), Json::parse(R"({"type":"standard-move","windowId":"w-7","unitUIDs":["u2"],
                            "destinationLocationId":"[\"duel-battlefield\",\"bf-1\"]"})"));
  // The panel sees this edit through its pointer to the projection. The stale selection is dropped
  // during the render that follows, so the state is checked after it; otherwise a move chosen
  // against the old table could still be confirmed.
  panel.projection.match.stateVersion += 1;
  root = panel.render();
  EXPECT_EQ(findByRole(root, "button", "确认移动"), nullptr);
  EXPECT_FALSE(panel.state.selection.actionId.has_value());
}

TEST(ActionsPanel, PromptOptionsFollowTheirLimitsAndAnswerEveryPrompt) {
  // At a full limit the oldest choice makes room: a and b with a limit of 2 become b and c.
  // Pressing a chosen option removes it even when the limit is reached, and a limit of 1 acts like
  // a radio button.
  EXPECT_EQ(toggleChoiceOption({"a", "b"}, "c", 2), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(toggleChoiceOption({"b", "c"}, "b", 2), (std::vector<std::string>{"c"}));
  EXPECT_EQ(toggleChoiceOption({"a"}, "b", 1), (std::vector<std::string>{"b"}));

  PanelHarness panel(readFixture(kV3A));
  panel.press("完成选择");
  ui::Node root = panel.render();
  EXPECT_TRUE(ui::containsText(root, "选择模式（选 1-1）"));
  EXPECT_TRUE(ui::containsText(root, "选择目标（选 0-2）"));
  // The mode prompt needs one option, so it blocks confirming. The target prompt accepts zero and
  // would not block by itself.
  EXPECT_EQ(*findByRole(root, "button", "确认完成选择")->attr("title"), "请完成本项选择");
  // The mode prompt takes a single option, so the second press replaces the first and the answer
  // below holds just o-draw.
  panel.press("造成伤害");
  panel.press("抽一张牌");
  panel.press("哨兵");
  panel.press("确认完成选择");
  ASSERT_EQ(panel.packets.size(), 1u);
  EXPECT_EQ(toJson(panel.packets[0].command),
            Json::parse(R"({"type":"answer-pending-choice","choiceId":"choice-1","answers":[
              {"promptId":"pr-mode","optionIds":["o-draw"]},{"promptId":"pr-target","optionIds":["o-u5"]}]})"));
}

TEST(ActionsPanel, CombatDamageIsSplitThroughTheAllocationInputs) {
  // Leading digits count and the rest is dropped, so "3x" gives 3. Zero, negative, empty and
  // non-numeric text all mean no amount, not an amount of 0.
  for (const auto& [typed, stored] : std::vector<std::pair<std::string, std::optional<double>>>{{"3x", 3},
                                                                                                {" +2", 2},
                                                                                                {"0", std::nullopt},
                                                                                                {"", std::nullopt},
                                                                                                {"-4", std::nullopt},
                                                                                                {"x3", std::nullopt}}) {
    EXPECT_EQ(allocationAmountFromText(typed), stored) << typed;
  }
  PanelHarness panel(combatFixture());
  panel.press("分配战斗伤害");
  ui::Node root = panel.render();
  EXPECT_TRUE(ui::containsText(root, "可分配预算：3"));
  EXPECT_TRUE(ui::containsText(root, "致死需求 2"));
  // 4 is over the budget of 3, so confirming is blocked with that reason.
  ui::input(*findByRole(root, "", "分配给 夜枭 的数量"), "4");
  root = panel.render();
  EXPECT_EQ(*findByRole(root, "button", "确认分配战斗伤害")->attr("title"), "分配超过预算");
  // The new text replaces the 4 instead of adding to it. With 1 for the other unit the total is 2
  // + 1 = 3, which spends the budget exactly and is accepted.
  ui::input(*findByRole(root, "", "分配给 夜枭 的数量"), "2");
  root = panel.render();
  ui::input(*findByRole(root, "", "分配给 潮歌者 的数量"), "1");
  panel.press("确认分配战斗伤害");
  ASSERT_EQ(panel.packets.size(), 1u);
  EXPECT_EQ(toJson(panel.packets[0].command),
            Json::parse(R"({"type":"assign-combat-damage","choiceId":"combat-1","assignments":[
              {"unitObjectId":"u4","amount":2},{"unitObjectId":"u3","amount":1}]})"));
}

TEST(ActionsPanel, GateSpectatorAndHiddenChoiceNotices) {
  struct Case {
    ConnectionStatus status;
    bool pending;
    const char* notice;
  };
  // The pending command is tried on a live connection, so its notice can't come from the
  // connection status. The loop checks both the notice and a disabled button, since a notice over
  // working buttons would still let commands out.
  for (const Case& c : std::vector<Case>{{ConnectionStatus::Disconnected, false, "连接已断开，动作面板已只读"},
                                         {ConnectionStatus::Connecting, false, "正在连接，请稍候"},
                                         {ConnectionStatus::Reconnecting, false, "正在重连，动作面板已只读"},
                                         {ConnectionStatus::Connected, true, "指令处理中，请稍候"}}) {
    PanelHarness panel(readFixture(kV3A));
    panel.in.connectionStatus = c.status;
    panel.in.commandPending = c.pending;
    const ui::Node root = panel.render();
    EXPECT_TRUE(ui::containsText(root, c.notice)) << c.notice;
    EXPECT_TRUE(ui::isDisabled(*findByRole(root, "button", "让过优先权")));
  }
  // This harness is connected with no command pending, so the read-only notice comes from the
  // projection itself.
  PanelHarness v1(readFixture(kV1));
  EXPECT_TRUE(ui::containsText(v1.render(), "投影数据异常，动作面板已只读"));
}

TEST(ActionsPanel, CardModeSendsImmediatelyAndPreselectsASingleMove) {
  PanelHarness play(readFixture(kV3A), PanelPresentation::Card);
  // The id list narrows the card's menu to one action. In card mode a play needs no confirm step:
  // one press yields the packet.
  play.in.actionIds = std::vector<std::string>{"a-play"};
  play.press("打出：烈焰箭");
  ASSERT_EQ(play.packets.size(), 1u);
  EXPECT_EQ(play.packets[0].command.type, CommandType::PlayCard);

  PanelHarness move(readFixture(kV3A), PanelPresentation::Card);
  move.in.actionIds = std::vector<std::string>{"a-move"};
  // No press comes before this render: with a single move listed, its editor is already open. The
  // connection line is left out in card mode.
  const ui::Node root = move.render();
  EXPECT_NE(findByRole(root, "button", "确认移动"), nullptr);
  EXPECT_EQ(findByRole(root, "", "连接状态：已连接"), nullptr);

  // One prompt of exactly one option is answered with one press.
  Json value = loadFixture(kV3A);
  // Removing the target prompt leaves the mode prompt, which takes exactly one option. Its options
  // then become buttons labelled with action and option together, and one press sends the whole
  // answer.
  value["match"]["frame"]["pendingChoice"]["prompts"].erase(1);
  PanelHarness single(readDuelProjection(value).value(), PanelPresentation::Card);
  single.in.actionIds = std::vector<std::string>{"a-answer"};
  single.press("完成选择：抽一张牌");
  ASSERT_EQ(single.packets.size(), 1u);
  EXPECT_EQ(single.packets[0].command.answers.at(0).optionIds, std::vector<std::string>{"o-draw"});
}

TEST(TimingHint, FirstRuleThatApplies) {
  struct Case {
    const char* name;
    Edit edit;
    std::string label;
    bool response;
  };
  // The untouched fixture has both a pending choice and a chain, and the choice wins. Later cases
  // clear whatever would be matched earlier: the chain labels need the choice gone, and the main
  // phase also needs the chain inactive and the state open. The opponent case differs from the one
  // before it in the priority holder and one disabled action, which turns the response flag off.
  const std::vector<Case> cases{
      {"pending play choice", nullptr, "等待玩家选择", false},
      {"chain still being played", set("/match/frame/pendingChoice", nullptr), "正在完成出牌", false},
      {"chain the viewer may answer",
       edits({set("/match/frame/pendingChoice", nullptr), set("/match/frame/chain/pendingCount", 0),
              set("/match/frame/chain/cards/0/status", "finalized")}),
       "可连锁时点", true},
      {"opponent holds priority",
       edits({set("/match/frame/pendingChoice", nullptr), set("/match/frame/chain/pendingCount", 0),
              set("/match/frame/chain/cards/0/status", "finalized"), set("/match/frame/priorityPlayerId", "p2"),
              set("/actions/8/enabled", false)}),
       "等待对手响应", false},
      {"combat allocation",
       set("/match/frame/pendingChoice", Json::parse(R"({"active":true,"choiceId":"c","kind":"combat-allocation",
         "fieldLocationId":"x","side":"attacker","budget":1,"targets":[]})")),
       "战斗伤害分配", false},
      {"hidden choice", set("/match/frame/pendingChoice", Json{{"active", true}}), "等待玩家选择", false},
      {"main phase",
       edits({set("/match/frame/pendingChoice", nullptr), set("/match/frame/chain", Json{{"active", false}}),
              set("/match/frame/stateOpen", true)}),
       "主阶段", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is loaded again for each case, so edits do not pile up from one case to the
    // next. A null edit leaves it as loaded.
    Json value = loadFixture(kV3A);
    if (c.edit) c.edit(value);
    const auto projection = readDuelProjection(value);
    ASSERT_TRUE(projection.has_value());
    const TimingHint hint = timingHintFor(*projection);
    EXPECT_EQ(hint.label, c.label);
    EXPECT_EQ(hint.response, c.response);
  }
}

TEST(ResourcePool, CompletenessReadOnlyAndStatus) {
  ResourcePoolInputs in;
  in.energy = 2;
  in.powerLines = {{"Ember", "余烬", 1}, {"Crown", "王冠", 3}, {"any", "任意", 1}};
  EXPECT_TRUE(poolProblems(in).empty());
  // The total adds the power lines alone, 1 + 3 + 1 = 5; the energy of 2 is not part of it.
  EXPECT_EQ(ui::textContent(*findByRole(resourcePool(in), "", "符能合计")), "5");

  ResourcePoolInputs broken = in;
  // A negative energy and a fractional power amount are both refused. Problems come out with
  // energy first, then the power line by its label, and the bad total is drawn as a dash rather
  // than a number.
  broken.energy = -1;
  broken.powerLines[1].amount = 1.5;
  EXPECT_EQ(poolProblems(broken),
            (std::vector<std::string>{"能量数值无效（投影不完整）", "符能「王冠」数值无效（投影不完整）"}));
  EXPECT_EQ(poolStatusLabel(broken), "数据异常");
  EXPECT_EQ(ui::textContent(*findByRole(resourcePool(broken), "", "能量总额")), "—");
  ResourcePoolInputs huge = in;
  // This is 2^53 - 1, the largest integer a double can hold with every smaller one still exact.
  // The line is valid by itself, so the one problem reported is the sum, which the other lines
  // push past that bound.
  huge.powerLines[0].amount = 9007199254740991.0;
  EXPECT_EQ(poolProblems(huge), std::vector<std::string>{"符能合计超出安全整数范围（投影不完整）"});

  struct Case {
    PoolStatus status;
    bool pending, ended, replay;
    std::string label;
    std::optional<std::string> readOnly;
  };
  // The flags outrank the connection status: a pending command hides Connected, an ended match
  // hides Disconnected, and a replay hides Reconnecting. A missing read-only text means the pool
  // can be used.
  for (const Case& c :
       std::vector<Case>{{PoolStatus::Connected, false, false, false, "已连接", std::nullopt},
                         {PoolStatus::Waiting, false, false, false, "等待中", "等待其他玩家，本区只读"},
                         {PoolStatus::Connected, true, false, false, "处理中", "指令处理中，本区只读"},
                         {PoolStatus::Disconnected, false, true, false, "已结束", "对局已结束，本区只读"},
                         {PoolStatus::Reconnecting, false, false, true, "回放只读", "回放视角，本区只读"}}) {
    ResourcePoolInputs state = in;
    state.status = c.status;
    state.commandPending = c.pending;
    state.ended = c.ended;
    state.readOnly = c.replay;
    EXPECT_EQ(poolStatusLabel(state), c.label);
    EXPECT_EQ(poolReadOnlyText(state), c.readOnly);
  }

  std::vector<std::string> chosen;
  // The third field says whether the source is enabled. The disabled one gives no reason, so its
  // button falls back to a general title, while the enabled one shows its last field as the title.
  in.sources = {{"a-energy", "横置符文获得能量", false, std::nullopt, std::nullopt},
                {"a-gold", "使用金币", true, std::nullopt, "通用符能"}};
  in.onAction = [&chosen](const std::string& id) { chosen.push_back(id); };
  const ui::Node root = resourcePool(in);
  const ui::Node* energy = findByRole(root, "button", "横置符文获得能量");
  EXPECT_TRUE(ui::isDisabled(*energy));
  EXPECT_EQ(*energy->attr("title"), "该操作当前不可用");
  EXPECT_EQ(*findByRole(root, "button", "使用金币")->attr("title"), "通用符能");
  ui::click(*findByRole(root, "button", "使用金币"));
  // The callback receives the source's id, not the label on the button.
  EXPECT_EQ(chosen, std::vector<std::string>{"a-gold"});
}

}  // namespace
}  // namespace lumenfall::duel::testing
