// The protocol v2 table read through its UI tree: the lobby's operations and the play mat's controls
// against a scripted session.
#include <gtest/gtest.h>

#include "client/app/protocol_v2/v2_table_view.h"
#include "client/duel/table_labels.h"
#include "client/platform/fake/scripted_http.h"
#include "client/ui/query.h"
#include "client/ui/renderer.h"
#include "client/v2/choice_state.h"
#include "tests/native/cards/catalog_fixtures.h"
#include "tests/native/v2/v2_fixtures.h"

namespace lumenfall::app {
namespace {

using core::Json;
using namespace ui;

// Stands in for the session: it records requests and answers nothing by itself. A test edits snap
// to change what the table sees, and calls roomDone or commandDone to deliver a result.
class FakeAccess : public v2::V2MatchAccess {
 public:
  const v2::V2SessionSnapshot& snapshot() const override { return snap; }
  void connect() override { ++connects; }
  void createRoom(const std::string& name, v2::V2RoomDone done) override {
    createdWith = name;
    roomDone = std::move(done);
  }
  void joinRoom(const std::string& roomId, const std::string& name, v2::V2RoomDone done) override {
    joinedWith = roomId + "/" + name;
    roomDone = std::move(done);
  }
  void submitDeck(const cards::DeckWire&, v2::V2RoomDone done) override {
    ++submits;
    roomDone = std::move(done);
  }
  void setReady(bool, v2::V2RoomDone done) override { roomDone = std::move(done); }
  void sendCommand(const Json& command, v2::V2CommandDone done) override {
    commands.push_back(command);
    commandDone = std::move(done);
  }
  void leaveRoom() override {}

  v2::V2SessionSnapshot snap;
  int connects = 0;
  int submits = 0;
  std::string createdWith;
  std::string joinedWith;
  // Shared by create, join, deck and ready requests, so only the latest request can be answered.
  v2::V2RoomDone roomDone;
  // Grows in sending order, so an index tells which press produced a command.
  std::vector<Json> commands;
  v2::V2CommandDone commandDone;
};

// A table page as player p1 sees it over a connected session. The page holds on to http, so http
// is declared first.
struct Table {
  Table() {
    access.snap.state.connectionStatus = v2::V2ConnectionStatus::Connected;
    access.snap.state.viewerPlayerId = "p1";
  }

  // Puts a projection into the snapshot as the session would. The choice state is a separate part
  // of the snapshot and is derived from the same JSON; setting the projection alone would leave an
  // old choice on the table. The pointer is moved last because the lines before still read through
  // it.
  void project(Json projection) {
    auto shared = std::make_shared<const Json>(std::move(projection));
    access.snap.state.choice =
        v2::deriveChoiceState(nullptr, std::make_shared<const Json>((*shared)["pendingChoice"]), "p1", std::nullopt, 0);
    access.snap.state.stateVersion = (*shared)["stateVersion"].get<std::int64_t>();
    access.snap.state.projection = std::move(shared);
  }

  // Renders afresh on each call: the page first follows the snapshot, then the tree is built from
  // both. The result lives in the tree member, so any Node reference or pointer taken earlier
  // dangles after the next view(), control() or press().
  const Node& view() {
    page.followState(access.snap);
    V2TableInputs in;
    in.access = &access;
    in.page = &page;
    in.profileName = "晨星";
    in.nameUsed = [this](const std::string& name) { namesUsed.push_back(name); };
    // Nothing to do here, as the next view() rebuilds the tree anyway.
    in.rerender = [] {};
    tree = v2Table(in);
    return tree;
  }

  // Renders, then searches by role and name. A missing control records a failure and yields an
  // empty node, so the test goes on instead of following a null pointer.
  const Node& control(std::string_view role, std::string_view name) {
    const Node* found = findByRole(view(), role, name);
    if (found == nullptr) ADD_FAILURE() << "no " << role << " named " << name;
    static const Node kMissing;
    return found ? *found : kMissing;
  }
  // Expects an enabled button before clicking. The check does not stop the test, so a disabled
  // button is reported and clicked all the same.
  void press(std::string_view name) {
    const Node& button = control("button", name);
    EXPECT_FALSE(isDisabled(button)) << name;
    click(button);
  }

