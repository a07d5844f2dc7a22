// The duel table read through its view tree: regions per schema and seat, texts, enabled states and
// the commands its controls send.
#include <gtest/gtest.h>

#include "client/duel/location_id.h"
#include "client/ui/renderer.h"
#include "tests/native/duel/table_harness.h"

namespace lumenfall::duel::testing {
namespace {

using ui::findByRole;

// Applies one edit to the fixture's JSON and passes the result through the real reader, so an
// edited table still has to satisfy the reader's rules. A refusal is recorded as a failure naming
// the fixture, and an empty projection is returned instead of dereferencing the missing one.
DuelProjection edited(const char* fixture, const Edit& edit) {
  Json value = loadFixture(fixture);
  edit(value);
  const auto projection = readDuelProjection(value);
  EXPECT_TRUE(projection.has_value()) << fixture;
  return projection.value_or(DuelProjection{});
}

// The v3-actions-1 fixture as a spectator sees it: no hand, no actions, the choice hidden.
Edit spectator() {
  // The edits belong together. The reader refuses a projection without a viewer that offers even
  // one action, so the list is emptied along with the viewer, and the pending choice shrinks to a
  // bare active flag, without its details.
  return edits({set("/viewerPlayerId", nullptr), erase("/match/players/0/hand"), set("/actions", Json::array()),
                set("/match/frame/pendingChoice", Json{{"active", true}})});
}

bool hasRegion(const ui::Node& root, std::string_view name) {
  return findByRole(root, "region", name) != nullptr;
}

// One table to render and what its tree must hold. A null edit means the fixture is read
// unchanged. The header is compared as a whole, while the texts may stand anywhere in the tree.
struct LayoutCase {
  const char* name;
  const char* fixture;
  Edit edit;
  std::string header;
  std::vector<std::string> regions;
  std::vector<std::string> absent;
  std::vector<std::string> texts;
};

TEST(DuelTable, RegionsAndTextsForEverySchemaAndTheSpectator) {
  const std::vector<LayoutCase> cases{
      {"v1",
       kV1,
       nullptr,
       "晨星vs暮影第 3 回合主阶段行动：晨星",
       {"对局桌面", "计分轨", "对手手牌", "对手基地", "中央战场", "我方基地", "手牌", "操作面板", "资源池"},
       {"时点提示", "旁观资源概览", "公开施放链"},
       {"晨星 基地", "传说", "英雄", "主牌堆", "金币", "2（就绪 1／横置 1）", "余烬符能：1", "王冠符能：0",
        "通用符能：0", "灵狐", "基础战力 2", "spirit", "暂无单位", "能量 1 · 余烬/潮汐 1", "英雄不存在"}},
      {"v2 setup",
       kV2,
       nullptr,
       "晨星vs暮影调度阶段",
       {"对局桌面", "计分轨", "对手手牌", "对手基地", "中央战场", "我方基地", "手牌", "资源池", "已选战场 灰烬平原"},
       {"时点提示", "旁观资源概览"},
       {"轮到你调度：选择 0–2 张手牌后确认", "待调度", "选择者：晨星", "准备阶段"}},
      {"v3 from the second seat",
       kV3,
       nullptr,
       "p2 name vs p1 name第 2 回合主阶段行动：p2 name",
       {"对局桌面", "对手基地", "我方基地", "资源池"},
       {"时点提示", "公开施放链"},
       {"装备", "控制者：", "附着于：", "独立", "金币"}},
      {"v3 actions",
       kV3A,
       nullptr,
       "晨星vs暮影第 4 回合主阶段行动：晨星",
       {"对局桌面", "时点提示", "公开施放链", "资源池", "中央战场 星落湖"},
       {"旁观资源概览"},
       {"等待玩家选择", "更多操作", "暮影 · 待结算", "晨星 · 已确认", "争夺中", "附着于：山岭卫士", "无人控制"}},
      {"spectator",
       kV3A,
       spectator(),
       "晨星vs暮影第 4 回合主阶段行动：晨星",
       {"对局桌面", "旁观资源概览", "手牌"},
       {"资源池"},
       {"旁观视角：看不到玩家手牌", "旁观视角：资源只读", "旁观者仅等待，无法操作"}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // An edit works on the JSON before reading. The two changes below are made to the projection
    // after it was read, so the reader does not judge them.
    DuelProjection projection = c.edit ? edited(c.fixture, c.edit) : readFixture(c.fixture);
    // The viewer sits in the second roster seat here, yet the expected header begins with "p2
    // name": it starts with the viewer, not with roster[0]. The std::string makes this a
    // comparison of text rather than of pointers.
    if (std::string(c.name) == "v3 from the second seat") {
      projection.match.roster[0].displayName = "p1 name";
      projection.match.roster[1].displayName = "p2 name";
    }
    if (std::string(c.name) == "v3 actions") {
      // A battlefield without a controller is what the expected text 无人控制 depends on.
      projection.match.playing->board.battlefields[0].controllerPlayerId.reset();
    }
    TableHarness table(std::move(projection));
    const ui::Node root = table.render();
    const ui::Node* header = findByRole(root, "toolbar", "对局工具栏");
    ASSERT_NE(header, nullptr);
    std::string headerText = ui::textContent(*header);
    // Spaces are dropped from both strings, so "第 3 回合" and "第3回合" count as equal and the spacing
    // between the toolbar's pieces does not matter. Full-width punctuation is still compared.
    std::erase(headerText, ' ');
    std::string expectedHeader = c.header;
    std::erase(expectedHeader, ' ');
    EXPECT_EQ(headerText, expectedHeader);
    // These are expectations, not assertions, so one missing region does not hide the other
    // mismatches of the same case.
    for (const auto& region : c.regions) EXPECT_TRUE(hasRegion(root, region)) << region;
    for (const auto& region : c.absent) EXPECT_FALSE(hasRegion(root, region)) << region;
    for (const auto& text : c.texts) EXPECT_TRUE(ui::containsText(root, text)) << text;
  }
}

// Seats are placed by who is viewing, not by their order in the data. The order of the groups
// found in the battlefield is taken as top to bottom.
TEST(DuelTable, TheOpponentSitsAtTheTopAndItsUnitsStandAboveTheViewers) {
  // The fixture lists the viewer's unit first at the contested battlefield.
  TableHarness table(readFixture(kV3A));
  const ui::Node root = table.render();
  const ui::Node* field = findByRole(root, "region", "中央战场 星落湖");
  ASSERT_NE(field, nullptr);
  const auto groups = ui::findAllByRole(*field, "group");
  // This must be an assertion, because the next lines index both groups.
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(ui::accessibleName(*groups[0]), "暮影 单位");
  EXPECT_EQ(ui::accessibleName(*groups[1]), "晨星 单位");
  EXPECT_NE(findByRole(root, "group", "晨星 卡垫区域"), nullptr);
  EXPECT_TRUE(ui::containsText(*findByRole(root, "region", "对手手牌"), "暮影"));

  // From the second seat the opponent's hand is likewise announced as a count of backs.
  TableHarness second(readFixture(kV3));
  const ui::Node other = second.render();
  EXPECT_TRUE(ui::containsText(*findByRole(other, "region", "对手手牌"), "手牌 5（背面）"));
}

// A goal of 8 gives nine ticks, for 0 to 8. A goal of 150 is cut to 100 ticks, so the goal mark is
// gone, a score of 120 has no chip and a score of 40 still has one. With 9 points against a goal
// of 8 the overflow mark appears and the chip stays.
TEST(DuelTable, ScoreTrackTicksGoalAndOverflow) {
  struct Case {
    std::int64_t victory;
    std::int64_t points;
    std::size_t ticks;
    bool goalShown;
    bool overflow;
    bool chipShown;
  };
  for (const Case& c : std::vector<Case>{{8, 3, 9, true, false, true},
                                         {8, 9, 9, true, true, true},
                                         {150, 120, 100, false, false, false},
                                         {150, 40, 100, false, false, true}}) {
    // Packs both numbers into one trace value: goal 8 with 3 points prints 8003, goal 150 with 40
    // points prints 150040.
    SCOPED_TRACE(c.victory * 1000 + c.points);
    DuelProjection projection = readFixture(kV3A);
    projection.match.playing->scoring.victoryScore = c.victory;
    projection.match.playing->scoring.players[0].points = c.points;
    TableHarness table(std::move(projection));
    const ui::Node root = table.render();
    const ui::Node* track = findByRole(root, "region", "计分轨");
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(ui::findAllByRole(*track, "listitem").size(), c.ticks);
    EXPECT_EQ(findByRole(*track, "listitem", "胜利分") != nullptr, c.goalShown);
    // The mark is looked up by its label alone, whatever its role. attr gives a null pointer where
    // the attribute is missing, so it is tested before the comparison.
    const auto overflow = ui::findAll(*track, [](const ui::Node& node) {
      const auto* label = node.attr("aria-label");
      return label && *label == "超出目标分";
    });
    EXPECT_EQ(!overflow.empty(), c.overflow);
    // The label contains the score, so finding it shows that the chip is present and that it
    // carries the right points, as in "晨星 积分 40".
    const std::string chipName = "晨星 积分 " + std::to_string(c.points);
    EXPECT_EQ(!ui::findAll(*track,
                           [&](const ui::Node& node) {
                             const auto* label = node.attr("aria-label");
                             return label && *label == chipName;
                           })
                   .empty(),
              c.chipShown);
  }
}

// The cut is made by code points, not bytes: 😀 alone takes four bytes in UTF-8, and "😀ab cd"
// becomes "😀ab". A name made only of spaces is replaced by a question mark.
TEST(DuelTable, ScoreChipsShowThreeCodePointsAndOpponentHandBacks) {
  DuelProjection projection = readFixture(kV3A);
  projection.match.roster[0].displayName = "😀ab cd";
  projection.match.roster[1].displayName = "  ";
  // The row of backs is capped and the rest becomes a number: 20 cards give 16 backs and "＋4".
  projection.match.playing->players[1].handCount = 20;
  TableHarness table(std::move(projection));
  const ui::Node root = table.render();
  EXPECT_FALSE(ui::findAllByText(root, "😀ab").empty());
  EXPECT_FALSE(ui::findAllByText(root, "?").empty());
  const ui::Node* hand = findByRole(root, "region", "对手手牌");
  ASSERT_NE(hand, nullptr);
  EXPECT_EQ(
      ui::findAll(*hand, [](const ui::Node& n) { return n.attr("class") && *n.attr("class") == "card-back"; }).size(),
      16u);
  EXPECT_TRUE(ui::containsText(*hand, "＋4"));
}

TEST(DuelTable, MulliganMarksAtMostTwoAndSendsThem) {
  TableHarness table(readFixture(kV2));
  ui::Node root = table.render();
  // rfind with position 0 can match only at the start of the label, so this picks the toggles by
  // prefix, whatever card name follows.
  const auto toggles = ui::findAll(root, [](const ui::Node& node) {
    const auto* label = node.attr("aria-label");
    return label && label->rfind("调度选择 ", 0) == 0;
  });
  ASSERT_EQ(toggles.size(), 3u);
  // All three toggles come from the tree rendered before the first click, so each handler has to
  // look at the current marks. h1 and h2 are taken, and the third click changes nothing.
  for (const ui::Node* toggle : toggles) ui::click(*toggle);
  // The confirm button's name contains the count, so the tree must be rendered again before the
  // button can be found as "已选 2 张".
  root = table.render();
  EXPECT_EQ(table.state.mulliganMarks, (std::vector<std::string>{"h1", "h2"}));
  ASSERT_TRUE(fireOn(root, "button", "确认调度，已选 2 张", ui::Event{.type = "click"}));
  ASSERT_EQ(table.commands.size(), 1u);
  EXPECT_EQ(toJson(table.commands[0]), Json::parse(R"({"type":"mulligan","selectedUIDs":["h1","h2"]})"));

  // A new state version empties the marks; read-only disables every toggle.
  table.projection.match.stateVersion = 1;
  table.in.commandPending = true;
  // One render picks up both changes: the new version drops the marks, and the command in flight
  // makes the table read-only.
  root = table.render();
  EXPECT_TRUE(table.state.mulliganMarks.empty());
  EXPECT_TRUE(ui::containsText(root, "确认调度（已选 0）"));
  EXPECT_TRUE(ui::containsText(root, "指令处理中，界面只读"));
  EXPECT_TRUE(ui::isDisabled(*findByRole(root, "button", "调度选择 潮汐护盾")));
}

// A state of the table's inputs and the tooltip expected on the blocked button. A null text means
// that nothing is blocked.
struct ReadOnlyCase {
  ConnectionStatus status;
  bool pending;
  bool replay;
  const char* text;
};

TEST(DuelTable, ReadOnlyTextsDisableEverySendingControl) {
  // The Reconnecting case also has a command pending and still expects the reconnect text, so the
  // connection state takes precedence over the pending command.
  const std::vector<ReadOnlyCase> cases{{ConnectionStatus::Connected, false, false, nullptr},
                                        {ConnectionStatus::Connected, true, false, "指令处理中，界面只读"},
                                        {ConnectionStatus::Connecting, false, false, "正在连接，界面只读"},
                                        {ConnectionStatus::Reconnecting, true, false, "正在重连，界面只读"},
                                        {ConnectionStatus::Disconnected, false, false, "连接已断开，界面只读"}};
  for (const ReadOnlyCase& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "none");
    TableHarness table(readFixture(kV3A));
    table.in.connectionStatus = c.status;
    table.in.commandPending = c.pending;
    const ui::Node root = table.render();
    const ui::Node* globals = findByRole(root, "group", "全局操作");
    ASSERT_NE(globals, nullptr);
    const ui::Node* pass = findByRole(*globals, "button", "让过优先权");
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(ui::isDisabled(*pass), c.text != nullptr);
    // The click is fired in the blocked cases too: a disabled button must let nothing reach the
    // packet route, while the open case sends exactly one packet.
    ui::click(*pass);
    EXPECT_EQ(table.packets.size(), c.text ? 0u : 1u);
    if (c.text) EXPECT_EQ(*pass->attr("title"), c.text);
    // Cards are controls only while nothing is read-only.
    EXPECT_EQ(findByRole(root, "button", "操作卡牌：烈焰箭") != nullptr, c.text == nullptr);
  }
  // Replay is an input flag of its own. The v1 fixture offers resource actions, so this also shows
  // the resource pool being closed by it.
  TableHarness replay(readFixture(kV1));
  replay.in.replay = true;
  const ui::Node root = replay.render();
  EXPECT_TRUE(ui::containsText(root, "回放视角，操作已关闭。"));
  EXPECT_TRUE(ui::containsText(root, "回放只读"));
  EXPECT_TRUE(ui::isDisabled(*findByRole(root, "button", "横置符文获得能量")));
}

TEST(DuelTable, GlobalActionsSendTheirPacketsWithTheStateVersion) {
  TableHarness table(readFixture(kV3A));
  const ui::Node root = table.render();
  const ui::Node* group = findByRole(root, "group", "全局操作");
  ASSERT_NE(group, nullptr);
  const ui::Node* end = findByRole(*group, "button", "结束回合");
  ASSERT_NE(end, nullptr);
  // This button is disabled and its tooltip is just its own label, while the tooltip of 让过焦点
  // explains the situation.
  EXPECT_TRUE(ui::isDisabled(*end));
  EXPECT_EQ(*end->attr("title"), "结束回合");
  EXPECT_EQ(*findByRole(*group, "button", "让过焦点")->attr("title"), "当前没有焦点");
  ui::click(*findByRole(*group, "button", "让过优先权"));
  ASSERT_EQ(table.packets.size(), 1u);
  EXPECT_EQ(toJson(table.packets[0].command), Json::parse(R"({"type":"pass-priority","windowId":"w-7"})"));
  // The packet carries the state version it was made from, 31 in this fixture, beside the command.
  EXPECT_EQ(table.packets[0].expectedVersion, 31);
  // Only the prefix of the request id is fixed, so the rest is left unchecked.
  EXPECT_EQ(table.packets[0].requestId.rfind("p4-req-", 0), 0u);

  // Without a packet route the packet's command goes through the command route.
  table.in.sendPacket = nullptr;
  // The table is rendered again so that the handlers are built with the packet route removed. The
  // list of commands holding exactly one entry afterwards also shows that the earlier click did
  // not use the command route.
  const ui::Node again = table.render();
  ui::click(*findByRole(*findByRole(again, "group", "全局操作"), "button", "让过优先权"));
  ASSERT_EQ(table.commands.size(), 1u);
  EXPECT_EQ(table.commands[0].type, CommandType::PassPriority);
}

TEST(DuelTable, PaymentListAndResourcePoolSendPaymentCommands) {
  TableHarness table(readFixture(kV1));
  const ui::Node root = table.render();
  const ui::Node* pool = findByRole(root, "region", "资源池");
  ASSERT_NE(pool, nullptr);
  EXPECT_NE(findByRole(*pool, "", "资源状态：已连接"), nullptr);
  EXPECT_EQ(ui::textContent(*findByRole(*pool, "", "能量总额")), "1");
  // The fixture's three kinds of power add up here: 余烬 1, 王冠 0 and 通用 0 give a total of 1.
  EXPECT_EQ(ui::textContent(*findByRole(*pool, "", "符能合计")), "1");
  EXPECT_NE(findByRole(*pool, "group", "待支付摘要"), nullptr);
  EXPECT_TRUE(ui::containsText(*pool, "余烬/潮汐 1"));
  const ui::Node* gold = findByRole(*pool, "button", "使用金币");
  ASSERT_NE(gold, nullptr);
  // The gold action of this fixture names an exhausted token, so the button stays visible but
  // disabled, with the reason as its tooltip.
  EXPECT_TRUE(ui::isDisabled(*gold));
  EXPECT_EQ(*gold->attr("title"), "金币已横置");

  // Resource and payment buttons use the command route, unlike the global actions, which prefer
  // packets. The commands are recorded in click order, which the indexes below rely on.
  ui::click(*findByRole(*pool, "button", "横置符文获得能量"));
  ui::click(*findByRole(root, "button", "支付费用"));
  ASSERT_EQ(table.commands.size(), 2u);
  EXPECT_EQ(toJson(table.commands[0]), Json::parse(R"({"type":"rune-energy","uid":"r1"})"));
  EXPECT_EQ(toJson(table.commands[1]), Json::parse(R"({"type":"pay-pending","paymentId":"pay-1"})"));
  EXPECT_FALSE(ui::containsText(root, "更多操作"));

  table.in.connectionStatus = ConnectionStatus::Reconnecting;
  // The pool has its own wording, 本区只读, where the global actions say 界面只读. Its status label joins
  // the connection state and that reason.
  const ui::Node reconnecting = table.render();
  const ui::Node* energy = findByRole(reconnecting, "button", "横置符文获得能量");
  EXPECT_TRUE(ui::isDisabled(*energy));
  EXPECT_EQ(*energy->attr("title"), "正在重连，本区只读");
  EXPECT_NE(findByRole(reconnecting, "", "资源状态：重连中；正在重连，本区只读"), nullptr);
}

TEST(DuelTable, PreviewOpensFromAFaceAndClosesWithEscape) {
  TableHarness table(readFixture(kV1));
  ui::Node root = table.render();
  // The click only changes the table's state; the dialog appears with the next render.
  ASSERT_TRUE(fireOn(root, "button", "查看大图：晨曦守望者", ui::Event{.type = "click"}));
  root = table.render();
  const ui::Node* dialog = findByRole(root, "dialog", "卡牌大图预览");
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(ui::containsText(*dialog, "晨曦守望者"));
  // A state version change keeps the preview; Escape closes it.
  table.projection.match.stateVersion += 1;
  // The mulligan marks are dropped by a new state version and the preview is not, so the two
  // cannot share one reset.
  root = table.render();
  dialog = findByRole(root, "dialog", "卡牌大图预览");
  ASSERT_NE(dialog, nullptr);
  ui::fire(*dialog, ui::Event{.type = "keydown", .key = "Escape"});
  // The rendered tree is a temporary that lives until the end of this statement, long enough for a
  // comparison with null. A node pointer kept from it would dangle.
  EXPECT_EQ(findByRole(table.render(), "dialog", "卡牌大图预览"), nullptr);
}

}  // namespace
}  // namespace lumenfall::duel::testing

