// The room-protocol match panels read through their view trees, and the action state behind them.
#include <gtest/gtest.h>

#include "client/app/room_protocol/room_match_view.h"
#include "client/ui/query.h"

namespace lumenfall::app {
namespace {

using room::FoundationProjection;
using room::MatchEvent;

// A two-player match on p1's turn, with no prompt, no events and no playable list. Tests add just
// the part they are about.
FoundationProjection syntheticDemo() {
  FoundationProjection p;
  p.version = 4;
  p.phase = "main";
  p.turnNumber = 2;
  p.activePlayerId = "p1";
  room::FoundationPlayer me;
  me.id = "p1";
  me.name = "星火";
  me.life = 18;
  me.mana = 3;
  me.hand = {{"i-1", "LF-001"}, {"i-2", "LF-404"}};
  me.handCount = 2;
  room::FoundationPlayer other;
  other.id = "p2";
  other.name = "潮汐";
  other.life = 20;
  other.mana = 2;
  // The opponent gets a hand count but no cards, so a panel can show five cards only by reading
  // handCount.
  other.handCount = 5;
  p.players = {me, other};
  return p;
}

MatchEvent event(std::int64_t seq, std::string type, std::string player = "p1") {
  MatchEvent e;
  e.seq = seq;
  e.type = std::move(type);
  e.playerId = std::move(player);
  return e;
}

// Records what the panels ask for instead of sending it anywhere. The callbacks capture this, so a
// copied or moved Panels would still write into the first object; each test keeps one local
// instance and uses it in place.
struct Panels {
  Panels() {
    in.viewerId = "p1";
    in.connected = true;
    in.selectCard = [this](const std::string& id) { selected.push_back(id); };
    in.playCard = [this](const std::string& id) { played.push_back(id); };
    in.pass = [this] { ++passes; };
    in.respond = [this](const std::string& prompt, const std::string& option, std::int64_t version) {
      // Joins the three arguments into one string, such as pr-7/resolve@12, so a single comparison
      // checks all of them.
      responses.push_back(prompt + "/" + option + "@" + std::to_string(version));
    };
  }
  RoomMatchInputs in;
  std::vector<std::string> selected, played, responses;
  int passes = 0;
};

std::vector<std::string> texts(const std::vector<const ui::Node*>& nodes) {
  std::vector<std::string> out;
  for (const auto* node : nodes) out.push_back(ui::textContent(*node));
  return out;
}

TEST(RoomMatchPanels, BeforeAnyProjectionEveryZoneAwaits) {
  Panels panels;
  // With no projection set, both sides must still draw their full grid of twelve zones with
  // waiting texts, rather than an empty board.
  for (bool viewer : {true, false}) {
    const ui::Node board = playerBoard(panels.in, viewer);
    const auto* grid = ui::findByRole(board, "group", viewer ? "我的区域 zones" : "对手公开区域 zones");
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->children.size(), 12u);
    // Each box is checked by itself, because a search over the whole board would pass if just one
    // zone showed the text.
    for (const auto& box : grid->children) {
      EXPECT_TRUE(ui::containsText(box, "等待投影"));
      EXPECT_TRUE(ui::containsText(box, "等待共享投影"));
    }
    EXPECT_TRUE(ui::containsText(board, "等待玩家"));
  }
  EXPECT_TRUE(ui::isDisabled(*ui::findByRole(actionBar(panels.in), "button", "跳过回合")));
  EXPECT_TRUE(ui::containsText(statusPanel(panels.in), "等待服务端事件"));
}

TEST(RoomMatchPanels, SyntheticDemoBoardsShowLifeResourcesAndOnlyTheHandZone) {
  Panels panels;
  const FoundationProjection p = syntheticDemo();
  // The inputs hold the address of p, not a copy, so p must stay alive for as long as panels are
  // built from them.
  panels.in.projection = &p;

  const ui::Node mine = playerBoard(panels.in, true);
  EXPECT_TRUE(ui::containsText(mine, "Synthetic 生命"));
  EXPECT_TRUE(ui::containsText(mine, "Synthetic 资源"));
  EXPECT_TRUE(ui::containsText(mine, "我的区域 · 当前回合"));
  const auto* grid = ui::findByRole(mine, "group", "我的区域 zones");
  ASSERT_NE(grid, nullptr);
  // Twelve boxes were expected before a projection arrived; with this one, only the hand zone
  // remains.
  ASSERT_EQ(grid->children.size(), 1u);
  EXPECT_EQ(*grid->children[0].attr("data-zone"), "hand");
  // Unknown cards say so; a tile selects on click.
  const auto tiles = ui::findAllByRole(mine, "button");
  // Stops the test here if there are no tiles, since front() on an empty vector is undefined.
  ASSERT_FALSE(tiles.empty());
  EXPECT_TRUE(ui::containsText(*tiles.front(), "未实现"));
  EXPECT_TRUE(ui::containsText(*tiles.front(), "能力未实现 · 需裁判"));
  // The tile's name carries what the tile shows, its state included; the tooltip keeps the instance id.
  EXPECT_EQ(*tiles.front()->attr("aria-label"), "未实现，未实现，能力未实现 · 需裁判");
  EXPECT_EQ(*tiles.front()->attr("title"), "未实现 (i-1)");
  ui::click(*tiles.front());
  // Selection reports the instance id i-1, not the card id LF-001, so two copies of one card can
  // be told apart.
  EXPECT_EQ(panels.selected, std::vector<std::string>{"i-1"});

  const ui::Node theirs = playerBoard(panels.in, false);
  EXPECT_TRUE(ui::containsText(theirs, "5 张手牌"));
  EXPECT_TRUE(ui::containsText(theirs, "对手手牌不可见"));
}

TEST(RoomMatchPanels, WithoutAPlayableListNothingCanBePlayed) {
  Panels panels;
  const FoundationProjection p = syntheticDemo();
  panels.in.projection = &p;
  // The viewer is on turn and has a card selected, so the absent playable list is the one thing
  // holding back the play button. Passing does not depend on that list and stays enabled.
  panels.in.selectedInstanceId = "i-1";
  const ui::Node bar = actionBar(panels.in);
  const auto* play = ui::findByRole(bar, "button", "打出卡牌");
  ASSERT_NE(play, nullptr);
  EXPECT_TRUE(ui::isDisabled(*play));
  EXPECT_EQ(*play->attr("title"), "等待服务端可操作列表");
  EXPECT_FALSE(ui::isDisabled(*ui::findByRole(bar, "button", "跳过回合")));
  ui::click(*ui::findByRole(bar, "button", "跳过回合"));
  EXPECT_EQ(panels.passes, 1);
  const ui::Node board = playerBoard(panels.in, true);
  for (const auto* tile : ui::findAllByRole(board, "button")) {
    // Double-clicking is the second way to play a card, so it has to be closed as well: no button
    // on the board may carry that listener.
    EXPECT_EQ(tile->listener("dblclick"), nullptr);
  }
}

TEST(RoomMatchPanels, APlayableTileSaysSoInItsNameAndPlaysOnDoubleClick) {
  Panels panels;
  FoundationProjection p = syntheticDemo();
  // Only i-2 is listed, which leaves i-1 in the same hand as the counterexample that must not gain
  // the playable suffix.
  p.players[0].playableInstanceIds = std::vector<std::string>{"i-2"};
  panels.in.projection = &p;
  const ui::Node board = playerBoard(panels.in, true);
  const auto tiles = ui::findAllByRole(board, "button");
  std::vector<const ui::Node*> playable;
  for (const auto* tile : tiles) {
    // The suffix in the accessible name is what marks a tile as playable here, so the test finds
    // tiles the way a screen reader user would.
    if (tile->attr("aria-label")->ends_with("，可打出")) playable.push_back(tile);
  }
  // The hand is drawn in its zone box and in the hand strip: both tiles of the one playable card.
  ASSERT_FALSE(playable.empty());
  for (const auto* tile : playable) EXPECT_EQ(*tile->attr("title"), "未实现 (i-2)");
  // Fires on one tile only. The list must then hold a single i-2, which shows that one
  // double-click plays the card once.
  ASSERT_TRUE(ui::fire(*playable.front(), ui::Event{.type = "dblclick"}));
  EXPECT_EQ(panels.played, std::vector<std::string>{"i-2"});
}

TEST(RoomMatchPanels, ActionStateFollowsTheFirstRuleThatHolds) {
  FoundationProjection base = syntheticDemo();
  base.players[0].playableInstanceIds = std::vector<std::string>{"i-2"};
  struct Case {
    const char* name;
    bool connected;
    bool pending;
    std::function<void(FoundationProjection&)> change;
    std::optional<std::string> selected;
    // Text for the first rule that holds, or "" when nothing blocks playing. A blocking text does
    // not rule out passing: with no card selected the text is set and mayPass is still true.
    const char* blocking;
    bool mayPass, mayPlay, mayRespond;
  };
  // For rows that need no change to the projection, because they differ in connection, pending
  // flag or selection.
  const auto none = [](FoundationProjection&) {};
  room::Prompt mine;
  mine.id = "pr-1";
  mine.playerId = "p1";
  // The rows follow the order of the rules, and each leaves the earlier ones satisfied. The
  // offline row, for example, also has no card selected, but the connection text must win.
  const Case cases[] = {
      {"offline", false, false, none, std::nullopt, "尚未连接游戏服务端", false, false, false},
      {"one player", true, false, [](FoundationProjection& p) { p.players.pop_back(); }, std::nullopt, "等待对局投影",
       false, false, false},
      {"spectator", true, false, [](FoundationProjection& p) { p.players[0].id = "p9"; }, std::nullopt,
       "当前玩家不在对局中", false, false, false},
      {"pending", true, true, none, std::nullopt, "操作确认中", false, false, false},
      {"ended", true, false, [](FoundationProjection& p) { p.phase = "ended"; }, std::nullopt, "对局已结束", false,
       false, false},
      {"my prompt", true, false, [&](FoundationProjection& p) { p.prompt = mine; }, std::nullopt, "请先响应 Prompt",
       false, false, true},
      {"their prompt", true, false,
       [&](FoundationProjection& p) {
         // Assigning the prompt copies it, so handing it to p2 here leaves mine unchanged for the
         // other row that captures it by reference.
         p.prompt = mine;
         p.prompt->playerId = "p2";
       },
       std::nullopt, "等待对手响应 Prompt", false, false, false},
      {"their turn", true, false, [](FoundationProjection& p) { p.activePlayerId = "p2"; }, std::nullopt,
       "尚未轮到你的回合", false, false, false},
      {"nothing selected", true, false, none, std::nullopt, "请选择要打出的手牌", true, false, false},
      {"unplayable card", true, false, none, "i-1", "服务端标记该牌当前不可打出", true, false, false},
      {"playable card", true, false, none, "i-2", "", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row works on its own copy, otherwise the player removed in the second row would be
    // missing from all later ones.
    FoundationProjection p = base;
    c.change(p);
    // The viewer id is fixed to p1. The spectator row therefore renames the player inside the
    // projection, which leaves p1 without a seat.
    const auto state = room::computeActionState(c.connected, c.pending, &p, "p1", c.selected);
    EXPECT_EQ(state.blocking ? std::string(*state.blocking) : "", c.blocking);
    EXPECT_EQ(state.mayPass, c.mayPass);
    EXPECT_EQ(state.mayPlay, c.mayPlay);
    EXPECT_EQ(state.mayRespond, c.mayRespond);
  }
}

TEST(RoomMatchPanels, AnsweringAPromptDisablesEveryOption) {
  Panels panels;
  FoundationProjection p = syntheticDemo();
  room::Prompt prompt;
  prompt.id = "pr-7";
  prompt.playerId = "p1";
  // Differs on purpose from the projection's version 4: the expected response ends in @12, which
  // proves that the prompt's own state version is sent back.
  prompt.stateVersion = 12;
  prompt.reason = "trigger-conquer";
  prompt.optional = true;
  // The options carry English labels, but the buttons are looked up by Chinese ones, so the panel
  // must translate these two rather than show the labels as sent.
  prompt.options = {{"resolve", "Resolve"}, {"skip", "Skip"}};
  p.prompt = prompt;
  panels.in.projection = &p;

  const ui::Node open = promptPanel(panels.in);
  EXPECT_TRUE(ui::containsText(open, "Trigger Conquer"));
  EXPECT_TRUE(ui::containsText(open, "可选触发效果"));
  const auto* resolve = ui::findByRole(open, "button", "结算触发");
  ASSERT_NE(resolve, nullptr);
  ASSERT_FALSE(ui::isDisabled(*resolve));
  ui::click(*resolve);
  EXPECT_EQ(panels.responses, std::vector<std::string>{"pr-7/resolve@12"});

  // The tree built above is a finished value and does not follow its inputs, so the panel has to
  // be built again to show the pending answer.
  panels.in.pendingPromptOptionId = "resolve";
  const ui::Node answered = promptPanel(panels.in);
  // Both buttons lock, not just the chosen one, so a second answer cannot be clicked while the
  // first is pending. The pressed state then tells which one was chosen.
  for (const char* label : {"结算触发", "跳过触发"}) {
    const auto* button = ui::findByRole(answered, "button", label);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(ui::isDisabled(*button)) << label;
  }
  EXPECT_EQ(*ui::findByRole(answered, "button", "结算触发")->attr("aria-pressed"), "true");

  // The panel sees this through the stored pointer. The pending option id is still set, so the
  // empty text must depend on the missing prompt alone.
  p.prompt.reset();
  EXPECT_TRUE(ui::containsText(promptPanel(panels.in), "没有等待你决策的 Prompt"));
}

TEST(RoomMatchPanels, EventsAreMergedBySeqAndShownNewestFirstInTheStatus) {
  Panels panels;
  FoundationProjection p = syntheticDemo();
  // Sequence 2 occurs here and again in the later list. That is 2 + 6 = 8 events going in, and the
  // merge must keep 7.
  p.events = {event(1, "turn-passed"), event(2, "turn-passed", "p2")};
  std::vector<MatchEvent> later;
  // Odd numbers belong to p1 and even ones to p2, so the repeated event 2 has the same player in
  // both lists.
  for (std::int64_t seq = 2; seq <= 7; ++seq) later.push_back(event(seq, "turn-passed", seq % 2 ? "p1" : "p2"));
  panels.in.projection = &p;
  panels.in.events = room::mergeEvents(&p, later);
  ASSERT_EQ(panels.in.events.size(), 7u);

  const ui::Node log = eventLog(panels.in);
  const auto entries = ui::findAllByRole(log, "listitem");
  // The log lists all seven events oldest first and prints the raw player id.
  ASSERT_EQ(entries.size(), 7u);
  EXPECT_EQ(ui::textContent(*entries.front()), "#1 p1 跳过回合");
  EXPECT_EQ(ui::textContent(*entries.back()), "#7 p1 跳过回合");

  const ui::Node status = statusPanel(panels.in);
  const auto recent = ui::findAllByRole(status, "listitem");
  // The status keeps only the five newest, in reverse order: #7 down to #3. It shows the player's
  // name, so p1 becomes 星火.
  ASSERT_EQ(recent.size(), 5u);
  EXPECT_EQ(texts(recent).front(), "跳过回合星火#7");
  EXPECT_EQ(texts(recent).back(), "跳过回合星火#3");
}

}  // namespace
}  // namespace lumenfall::app