  FakeAccess access;
  platform::ScriptedHttp http;
  V2TablePage page{http, [] {}};
  std::vector<std::string> namesUsed;
  Node tree;
};

TEST(V2TableView, LobbyConnectsCreatesAndReportsFailures) {
  Table t;
  t.access.snap.state.connectionStatus = v2::V2ConnectionStatus::Disconnected;
  t.press("连接 V2 服务");
  EXPECT_EQ(t.access.connects, 1);

  t.access.snap.state.connectionStatus = v2::V2ConnectionStatus::Connected;
  // A name of spaces only counts as no name, so the room cannot be created.
  input(t.control("textbox", "玩家名"), "  ");
  EXPECT_TRUE(isDisabled(t.control("button", "创建 1v1 房间")));
  input(t.control("textbox", "玩家名"), " 北辰 ");
  t.press("创建 1v1 房间");
  EXPECT_EQ(t.access.createdWith, "北辰");
  // A failure with an empty text falls back to the table's own message, so the player never gets a
  // blank error.
  t.access.roomDone(core::fail(std::string()));
  EXPECT_TRUE(containsText(t.view(), "建房失败。"));
  // The name is handed over on success only; a failed request must not change the profile.
  EXPECT_TRUE(t.namesUsed.empty());

  // Joining needs a room id; a success hands over the trimmed name.
  EXPECT_TRUE(isDisabled(t.control("button", "加入房间")));
  input(t.control("textbox", "房间号"), "room-7");
  // Picks the form by the field label it contains and submits the form itself instead of pressing
  // the button. The name typed for creating a room is still used, which shows the page keeps it
  // between renders.
  submit(*findAll(t.view(), [](const Node& n) { return n.tag == "form" && containsText(n, "房间号"); }).front());
  EXPECT_EQ(t.access.joinedWith, "room-7/北辰");
  t.access.roomDone(v2::V2Room{});
  EXPECT_EQ(t.namesUsed, std::vector<std::string>{"北辰"});
  // The success also clears the error left by the failed creation.
  EXPECT_FALSE(containsText(t.view(), "建房失败。"));
}

TEST(V2TableView, StarterDeckWaitsForTheCatalogueAndNeverSendsAPartialDeck) {
  Table t;
  t.access.snap.session = v2::V2SessionInfo{"room-7", "p1", "secret"};
  t.access.snap.room = v2::V2Room{"room-7", v2::V2RoomStatus::Waiting, "lumenfall-duel", 3, {{"p1", "晨星"}}};
  EXPECT_TRUE(containsText(t.view(), "状态：waiting · 房间版本 3"));
  // The catalogue address comes from the socket address: wss turns into https, and the trailing
  // /ws/ gives way to /api/cards.
  t.page.ensureCatalogue("wss://h/ws/");
  ASSERT_EQ(t.http.requests.size(), 1u);
  EXPECT_EQ(t.http.requests[0].url, "https://h/api/cards");
  EXPECT_TRUE(containsText(t.view(), "正在加载服务端卡牌目录…"));
  EXPECT_TRUE(isDisabled(t.control("button", "提交预组牌组")));

  // An empty catalogue is still a loaded one, so the button becomes enabled. Pressing it finds the
  // starter printings missing, sends nothing and says so; ready stays disabled.
  t.http.respond(200, R"({"cards": []})");
  t.press("提交预组牌组");
  EXPECT_EQ(t.access.submits, 0);
  EXPECT_TRUE(containsText(t.view(), "预组印刷，未提交。"));
  EXPECT_TRUE(isDisabled(t.control("button", "准备")));

  // A server error shows its status code, together with the notice that no starter deck can be
  // made.
  Table failed;
  failed.access.snap.room = t.access.snap.room;
  failed.page.ensureCatalogue("ws://h");
  failed.http.respond(503, "");
  EXPECT_TRUE(containsText(failed.view(), "卡牌目录返回 503"));
  EXPECT_TRUE(containsText(failed.view(), "无法从服务端目录生成预组；不会提交本地猜测的印刷 ID。"));

  Table unreachable;
  unreachable.access.snap.room = t.access.snap.room;
  unreachable.page.ensureCatalogue("ws://h");
  // Without a response there is no status to show, so the alert has a fixed text.
  unreachable.http.failNetwork();
  EXPECT_NE(findByRole(unreachable.view(), "alert", "无法加载卡牌目录。"), nullptr);
  // A failed load counts as done for that address: asking again sends no second request.
  unreachable.page.ensureCatalogue("ws://h");
  EXPECT_EQ(unreachable.http.requests.size(), 1u) << "the catalogue is not fetched again";
}

// The base projection with no choice pending, so the ordinary play controls are offered. Tests
// alter the returned copy freely.
Json mainPhase() {
  Json projection = v2::testing::baseProjection();
  projection["pendingChoice"] = {{"status", "none"}};
  return projection;
}

TEST(V2TableView, ThePlayMatShowsWhatTheProjectionReveals) {
  Table t;
  t.project(mainPhase());
  const Node& mat = t.view();
  for (const char* shown : {"晨星 vs 暮影", "第 3 回合", "主要阶段", "行动：晨星", "比分 晨星 2 : 暮影 1",
                            "暮影 手牌 4", "我的手牌 1 / 1", "废牌堆 0", "暮影 控制", "争夺中", "战斗中", "无人控制",
                            "#5 card-drawn card: c-ember-1", "spell · pending · 潮汐卫士"}) {
    EXPECT_TRUE(containsText(mat, shown)) << shown;
  }
  // Searching inside the battlefield's region shows that the unit and its damage are placed there,
  // not just somewhere on the mat.
  const Node* contested = findByRole(mat, "region", "战场 · bf-1（暮影 控制）");
  ASSERT_NE(contested, nullptr);
  EXPECT_TRUE(containsText(*contested, "潮汐卫士"));
  EXPECT_TRUE(containsText(*contested, "伤害 1"));
  EXPECT_NE(findByRole(mat, "region", "战场 · bf-2（无人控制）"), nullptr);

  // A spectator sees the first player as the near side and never a hand.
  Json watched = mainPhase();
  // A null viewer marks a spectator. The hand zone then has no objects list at all, and the table
  // must read that as an empty hand instead of failing on the lost key.
  watched["viewerPlayerId"] = nullptr;
  watched["zones"][0].erase("objects");
  t.project(watched);
  EXPECT_TRUE(containsText(t.view(), "晨星 vs 暮影"));
  EXPECT_TRUE(containsText(t.view(), "手牌为空"));
}

TEST(V2TableView, TheResourcePoolListsTheLegendDomainsThenOtherPowerThenGenericPower) {
  Table t;
  Json legend = cards::testing::cardJson("c-legend");
  legend["domains"] = Json::array({"Ember", "Tide"});
  legend["localizedName"] = "炉心守望";
  t.access.snap.room = v2::V2Room{"room-7", v2::V2RoomStatus::Playing, "lumenfall-duel", 3, {}};
  t.page.ensureCatalogue("ws://h/ws");
  t.http.respond(200, cards::testing::catalogText({legend}));
  Json projection = mainPhase();
  // The keys are in lower case while the catalogue writes "Ember" and "Tide", so the lookup must
  // bridge the case. Tide has no entry and is still listed, as 0, because the legend has that
  // domain.
  projection["players"][0]["power"] = {{"ember", 2}, {"any", 1}, {"storm", 3}};
  // The object has only a card id. Its name and domains come from the catalogue loaded above,
  // matched by that id.
  projection["objects"].push_back({{"objectId", "o-legend"},
                                   {"zone", "legend"},
                                   {"ownerPlayerId", "p1"},
                                   {"faceDown", false},
                                   {"visibility", "public"},
                                   {"cardId", "c-legend"}});
  t.project(projection);
  const Node* mine = findByRole(t.view(), "region", "晨星 的区域");
  ASSERT_NE(mine, nullptr);
  EXPECT_TRUE(containsText(*mine, "炉心守望"));
  const auto pools =
      findAll(*mine, [](const Node& n) { return n.attr("aria-label") && *n.attr("aria-label") == "资源池"; });
  ASSERT_EQ(pools.size(), 1u);
  std::vector<std::string> rows;
  for (const Node& row : pools.front()->children) rows.push_back(textContent(row));
  const auto label = [](std::string_view domain) { return std::string(duel::domainLabelNamed(domain)); };
  // Energy first, then the legend's Ember 2 and Tide 0, then Storm 3, which the legend lacks, then
  // generic power 1 from "any", and experience last. The domain names come from the duel label
  // table, so this fixes order and amounts only.
  EXPECT_EQ(rows, (std::vector<std::string>{"能量：3", label("Ember") + "符能：2", label("Tide") + "符能：0",
                                            label("Storm") + "符能：3", "通用符能：1", "经验：0"}));
}

TEST(V2TableView, APlayWithATargetIsBuiltFromTheOfferedOptions) {
  Table t;
  t.project(mainPhase());
  EXPECT_TRUE(isDisabled(t.control("button", "打出手牌")));
  t.press("选择打出 余烬学徒");
  // One destination: used without asking; the target is still missing.
  EXPECT_EQ(findByRole(t.view(), "combobox", "永久物落点") != nullptr, true);
  EXPECT_TRUE(isDisabled(t.control("button", "打出手牌")));
  t.press("选择目标：潮汐卫士");
  t.press("打出手牌");
  ASSERT_EQ(t.access.commands.size(), 1u);
  // Compares the whole object, so an extra field would fail too. The target carries its
  // zoneEntryId along with the object id, as the option offered it.
  EXPECT_EQ(t.access.commands[0], Json::parse(R"({"type": "play", "cardObjectId": "o-hand-1",
    "destination": {"kind": "base", "playerId": "p1"},
    "targets": [{"kind": "object", "objectId": "o-unit-1", "zoneEntryId": 2}]})"));

  // A rejected command shows its text; a new state version drops the half-made selection.
  t.access.commandDone(core::fail("不在你的回合"));
  EXPECT_NE(findByRole(t.view(), "alert", "不在你的回合"), nullptr);
  t.press("选择打出 余烬学徒");
  // Only the version differs from the earlier projection, so the version alone is what drops the
  // selection.
  Json next = mainPhase();
  next["stateVersion"] = 8;
  t.project(next);
  EXPECT_EQ(t.control("button", "选择打出 余烬学徒").attr("aria-pressed") != nullptr &&
                *t.control("button", "选择打出 余烬学徒").attr("aria-pressed") == "false",
            true);
}

TEST(V2TableView, TargetsKeepTheNewestUpToTheirMaximum) {
  Table t;
  Json projection = mainPhase();
  // The option labels 甲, 乙 and 丙 do not name the buttons: these use the names the table shows for
  // the objects, as the presses below rely on.
  projection["actionOptions"]["plays"][0]["targetRequirements"][0] = Json::parse(R"({"id": "t-1", "label": "目标",
    "kind": "object", "min": 1, "max": 2, "options": [
      {"id": "o-unit-1", "label": "甲", "objectRef": {"objectId": "o-unit-1", "zoneEntryId": 2}},
      {"id": "o-rune-1", "label": "乙", "objectRef": {"objectId": "o-rune-1", "zoneEntryId": 1}},
      {"id": "o-hand-1", "label": "丙", "objectRef": {"objectId": "o-hand-1", "zoneEntryId": 4}}]})");
  t.project(projection);
  t.press("选择打出 余烬学徒");
  EXPECT_TRUE(containsText(t.view(), "目标（1-2）"));
  for (const char* name : {"选择目标：潮汐卫士", "选择目标：c-rune-ember", "选择目标：余烬学徒"}) t.press(name);
  // With a maximum of 2, the third click pushes out the oldest pick: unit, rune, hand becomes
  // rune, hand. The command keeps that click order.
  EXPECT_EQ(*t.control("button", "选择目标：潮汐卫士").attr("aria-pressed"), "false");
  t.press("打出手牌");
  ASSERT_EQ(t.access.commands.size(), 1u);
  EXPECT_EQ(t.access.commands[0]["targets"],
            Json::parse(R"([{"kind": "object", "objectId": "o-rune-1", "zoneEntryId": 1},
    {"kind": "object", "objectId": "o-hand-1", "zoneEntryId": 4}])"));
}

TEST(V2TableView, StatusLinesShowReceiptsAndAPendingCommandStopsTheControls) {
  struct Case {
    v2::V2CommandReceipt receipt;
    const char* line;
  };
  // A repeated command reads as accepted with a note, a refusal without a reason gets a fixed
  // text, and a refusal with one shows it. The 8 is the state at the end of each line; the 6 is
  // not part of the text.
  const Case cases[] = {
      {{"cmd-9", 8, 6, true, true, std::nullopt}, "命令 cmd-9 已接受（幂等重复） · 状态 8"},
      {{"cmd-9", 8, 6, false, false, std::nullopt}, "命令 cmd-9 未执行：服务端未提供拒绝原因。 · 状态 8"},
      {{"cmd-9", 8, 6, false, false, "已过期"}, "命令 cmd-9 未执行：已过期 · 状态 8"},
  };
  for (const Case& c : cases) {
    Table t;
    t.project(mainPhase());
    t.access.snap.lastReceipt = c.receipt;
    EXPECT_TRUE(containsText(t.view(), c.line)) << c.line;
  }
  Table t;
  t.project(mainPhase());
  // One unanswered command id is enough to disable passing, ending the turn, conceding and
  // choosing a card, so a second command cannot overtake the first.
  t.access.snap.pendingCommandIds = {"cmd-1"};
  EXPECT_NE(findByRole(t.view(), "status", "命令处理中"), nullptr);
  for (const char* name : {"Pass", "结束回合", "认输", "选择打出 余烬学徒"}) {
    EXPECT_TRUE(isDisabled(t.control("button", name))) << name;
  }
}

TEST(V2TableView, RunesMovesDamageAndConcedeSendTheirCommands) {
  Table t;
  Json projection = mainPhase();
  projection["objects"][0]["might"] = 3;
  // The move needs both halves: the offer names o-mine and its destination, and the object added
  // below gives the table a unit to click.
  projection["actionOptions"]["moves"] = Json::parse(R"([{"objectId": "o-mine", "destination":
    {"kind": "battlefield", "battlefieldId": "bf-2"}}])");
  projection["objects"].push_back(Json::parse(R"({"objectId": "o-mine", "zone": "base", "ownerPlayerId": "p1",
    "faceDown": false, "visibility": "public", "name": "斥候", "location": {"kind": "base", "playerId": "p1"}})"));
  t.project(projection);

  t.press("c-rune-ember 取能量");
  // Each command is answered before the next is sent, since the fake keeps only the latest
  // callback.
  t.access.commandDone(v2::V2CommandReceipt{});
  t.press("斥候");
  // The selector's value joins kind and id with a colon. The command splits them again into zone
  // "battlefield" and locationId "bf-2".
  fire(t.control("combobox", "目的地"), Event{.type = "change", .value = "battlefield:bf-2"});
  t.press("移动单位");
  t.access.commandDone(v2::V2CommandReceipt{});
  // Looked up by accessible name alone, whatever its role. Exactly one match means no other unit
  // offers a damage field of that name.
  const auto amount = findAll(t.view(), [](const Node& n) { return accessibleName(n) == "潮汐卫士 伤害"; });
  ASSERT_EQ(amount.size(), 1u);
  input(*amount.front(), "3");
  t.press("提交战斗伤害");
  t.access.commandDone(v2::V2CommandReceipt{});
  t.press("认输");
  // Conceding takes two presses: the count stays at the three earlier commands until the
  // confirmation.
  EXPECT_TRUE(t.access.commands.size() == 3u) << "opening the confirmation sends nothing";
  t.press("确认认输");
  ASSERT_EQ(t.access.commands.size(), 4u);
  EXPECT_EQ(t.access.commands[0],
            Json::parse(R"({"type": "rune-energy", "runeObjectId": "o-rune-1", "zoneEntryId": 1})"));
  EXPECT_EQ(t.access.commands[1]["to"], Json::parse(R"({"zone": "battlefield", "locationId": "bf-2"})"));
  EXPECT_EQ(t.access.commands[2], Json::parse(R"({"type": "combat-damage", "combatId": "cb-1",
    "assignments": [{"unitObjectId": "o-unit-1", "amount": 3}]})"));
  EXPECT_EQ(t.access.commands[3]["type"], "concede");
}