namespace lumenfall::duel::testing {
namespace {

// The wording depends on who is looking. With a goal of 2, scores of 2 to 1 read as a win, 0 to 2
// as a loss that names the winner, and 5 to 5 as a draw although both are past the goal. A
// spectator is told the winner's name instead.
TEST(DuelTable, AnEndedMatchTellsEachSideTheResultFromTheScore) {
  struct Case {
    const char* name;
    bool spectator;
    std::int64_t viewerPoints;
    std::int64_t otherPoints;
    const char* result;
  };
  const Case cases[] = {
      {"Won", false, 2, 1, "对局结束：你获胜"},
      {"Lost", false, 0, 2, "对局结束：你落败，暮影 获胜"},
      {"Drawn", false, 5, 5, "对局结束：平局"},
      {"Spectator", true, 3, 1, "对局结束：晨星 获胜"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DuelProjection projection = readFixture(kV3A);
    projection.match.playing->frame.phase = Phase::Ended;
    // The reader refuses an ended match that still offers actions. This projection is changed
    // after reading, so the test has to keep that rule itself.
    projection.actions.clear();
    if (c.spectator) projection.viewerPlayerId.reset();
    projection.match.playing->scoring.victoryScore = 2;
    projection.match.playing->scoring.players[0].points = c.viewerPoints;
    projection.match.playing->scoring.players[1].points = c.otherPoints;
    TableHarness table(std::move(projection));
    const ui::Node root = table.render();
    const ui::Node* result = findByRole(root, "status", "对局结果");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(ui::textContent(*result), c.result);
    EXPECT_TRUE(ui::containsText(root, "对局已结束，界面只读"));
  }

  // The counterpart: the same fixture left in its running phase must show no result.
  TableHarness running(readFixture(kV3A));
  EXPECT_EQ(findByRole(running.render(), "status", "对局结果"), nullptr);
}

}  // namespace
}  // namespace lumenfall::duel::testing

namespace lumenfall::duel::testing {
namespace {

// Takes the place of the page and keeps only the newest patch. Requests for a frame are ignored,
// so a frame is drawn only when the test calls renderer.frame().
class FrameSurface : public ui::RenderSurface {
 public:
  void requestFrame() override {}
  void patch(const std::string& tree) override { last = tree; }
  std::string last;
};

// The click handler of the first element after `label` in a frame.
std::uint32_t clickAfter(const std::string& frame, const std::string& label) {
  // The inner search finds the label and the outer one the next click entry behind it. The
  // searched text is 8 characters long, so at + 8 is the first digit of the id, and stoul stops at
  // the first character that is not a digit. If the label is missing, the outer search starts at
  // npos and fails as well, which ends in the expectation and a 0.
  const std::size_t at = frame.find("\"click\":", frame.find(label));
  EXPECT_NE(at, std::string::npos) << label;
  return at == std::string::npos ? 0 : static_cast<std::uint32_t>(std::stoul(frame.substr(at + 8)));
}

// Draws one frame, then one where only the chat changed, then one for each input the mats depend
// on, and tells from the patch text whether the column was sent again.
TEST(DuelTable, TheMatsAreRebuiltOnlyWhenWhatTheyShowChanged) {
  TableHarness table(readFixture(kV3A));
  table.in.cards.revision = 7;
  std::string chatLine = "你好";
  FrameSurface surface;
  // Table and chat line are captured by reference, so a change made between two frames is seen by
  // the next one. Both have to outlive the renderer.
  ui::Renderer renderer(surface, [&] {
    table.in.chat = ui::text(chatLine);
    return table.render();
  });
  // A built column is followed by its contents, hence the trailing comma. A reused one closes
  // right after its key, so the patch carries nothing more for it.
  const std::string built = R"([1,"duel-main-column",)";
  const std::string reused = R"([0,"duel-main-column"])";
  renderer.frame();
  ASSERT_NE(surface.last.find(built), std::string::npos);
  const std::uint32_t preview = clickAfter(surface.last, "查看大图：晨曦守望者");

  // A chat line: the mats stay as the page shows them, and their handlers act on the table's state.
  chatLine = "轮到你了";
  renderer.frame();
  EXPECT_NE(surface.last.find(reused), std::string::npos);
  // A card name from inside the column must be missing from this patch, which shows that the
  // contents really were not sent.
  EXPECT_EQ(surface.last.find("晨曦守望者"), std::string::npos);
  // The handler id was read from the first frame. The second frame sent no new ids for the column,
  // so the page still uses the old one and it has to keep working.
  renderer.dispatch(2, preview, ui::Event{.type = "click"});
  EXPECT_EQ(table.state.previewCardId, "c-legend-1");

  // What the mats read changes: each time they are built again.
  const std::vector<std::pair<std::string, std::function<void()>>> changes{
      {"a new projection",
       [&] {
         // The new version is written into the JSON and read again, rather than set on the
         // projection, so that the reader gives the result a fingerprint of its own.
         table.projection = readDuelProjection([] {
                              Json value = loadFixture(kV3A);
                              value["match"]["stateVersion"] = 99;
                              return value;
                            }())
                                .value();
       }},
      {"the card lookups", [&] { table.in.cards.revision = 8; }},
      {"a command in flight", [&] { table.in.commandPending = true; }},
      {"the connection", [&] { table.in.connectionStatus = ConnectionStatus::Reconnecting; }},
      {"the card size", [&] { table.in.display.cardScale = "large"; }},
      {"a drag",
       [&] { table.state.interaction.drag = CardDrag{.sceneKey = table.state.interaction.sceneKey, .uid = "u-1"}; }},
  };
  // The changes pile up: each stays in place while the next is added, and a frame is drawn after
  // every one. An input left out of the reuse check would show up here as a column that was not
  // built.
  for (const auto& [what, change] : changes) {
    change();
    renderer.frame();
    EXPECT_NE(surface.last.find(built), std::string::npos) << what;
  }

  // A projection built in code has no fingerprint: its column is built and sent whole every time.
  table.projection.fingerprint = 0;
  // Two frames are drawn with no change between them, because the second is the one that could
  // wrongly reuse the column. Only that one is checked.
  renderer.frame();
  renderer.frame();
  EXPECT_EQ(surface.last.find(reused), std::string::npos);
  EXPECT_NE(surface.last.find("晨曦守望者"), std::string::npos);
}

}  // namespace
}  // namespace lumenfall::duel::testing
