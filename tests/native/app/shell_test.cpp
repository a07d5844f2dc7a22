// The application shell as the player meets it: home page, frame, navigation, exit, interface flag.
#include <gtest/gtest.h>

#include "client/app/room_protocol/room_session_holder.h"
#include "client/core/allowed_image_origin.h"
#include "client/core/compact_json.h"
#include "client/v2/replay_library.h"
#include "tests/native/duel/duel_fixtures.h"
#include "tests/native/support/app_fixture.h"

namespace lumenfall::app {
namespace {

using testing::AppFixture;
using ui::accessibleName;
using ui::containsText;
using ui::findAllByRole;
using ui::findByRole;

// Runs the client shell through AppFixture, which stands in for storage, sockets, HTTP and the
// host bridge. A test seeds storage first, feeds facts or messages to the controller, then reads
// the rendered tree or presses its buttons by accessible name. Values read at start-up must be
// stored before the first controller() or view() call. Nodes belong to one rendering, so the tree
// is fetched again after a change. Room facts can move the player to another page by themselves,
// which is why many tests navigate after applying them.
std::vector<std::string> menuEntries(const ui::Node& view) {
  const ui::Node* menu = findByRole(view, "navigation", "首页菜单");
  std::vector<std::string> names;
  if (!menu) return names;
  for (const ui::Node* button : findAllByRole(*menu, "button")) names.push_back(accessibleName(*button));
  return names;
}

TEST(ShellTest, HomePageListsTheSevenEntriesInOrderWithTheirDescriptions) {
  AppFixture app;
  const ui::Node& home = app.view();
  // Comparing whole vectors catches a changed order and an extra entry as well as a missing one.
  EXPECT_EQ(menuEntries(home),
            (std::vector<std::string>{"房间连接", "卡组管理", "对局回放", "个人信息管理", "退出", "设置", "问题上报"}));
  EXPECT_TRUE(containsText(home, "连接服务器、创建或加入房间"));
  EXPECT_TRUE(containsText(home, "提交问题描述和本地诊断日志"));
  EXPECT_NE(findByRole(home, "heading", "Lumenfall"), nullptr);
  EXPECT_TRUE(containsText(home, "选择下方入口开始你的对局体验"));
  // The home page has no frame.
  EXPECT_EQ(findByRole(home, "button", "返回首页"), nullptr);
}

TEST(ShellTest, HomeSidebarShowsPlayerConnectionRoomAndDeckCount) {
  AppFixture app;
  const ui::Node* sidebar = findByRole(app.view(), "complementary", "玩家与连接状态");
  ASSERT_NE(sidebar, nullptr);
  EXPECT_TRUE(containsText(*sidebar, "玩家"));
  EXPECT_TRUE(containsText(*sidebar, "未连接服务器"));
  // Label and value are separate elements whose texts join without a space, so one string ties the
  // value to its label.
  EXPECT_TRUE(containsText(*sidebar, "当前房间未加入房间"));
  EXPECT_TRUE(containsText(*sidebar, "卡组数量0"));
  EXPECT_EQ(findByRole(*sidebar, "button", "继续对局"), nullptr);

  app.controller().applyRoomSessionFacts(
      {.socketConnected = true, .handshakeComplete = true, .roomId = "room-7f3a", .roomStatus = "playing"});
  // Room-protocol facts count for the connection only with that interface chosen.
  app.controller().toggleMatchInterface();
  // Facts with status playing can open the game table, so the test returns to the page that has
  // the sidebar.
  app.controller().navigate(PageId::Home);
  // The earlier pointer belongs to the previous rendering and must not be reused.
  sidebar = findByRole(app.view(), "complementary", "玩家与连接状态");
  ASSERT_NE(sidebar, nullptr);
  EXPECT_TRUE(containsText(*sidebar, "已连接服务器"));
  EXPECT_TRUE(containsText(*sidebar, "当前房间room-7f3a"));
  // Matches the element whose own text is the room id, apart from its label; its title must repeat
  // the id.
  const auto roomValues = ui::findAllByText(*sidebar, "room-7f3a");
  ASSERT_EQ(roomValues.size(), 1u);
  ASSERT_NE(roomValues[0]->attr("title"), nullptr);
  EXPECT_EQ(*roomValues[0]->attr("title"), "room-7f3a");
  const ui::Node* resume = findByRole(*sidebar, "button", "继续对局");
  ASSERT_NE(resume, nullptr);
  ui::click(*resume);
  EXPECT_EQ(app.controller().activePage(), PageId::GameTable);
}

TEST(ShellTest, EveryEntryOpensItsPageWithTitleAndFrame) {
  AppFixture app;
  for (const auto& entry : kHomeEntries) {
    // An entry of another kind, such as exit, has no page to check.
    if (entry.kind != HomeEntry::Kind::Navigate) continue;
    app.clickButton(entry.label);
    const ui::Node& page = app.view();
    const auto& info = pageInfo(entry.target);
    // The main region takes its accessible name from the page title, so finding it also proves the
    // right page opened.
    const ui::Node* main = findByRole(page, "main", info.title);
    ASSERT_NE(main, nullptr) << info.title;
    // Each page is its own element that takes the focus when it opens.
    EXPECT_EQ(main->key, info.key);
    EXPECT_NE(main->attr("data-autofocus"), nullptr);
    // The frame's one top-level heading names the page; a page may repeat its title in its own header.
    const auto titles = ui::findAll(
        page, [&](const ui::Node& node) { return node.tag == "h1" && ui::textContent(node) == info.title; });
    EXPECT_EQ(titles.size(), 1u) << info.title;
    EXPECT_NE(findByRole(page, "status", "未连接"), nullptr);
    EXPECT_NE(findByRole(page, "button", "退出"), nullptr);
    // The entry buttons exist only on the home page, so each round has to end there.
    app.clickButton("返回首页");
    EXPECT_EQ(app.controller().activePage(), PageId::Home);
  }
}

// Heading levels in document order; a screen reader user navigating by heading is lost when a page
// jumps from h1 straight to h3.
void collectHeadings(const ui::Node& node, std::vector<std::pair<int, std::string>>& headings) {
  // The length check leaves out tags such as header, and the digit check leaves out hr. Taking '0'
  // from the second character turns h3 into 3.
  if (node.tag.size() == 2 && node.tag[0] == 'h' && node.tag[1] >= '1' && node.tag[1] <= '6') {
    headings.emplace_back(node.tag[1] - '0', ui::textContent(node));
  }
  // A node is recorded before its children, which gives document order.
  for (const ui::Node& child : node.children) collectHeadings(child, headings);
}

TEST(ShellTest, HeadingLevelsNeverSkipOnAnyPageOfEitherInterface) {
  for (const bool roomProtocol : {false, true}) {
    AppFixture app;
    // The v2 interface is the default, so one toggle reaches the room protocol's pages.
    if (roomProtocol) app.controller().toggleMatchInterface();
    for (const PageId page : {PageId::Home, PageId::Room, PageId::DeckBuilder, PageId::GameTable, PageId::Replays,
                              PageId::Settings, PageId::Profile, PageId::IssueReport}) {
      app.controller().navigate(page);
      std::vector<std::pair<int, std::string>> headings;
      collectHeadings(app.view(), headings);
      // Starting from 0 forces the first heading to be an h1.
      int previous = 0;
      for (const auto& [level, heading] : headings) {
        // Going deeper is allowed one level at a time and going back up by any number. After an h1
        // an h2 passes, as 2 <= 2, but an h3 fails, as 3 > 2.
        EXPECT_LE(level, previous + 1) << pageInfo(page).key << (roomProtocol ? " (room protocol): " : ": ") << heading;
        previous = level;
      }
    }
  }
}

TEST(ShellTest, BackToMatchShowsOnlyInMatchAndNeverOnHomeOrTable) {
  struct Case {
    PageId page;
    bool inMatch;
    bool shown;
  };
  // The button needs a match in progress and a page other than the two that do without it: the
  // table is the match itself, and the home page has no frame.
  const Case cases[] = {
      {PageId::DeckBuilder, true, true},   {PageId::Settings, true, true}, {PageId::GameTable, true, false},
      {PageId::DeckBuilder, false, false}, {PageId::Home, true, false},
  };
  for (const auto& c : cases) {
    AppFixture app;
    if (c.inMatch) app.controller().applyRoomSessionFacts({.roomId = "r1", .roomStatus = "playing"});
    // Must follow the facts: a playing room opens the table by itself and would undo an earlier
    // navigation.
    app.controller().navigate(c.page);
    EXPECT_EQ(findByRole(app.view(), "button", "返回对局") != nullptr, c.shown)
        << pageInfo(c.page).key << " inMatch=" << c.inMatch;
  }
  AppFixture app;
  app.controller().applyRoomSessionFacts({.roomId = "r1", .roomStatus = "playing"});
  app.controller().navigate(PageId::Replays);
  app.clickButton("返回对局");
  EXPECT_EQ(app.controller().activePage(), PageId::GameTable);
}

TEST(ShellTest, FrameShowsPlayerNameWithHoverTitle) {
  AppFixture app;
  // Stored before the controller is first used, so the shell starts with this profile.
  app.local.entries["lumenfall.desktop-client.player-profile.v1"] =
      R"({"schemaVersion":1,"name":"星光旅人","avatar":"star","bio":""})";
  app.controller().navigate(PageId::Settings);
  const auto names = ui::findAllByText(app.view(), "星光旅人");
  // One match means that the name appears in the frame and nowhere else on the settings page.
  ASSERT_EQ(names.size(), 1u);
  ASSERT_NE(names[0]->attr("title"), nullptr);
  EXPECT_EQ(*names[0]->attr("title"), "星光旅人");
}

// With no host to ask, leaving still does its part within the client: the room is given up and the
// home page opens.
TEST(ShellTest, ExitWithoutBridgeLeavesGoesHomeAndShowsNoAlert) {
  AppFixture app;
  app.controller().applyRoomSessionFacts({.roomId = "r1", .roomStatus = "waiting"});
  app.controller().navigate(PageId::Settings);
  app.clickButton("退出");
  EXPECT_EQ(app.controller().activePage(), PageId::Home);
  EXPECT_EQ(app.controller().currentRoom(), std::nullopt);
  EXPECT_TRUE(findAllByRole(app.view(), "alert").empty());
}

TEST(ShellTest, ExitAsksTheHostAndShowsTheAlertOnlyWhenTheCommandFails) {
  AppFixture app(/*withBridge=*/true);
  app.clickButton("退出");
  ASSERT_EQ(app.bridge->invoked, std::vector<std::string>{"exit_client"});
  // Both checks are needed, because a JSON null counts as empty too; the command must get an
  // object without members.
  EXPECT_TRUE(app.bridge->pending.front().args.is_object());
  EXPECT_TRUE(app.bridge->pending.front().args.empty());
  // The host's answer arrives separately from the press, so the test decides when and how the
  // command ends.
  app.bridge->answerNext({.ok = true, .value = nullptr});
  EXPECT_TRUE(findAllByRole(app.view(), "alert").empty());

  // Starting from another page shows that a failed exit still goes home.
  app.controller().navigate(PageId::Profile);
  app.clickButton("退出");
  app.bridge->answerNext({.ok = false, .error = "window is gone"});
  EXPECT_EQ(app.controller().activePage(), PageId::Home);
  const auto alerts = findAllByRole(app.view(), "alert");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(ui::textContent(*alerts[0]), "客户端未能关闭，请使用窗口关闭按钮退出。");
  // Nothing clears it: it stays on other pages too.
  app.controller().navigate(PageId::Settings);
  EXPECT_EQ(findAllByRole(app.view(), "alert").size(), 1u);
}

// Only the stored text "disabled" selects the old interface. No entry, any other text and a failed
// read all lead to v2, so in the last row a stored "disabled" that cannot be read has no effect.
TEST(ShellTest, RoomPageToggleFollowsTheStoredInterfaceFlag) {
  struct Case {
    std::optional<std::string> stored;
    bool failReads;
    // The button names the interface it would switch to, not the current one: the label offering
    // the old room interface means that v2 is active.
    const char* label;
  };
  const Case cases[] = {
      {std::nullopt, false, "切换回旧房间界面"}, {"enabled", false, "切换回旧房间界面"},
      {"anything", false, "切换回旧房间界面"},   {"disabled", false, "使用协议 v2 独立房间"},
      {"disabled", true, "切换回旧房间界面"},
  };
  for (const auto& c : cases) {
    AppFixture app;
    if (c.stored) app.local.entries["lumenfall.desktop-client.protocol-v2-ui"] = *c.stored;
    app.local.failReads = c.failReads;
    app.controller().navigate(PageId::Room);
    EXPECT_NE(findByRole(app.view(), "button", c.label), nullptr) << c.stored.value_or("(none)");
  }
}

// The choice is stored before it takes effect, so what is on screen and what the next start reads
// cannot drift apart.
TEST(ShellTest, TogglingTheInterfaceWritesFirstAndChangesNothingWhenTheWriteFails) {
  AppFixture app;
  app.controller().navigate(PageId::Room);
  app.clickButton("切换回旧房间界面");
  EXPECT_FALSE(app.controller().protocolV2Chosen());
  EXPECT_EQ(app.local.entries.at("lumenfall.desktop-client.protocol-v2-ui"), "disabled");
  app.clickButton("使用协议 v2 独立房间");
  EXPECT_EQ(app.local.entries.at("lumenfall.desktop-client.protocol-v2-ui"), "enabled");

  app.local.failWrites = true;
  app.clickButton("切换回旧房间界面");
  // The press was handled but the write failed, so the flag and the button's label both stay as
  // they were.
  EXPECT_TRUE(app.controller().protocolV2Chosen());
  EXPECT_NE(findByRole(app.view(), "button", "切换回旧房间界面"), nullptr);
}

// A lobby whose service went away must not hold the player: while the connection is down the room page
// offers another address and leaving the room.
TEST(ShellTest, ALobbyWithoutItsServiceOffersAnotherAddressAndLeaving) {
  AppFixture app;
  // Chooses the room protocol, whose lobby and socket this test is about.
  app.local.entries["lumenfall.desktop-client.protocol-v2-ui"] = "disabled";
  ApplicationController& controller = app.controller();
  controller.connectRoomService("ws://127.0.0.1:9000/ws");
  // The order is that of a real connection: the socket opens, the welcome names room and player,
  // and the room message then supplies the state the lobby is drawn from.
  app.sockets.last().pushOpen();
  app.sockets.last().pushMessage(
      R"({"type":"welcome","protocolVersion":"0.2.1","session":{"roomId":"r1","playerId":"p1","resumeToken":"t1"}})");
  app.sockets.last().pushMessage(
      R"({"type":"room","room":{"roomId":"r1","status":"waiting","rulesetId":"synthetic-demo","version":1,)"
      R"("roomVersion":1,"roomEventSeq":1,"players":[{"id":"p1","name":"n1","connected":true,"ready":false,)"
      R"("deckSubmitted":false}]}})");
  controller.navigate(PageId::Room);
  ASSERT_NE(findByRole(app.view(), "region", "房间大厅"), nullptr);
  EXPECT_EQ(findByRole(app.view(), "region", "连接中断"), nullptr) << "nothing to offer while connected";

  // The server side ends the connection; the player has not asked to leave, so the room is kept.
  app.sockets.last().pushClose();
  const ui::Node* lost = findByRole(app.view(), "region", "连接中断");
  ASSERT_NE(lost, nullptr);
  EXPECT_NE(findByRole(*lost, "textbox", "服务地址"), nullptr);
  EXPECT_NE(findByRole(app.view(), "region", "房间大厅"), nullptr) << "the lobby stays readable below";

  // Leaving takes effect although the socket is closed and no server can answer.
  app.clickButton("离开房间");
  EXPECT_EQ(findByRole(app.view(), "region", "房间大厅"), nullptr);
  EXPECT_EQ(findByRole(app.view(), "region", "连接中断"), nullptr);
  // The player stays on the room page, which now offers creating a room again.
  EXPECT_EQ(controller.activePage(), PageId::Room);
  EXPECT_NE(findByRole(app.view(), "button", "创建房间"), nullptr);
}

// A move is triggered by a change in room id, status or match id, not by each update. Where a move
// is expected the test first goes to another page, since arriving at the page already open would
// prove nothing.
TEST(ShellTest, AutomaticNavigationFollowsRoomStatusAndMatchChanges) {
  AppFixture app;
  ApplicationController& controller = app.controller();

  controller.applyRoomSessionFacts({.roomId = "r1", .roomStatus = "waiting"});
  EXPECT_EQ(controller.activePage(), PageId::Room) << "joining a waiting room opens the room page";

  controller.navigate(PageId::Settings);
  // The same facts again: repeated updates must not pull the player back from a page they chose.
  controller.applyRoomSessionFacts({.roomId = "r1", .roomStatus = "waiting"});
  EXPECT_EQ(controller.activePage(), PageId::Settings) << "an unchanged key moves nobody";

  controller.applyRoomSessionFacts({.roomId = "r1", .roomStatus = "playing"});
  EXPECT_EQ(controller.activePage(), PageId::GameTable);

  controller.navigate(PageId::Home);
  // Room and status are unchanged, so the new match id alone causes the move.
  controller.applyRoomSessionFacts(
      {.roomId = "r1", .roomStatus = "playing", .duelProjectionHeld = true, .duelMatchId = "m1"});
  EXPECT_EQ(controller.activePage(), PageId::GameTable) << "a new match id opens the table again";

  controller.navigate(PageId::Home);
  // Finished is not playing, yet the held projection still has a result to show on the table.
  controller.applyRoomSessionFacts(
      {.roomId = "r1", .roomStatus = "finished", .duelProjectionHeld = true, .duelMatchId = "m1"});
  EXPECT_EQ(controller.activePage(), PageId::GameTable) << "a held duel projection means the table";

  // The player is already on the table, so this checks only that losing the projection does not
  // send them away.
  controller.applyRoomSessionFacts({.roomId = "r1", .roomStatus = "finished"});
  EXPECT_EQ(controller.activePage(), PageId::GameTable) << "the end of a match does not leave the table";

  controller.navigate(PageId::Home);
  controller.applyRoomSessionFacts({});
  EXPECT_EQ(controller.activePage(), PageId::Home) << "without a room id nothing moves";
}

}  // namespace
}  // namespace lumenfall::app