TEST(V2TableView, OpeningHandExchangeHoldsAtMostTwoAndSendsAMulligan) {
  Table t;
  Json projection = v2::testing::baseProjection();
  projection["phase"] = "setup";
  Json& hand = projection["zones"][0];
  // Adds two cards to the one already in hand. With 4 + i they get zone entries 6 and 7, so each
  // has its own.
  for (int i = 2; i <= 3; ++i) {
    hand["objects"].push_back({{"objectId", "o-hand-" + std::to_string(i)},
                               {"zone", "hand"},
                               {"ownerPlayerId", "p1"},
                               {"faceDown", false},
                               {"visibility", "owner-only"},
                               {"zoneEntryId", 4 + i},
                               {"name", "卡" + std::to_string(i)}});
  }
  hand["count"] = 3;
  Json options = Json::array();
  // The options are built from the finished hand, so every reference matches a card that is really
  // there.
  for (const Json& card : hand["objects"]) {
    options.push_back({{"id", card["objectId"]},
                       {"label", card["name"]},
                       {"objectRef", {{"objectId", card["objectId"]}, {"zoneEntryId", card["zoneEntryId"]}}}});
  }
  // The kind is a plain object selection. In the setup phase the table presents it as the opening
  // exchange and answers with a mulligan command, not with a choice answer.
  projection["pendingChoice"] = {{"status", "pending"}, {"choiceId", "mull"},       {"ownerPlayerId", "p1"},
                                 {"stateVersion", 7},   {"kind", "select-objects"}, {"options", options}};
  t.project(projection);
  EXPECT_TRUE(containsText(t.view(), "选择至多 2 张换掉；不选择即保留全部起手。"));
  // With nothing selected the button keeps the hand; its text changes with the number picked.
  EXPECT_NE(findByRole(t.view(), "button", "保留起手"), nullptr);
  t.press("选择调度 卡2");
  t.press("选择调度 余烬学徒");
  // A full selection ignores further cards here, while play targets drop the oldest one.
  t.press("选择调度 卡3");  // a third does nothing
  t.press("换掉 2 张");
  ASSERT_EQ(t.access.commands.size(), 1u);
  // Ids only, without zone entries, in the order clicked: 卡2 before 余烬学徒, although the hand lists
  // them the other way round.
  EXPECT_EQ(t.access.commands[0],
            Json::parse(R"({"type": "mulligan", "selectedObjectIds": ["o-hand-2", "o-hand-1"]})"));
}

TEST(V2TableView, AnOrderChoiceIsSentInClickOrderOnceEveryOptionIsPlaced) {
  Table t;
  Json projection = mainPhase();
  projection["pendingChoice"] = Json::parse(R"({"status": "pending", "choiceId": "ord", "ownerPlayerId": "p1",
    "stateVersion": 7, "kind": "order", "options": [
      {"id": "o-unit-1", "label": "甲", "objectRef": {"objectId": "o-unit-1", "zoneEntryId": 2}},
      {"id": "o-rune-1", "label": "乙", "objectRef": {"objectId": "o-rune-1", "zoneEntryId": 1}},
      {"id": "o-hand-1", "label": "丙", "objectRef": {"objectId": "o-hand-1", "zoneEntryId": 4}}]})");
  t.project(projection);
  t.press("c-rune-ember");
  t.press("潮汐卫士");
  // Two of three are placed, so the table asks for the third and keeps the submit button disabled;
  // a partial order is never sent.
  EXPECT_TRUE(containsText(t.view(), "请按期望顺序继续点击：第 3 张"));
  EXPECT_TRUE(isDisabled(t.control("button", "提交选择")));
  // The button's name takes on its place once clicked, so it no longer goes by the plain name.
  EXPECT_NE(findByRole(t.view(), "button", "c-rune-ember · 第 1 位"), nullptr);
  t.press("余烬学徒");
  t.press("提交选择");
  ASSERT_EQ(t.access.commands.size(), 1u);
  // The command id is made from the choice id "ord" and the state version 7, so the same answer to
  // the same choice gets the same id.
  EXPECT_EQ(t.access.commands[0]["commandId"], "desktop-v2-choose-ord-7");
  // The click order, not the offered one: the options list unit, rune, hand, while the answer is
  // rune, unit, hand.
  EXPECT_EQ(t.access.commands[0]["answer"], Json::parse(R"([{"objectId": "o-rune-1", "zoneEntryId": 1},
    {"objectId": "o-unit-1", "zoneEntryId": 2}, {"objectId": "o-hand-1", "zoneEntryId": 4}])"));
}

}  // namespace
}  // namespace lumenfall::app