namespace lumenfall::app {
namespace {

TEST(ShellStartupTest, CatalogueLoadsFromTheRoomServiceAndFeedsTheImagePrefetch) {
  testing::AppFixture app(/*withBridge=*/true);
  app.local.entries["lumenfall.desktop-client.deck-library.v1"] =
      R"({"schemaVersion":1,"decks":[{"id":"d1","name":"烈焰","updatedAt":"2026-12-01T00:00:00Z","deck":{}},
                                      {"id":"d2","name":"潮汐","updatedAt":"2026-12-01T00:00:00Z","deck":{}}]})";
  // The first access starts the application, which reads the stored decks and asks for the
  // catalogue. Entries written to storage later would miss that reading.
  app.controller();
  ASSERT_EQ(app.http.requests.size(), 1u);
  EXPECT_EQ(app.http.requests[0].url, "http://127.0.0.1:8787/api/cards");
  // The count covers stored decks, even ones without cards like these two.
  EXPECT_TRUE(ui::containsText(*ui::findByRole(app.view(), "complementary", "玩家与连接状态"), "卡组数量2"));

  // Built on the shared constant, so the card's image stays on the allowed origin even if that
  // constant changes.
  const std::string image = std::string(kAllowedImageOrigin) + "/cards/ember-001.png";
  app.http.respond(200, R"({"schemaVersion":1,"dataVersion":"v1","digest":"d","cards":[{"id":"ember-001",
    "canonicalCardId":"ember-001","name":"Ember Scout","fullName":"Ember Scout","cardType":"unit","domains":["Ember"],
    "tags":[],"setCode":"LF1","cardNumber":"001","variant":"standard","imageUrl":")" +
                            image + R"(","energy":1,
    "power":null,"might":2,"ability":""}]})");
  EXPECT_EQ(app.controller().deckService().catalogStatus(), cards::CatalogStatus::Ready);
  ASSERT_FALSE(app.bridge->invoked.empty());
  // The prefetch can only follow the response, since the card ids and image addresses come from
  // it. Checking the last command leaves room for others sent during start-up.
  EXPECT_EQ(app.bridge->invoked.back(), "prefetch_card_images");
  EXPECT_EQ(app.bridge->pending.back().args["items"][0]["id"], "ember-001");
}

}  // namespace
}  // namespace lumenfall::app