namespace lumenfall::app {
namespace {

// Keeps the latest patch only. A frame request does nothing because the test calls frame() itself,
// which makes each patch belong to a known step.
class FrameSurface : public RenderSurface {
 public:
  void requestFrame() override {}
  void patch(const std::string& tree) override { last = tree; }
  std::string last;
};

TEST(V2TableView, TheMatsAndTheHandAreRebuiltOnlyWhenTheProjectionOrTheCardsChanged) {
  Table t;
  t.project(mainPhase());
  std::string chatLine = "你好";
  FrameSurface surface;
  // The builder runs on each frame and reads chatLine and the snapshot by reference, so a change
  // shows up in the next frame without a new renderer.
  Renderer renderer(surface, [&] {
    t.page.followState(t.access.snap);
    V2TableInputs in;
    in.access = &t.access;
    in.page = &t.page;
    in.profileName = "晨星";
    in.chat = text(chatLine);
    in.rerender = [] {};
    return v2Table(in);
  });
  const std::vector<std::string> pieces{"v2-mat-other", "v2-centre", "v2-mat-own", "v2-hand"};
  // In a patch, a rebuilt piece starts with [1,"v2-hand", and its content follows, while a kept
  // piece is just [0,"v2-hand"]. The closing bracket in the second form proves that nothing else
  // was sent for it.
  const auto all = [&](bool built) {
    for (const std::string& piece : pieces) {
      const std::string mark = built ? "[1,\"" + piece + "\"," : "[0,\"" + piece + "\"]";
      EXPECT_NE(surface.last.find(mark), std::string::npos) << piece << (built ? " built" : " reused");
    }
  };
  renderer.frame();
  all(true);
  const std::size_t hand = surface.last.find("\"v2-hand\"");
  // Finds the click handler's number in the patch text: from the hand piece to the first preview
  // label, then to the next "click": key. That key is 8 characters long, and the number is read
  // from there up to the first non-digit.
  const std::size_t click = surface.last.find("\"click\":", surface.last.find("查看大图：", hand));
  ASSERT_NE(click, std::string::npos);
  const auto preview = static_cast<std::uint32_t>(std::stoul(surface.last.substr(click + 8)));

  // A chat line: nothing of the mats is built or sent, and a kept preview button still opens its card.
  chatLine = "轮到你了";
  renderer.frame();
  all(false);
  // The handler number dates from the first frame, and the second did not resend the hand. The
  // renderer must therefore keep the handlers of reused pieces, or the button would be dead.
  renderer.dispatch(2, preview, Event{.type = "click"});
  EXPECT_TRUE(t.page.previewCardId().has_value());

  // A new projection, then the table catalogue arriving: built again each time.
  Json later = mainPhase();
  later["stateVersion"] = later["stateVersion"].get<std::int64_t>() + 1;
  t.project(later);
  renderer.frame();
  all(true);
  // The projection stays the same this time, so the arriving cards alone must cause the rebuild;
  // otherwise the mats would keep what they showed without a catalogue.
  t.page.ensureCatalogue("ws://h/ws");
  t.http.respond(200, cards::testing::catalogText({cards::testing::cardJson("c-ember-1")}));
  renderer.frame();
  all(true);
}

}  // namespace
}  // namespace lumenfall::app