namespace lumenfall::app {
namespace {

// A kept room-protocol recording opens on the same duel table the match used, read-only.
TEST(ShellReplayTest, ALegacyRecordingOpensOnTheReadOnlyDuelTable) {
  testing::AppFixture app;
  // The title is part of the button's accessible name, which is how the test finds the recording
  // below.
  const v2::ReplayRecording recording{"room-2:m-2:p1",
                                      "room-2",
                                      "晨星 vs 暮影",
                                      "2026-12-17T00:00:00.000Z",
                                      {duel::testing::loadFixture(duel::testing::kV2)},
                                      std::nullopt};
  // Written with the library's own recordingJson, so the stored entry has the shape that the
  // replay page reads back.
  app.local.entries[std::string(v2::kReplayLibraryKey)] = core::compactJson(
      core::Json{{"schemaVersion", 1}, {"recordings", core::Json::array({v2::recordingJson(recording)})}});
  app.controller().navigate(PageId::Replays);
  app.clickButton("查看回放 晨星 vs 暮影");

  const ui::Node& tree = app.view();
  const ui::Node* table = ui::findByRole(tree, "region", "对局桌面");
  ASSERT_NE(table, nullptr) << "the shell hands the page its duel table";
  // The page shows this text when it has been given no table to draw.
  EXPECT_FALSE(ui::containsText(tree, "未提供牌桌视图。"));
  EXPECT_TRUE(ui::containsText(*table, "回放视角，界面只读"));
  // Goes through whatever buttons the table has, so a newly added action fails here unless it is
  // disabled in a replay.
  for (const ui::Node* button : ui::findAllByRole(*table, "button")) {
    // Viewing buttons start with the first word, whereas the preview word may stand anywhere in
    // the name.
    const std::string name = ui::accessibleName(*button);
    // Looking at a card is all a replay allows.
    if (name.find("查看") == 0 || name.find("预览") != std::string::npos) continue;
    EXPECT_TRUE(ui::isDisabled(*button)) << name;
  }
}

}  // namespace
}  // namespace lumenfall::app
