// The connection panel, the lobby and the chat panel read through their view trees.
#include <gtest/gtest.h>

#include "client/app/room_protocol/chat_panel.h"
#include "client/app/room_protocol/connection_panel.h"
#include "client/app/room_protocol/room_lobby_view.h"
#include "client/ui/query.h"

namespace lumenfall::app {
namespace {

// Carries the complete new content of a field, not a single keystroke, so each use replaces what
// the field held before.
ui::Event typed(std::string value) {
  ui::Event event;
  event.type = "input";
  event.value = std::move(value);
  return event;
}

// Eight units are shown whole; from the ninth on, the first eight are kept and an ellipsis is
// added. The last case has nine characters but 27 bytes in UTF-8, so counting bytes would cut it
// far too early.
TEST(LobbyViews, PlayerIdsAreShortenedAfterEightUnits) {
  EXPECT_EQ(shortenedPlayerId("p1234567"), "p1234567");
  EXPECT_EQ(shortenedPlayerId("p12345678"), "p1234567…");
  EXPECT_EQ(shortenedPlayerId("玩家一二三四五六七"), "玩家一二三四五六…");
}

TEST(LobbyViews, EnterMatchFollowsTheRoomStatus) {
  room::RoomRecord record;
  record.roomId = "room-1";
  record.rulesetId = "synthetic-demo";
  record.players = {{"p1", "星火", true, true, true}, {"p2-long-player-id", "潮汐", false, false, false}};
  RoomLobbyInputs in;
  // The inputs hold a pointer to record, so changing its status in the loop below is enough for
  // the next render to see it.
  in.room = &record;
  in.viewerId = "p1";
  // A gate computed from empty inputs stands for a player without a connection, which is where the
  // reason for not submitting a deck at the end comes from.
  in.gate = room::computeRoomGate({});
  int entered = 0;
  in.enterMatch = [&] { ++entered; };
  for (const auto& [status, enabled] :
       std::vector<std::pair<std::string, bool>>{{"waiting", false}, {"playing", true}, {"ended", true}}) {
    SCOPED_TRACE(status);
    record.status = status;
    const ui::Node lobby = roomLobby(in, ui::text(""), ui::text(""));
    const auto* enter = ui::findByRole(lobby, "button", "进入对局");
    ASSERT_NE(enter, nullptr);
    EXPECT_EQ(ui::isDisabled(*enter), !enabled);
    EXPECT_EQ(*enter->attr("title"), enabled ? "进入对局" : "对局开始后可进入");
    // Clicks in all three states; the disabled button must not call the handler, so only "playing"
    // and "ended" count and entered ends at 2.
    ui::click(*enter);
  }
  EXPECT_EQ(entered, 2);

  // The record still has the status "ended" from the last pass of the loop.
  const ui::Node lobby = roomLobby(in, ui::text(""), ui::text(""));
  EXPECT_EQ(ui::accessibleName(lobby), "房间大厅");
  EXPECT_TRUE(ui::containsText(lobby, "演示规则（Synthetic Demo）"));
  const auto rows = ui::findAllByRole(lobby, "listitem");
  ASSERT_EQ(rows.size(), 2u);
  // The row text runs together: name, "你" for the viewer, the shortened id, then connection,
  // readiness and deck. In the second row "p2-long-player-id" is cut after its eighth character.
  EXPECT_EQ(ui::textContent(*rows[0]), "星火你p1已连接已准备卡组已提交");
  EXPECT_EQ(ui::textContent(*rows[1]), "潮汐p2-long-…未连接未准备卡组未提交");
  EXPECT_TRUE(ui::containsText(lobby, "无法提交卡组：连接服务器并进入房间后即可提交卡组。"));
}

// The focus follows the player's next step: into the room once it is entered, then to "准备开局" once
// the deck is in (the browser glue focuses an element when it gains the mark).
TEST(LobbyViews, TheFocusMarkFollowsTheNextStep) {
  room::RoomRecord record;
  record.roomId = "room-1";
  record.status = "waiting";
  RoomLobbyInputs in;
  in.room = &record;
  in.viewerId = "p1";
  // The gate is filled in by hand, so this test depends on the view alone and not on the rules
  // that compute a gate.
  in.gate.canToggleReady = true;
  in.gate.readyLabel = "准备开局";
  // Renders the lobby for one state and tells whether the ready button has the mark. The arguments
  // come in the order submitted, ready, while the player record takes ready first.
  const auto readyMarked = [&](bool submitted, bool ready) {
    record.players = {{"p1", "星火", true, ready, submitted}};
    const ui::Node lobby = roomLobby(in, ui::text(""), ui::text(""));
    const ui::Node* header = ui::findByRole(lobby, "region", "房间信息");
    // The room header must have its mark in each of the three states, whatever happens to the
    // button.
    EXPECT_TRUE(header && header->attr("data-autofocus") && header->attr("tabindex"));
    const ui::Node* button = ui::findByRole(lobby, "button", "准备开局");
    return button && button->attr("data-autofocus") != nullptr;
  };
  // The button has the mark only while the deck is in and the player is not ready yet; once ready,
  // there is no next step for it to point at.
  EXPECT_FALSE(readyMarked(false, false));
  EXPECT_TRUE(readyMarked(true, false));
  EXPECT_FALSE(readyMarked(true, true));
}

TEST(LobbyViews, ChatSendAvailabilityAndRefusalKeepTheText) {
  // The messages are out of order and number 2 appears twice. The log must sort them by number and
  // keep the first one given for a repeated number, so "重复" does not show.
  const std::vector<room::ChatMessage> messages{
      {2, "m2", "p2", "潮汐", "你好"}, {1, "m1", "p1", "星火", "开始吧"}, {2, "m2b", "p2", "潮汐", "重复"}};
  ChatPanelInputs in;
  in.messages = &messages;
  in.viewerId = "p1";
  in.connected = true;
  bool accept = false;
  std::vector<std::string> sent;
  // The return value tells the panel whether the message was accepted. accept is captured by
  // reference, so the test can switch from refusing to accepting later without new inputs.
  in.send = [&](const std::string& text) {
    sent.push_back(text);
    return accept;
  };
  ChatComposeState compose;
  compose.follow(std::string("room-1"));
  int renders = 0;
  const auto changed = [&] { ++renders; };

  // The panel is built again by hand after each step, because changed only counts and does not
  // render.
  ui::Node panel = chatPanel(in, compose, changed);
  const auto* log = ui::findByRole(panel, "log", "房间聊天消息");
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(ui::textContent(*log), "星火我#1开始吧潮汐#2你好");
  const auto* send = ui::findByRole(panel, "button", "发送");
  EXPECT_TRUE(ui::isDisabled(*send));
  EXPECT_EQ(*send->attr("title"), "请输入消息内容。");

  // Blanks alone count as empty, so the reason for blocking stays the same as before typing.
  ui::fire(*ui::findByRole(panel, "textbox", "聊天消息输入"), typed("   "));
  panel = chatPanel(in, compose, changed);
  EXPECT_EQ(*ui::findByRole(panel, "button", "发送")->attr("title"), "请输入消息内容。");

  ui::fire(*ui::findByRole(panel, "textbox", "聊天消息输入"), typed("  准备好了 "));
  panel = chatPanel(in, compose, changed);
  ASSERT_FALSE(ui::isDisabled(*ui::findByRole(panel, "button", "发送")));
  ui::submit(*ui::findAllByRole(panel, "form").front());
  // What is sent is trimmed, although the field itself still holds the blanks.
  EXPECT_EQ(sent, std::vector<std::string>{"准备好了"});
  EXPECT_EQ(compose.input, "  准备好了 ");  // refused: kept as typed

  // The same text is submitted again, and only an accepted message clears the field.
  accept = true;
  panel = chatPanel(in, compose, changed);
  ui::submit(*ui::findAllByRole(panel, "form").front());
  EXPECT_EQ(compose.input, "");

  // There is text to send here, so waiting for the previous message is the only thing that blocks
  // the button.
  in.pending = true;
  compose.input = "下一条";
  panel = chatPanel(in, compose, changed);
  EXPECT_TRUE(ui::containsText(panel, "发送中…"));
  EXPECT_EQ(*ui::findByRole(panel, "button", "发送")->attr("title"), "正在等待服务器确认上一条消息。");
  // Reports the lost connection even though the text would be fine to send.
  EXPECT_EQ(chatSendBlocked(false, false, "x"), "连接已断开，暂时无法发送消息。");
  // One character over the limit of 500.
  EXPECT_EQ(chatSendBlocked(true, false, std::string(501, 'x')), "消息过长，最多 500 个字符。");

  // Following another room drops the draft "下一条", so text meant for one room is not carried into
  // the next.
  compose.follow(std::string("room-2"));
  EXPECT_EQ(compose.input, "");
}

// Stands in for the application around the connection panel. The callbacks record what the panel
// asks for, with the two values joined by "/", so an empty nickname shows as a leading slash.
struct ConnectionScreen {
  ConnectionScreen() {
    in.defaultAddress = "ws://127.0.0.1:8787";
    in.nickname = "星火";
    in.connect = [this](const std::string& address) { connects.push_back(address); };
    in.createRoom = [this](const std::string& nick, const std::string& mode) { creates.push_back(nick + "/" + mode); };
    in.joinRoom = [this](const std::string& nick, const std::string& room) { joins.push_back(nick + "/" + room); };
    in.nicknameChanged = [](const std::string&) {};
    in.clearError = [] {};
  }
  // The form is synchronised with the inputs before the panel is built from it. A test that
  // changes in must call this again to see the effect, and node pointers from the earlier tree end
  // there.
  const ui::Node& render() {
    syncConnectionForm(form, in);
    tree = connectionPanel(in, form, [] {});
    return tree;
  }
  ConnectionPanelInputs in;
  ConnectionFormState form;
  ui::Node tree;
  std::vector<std::string> connects, creates, joins;
};

TEST(LobbyViews, AFreshConnectionPanelOffersTheDefaultAddressAndWaits) {
  ConnectionScreen screen;
  const ui::Node& panel = screen.render();
  EXPECT_EQ(ui::accessibleName(panel), "服务连接与房间");
  EXPECT_EQ(*ui::findByRole(panel, "textbox", "服务地址")->value, "ws://127.0.0.1:8787");
  EXPECT_TRUE(ui::containsText(panel, "未连接"));
  EXPECT_TRUE(ui::containsText(panel, "未进入房间"));
  EXPECT_TRUE(ui::isDisabled(*ui::findByRole(panel, "button", "创建房间")));
  EXPECT_TRUE(ui::isDisabled(*ui::findByRole(panel, "button", "加入房间")));
  const auto radios = ui::findAllByRole(panel, "radio");
  ASSERT_EQ(radios.size(), 3u);
  EXPECT_TRUE(radios[1]->checked.value_or(false));  // "1v1 对局"
}

TEST(LobbyViews, TheAddressFieldKeepsTypedTextUntilConnect) {
  ConnectionScreen screen;
  // The address of the stored session takes precedence over the default one set by the
  // constructor.
  screen.in.storedSession = room::HeldSession{"room-1", "p1", "token", "ws://10.0.0.2:8787/ws"};
  screen.in.status = room::SessionStatus::Reconnecting;
  const ui::Node* field = ui::findByRole(screen.render(), "textbox", "服务地址");
  EXPECT_EQ(*field->value, "ws://10.0.0.2:8787/ws");
  EXPECT_TRUE(ui::containsText(screen.tree, "正在恢复会话"));

  // No render has happened since field was found, so the pointer is still valid.
  ui::fire(*field, typed("ws://typed.example"));
  // An active address arriving from outside must not overwrite what the player is typing.
  screen.in.activeServerUrl = "ws://10.0.0.3:8787/ws";
  EXPECT_EQ(*ui::findByRole(screen.render(), "textbox", "服务地址")->value, "ws://typed.example");
  ui::submit(*ui::findAllByRole(screen.tree, "form").front());
  EXPECT_EQ(screen.connects, std::vector<std::string>{"ws://typed.example"});
  // Submitting ends the hold of the typed text, so from here the field takes the active address
  // again, including its /ws ending.
  screen.in.activeServerUrl = "ws://typed.example/ws";
  EXPECT_EQ(*ui::findByRole(screen.render(), "textbox", "服务地址")->value, "ws://typed.example/ws");
}

// A wrong address must never trap the player: reconnection never gives up, so "连接" stays usable
// except during the first attempt at the address as typed, and the server settings stay open until
// the connection is up.
TEST(LobbyViews, ConnectIsAlwaysReachableUntilTheConnectionIsUp) {
  struct Case {
    room::SessionStatus status;
    bool handshakeReady;
    bool edited;
    bool connectDisabled;
    bool settingsOpen;
  };
  using S = room::SessionStatus;
  // "连接" is disabled in one row only: connecting with the address unedited. The same state with an
  // edited address leaves it usable. The settings close only when the handshake is ready; being
  // connected is not enough.
  for (const Case& c : {Case{S::Idle, false, false, false, true}, Case{S::Connecting, false, false, true, true},
                        Case{S::Connecting, false, true, false, true}, Case{S::Reconnecting, false, false, false, true},
                        Case{S::Disconnected, false, false, false, true}, Case{S::Connected, false, false, false, true},
                        Case{S::Connected, true, false, false, false}}) {
    ConnectionScreen screen;
    screen.in.status = c.status;
    screen.in.handshakeReady = c.handshakeReady;
    // The field has to be rendered before it can be edited, so a case needs this render and
    // another one after the edit.
    screen.render();
    if (c.edited) ui::fire(*ui::findByRole(screen.tree, "textbox", "服务地址"), typed("ws://127.0.0.1:9999"));
    const ui::Node& panel = screen.render();
    // The last digit of the trace tells the flags apart: 1 for a finished handshake, 2 for an
    // edited address.
    SCOPED_TRACE(static_cast<int>(c.status) * 10 + c.handshakeReady + 2 * c.edited);
    EXPECT_EQ(ui::isDisabled(*ui::findByRole(panel, "button", "连接")), c.connectDisabled);
    const auto details = ui::findAll(panel, [](const ui::Node& n) { return n.tag == "details"; });
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0]->attr("open") != nullptr, c.settingsOpen);
    // The hint about connecting first disappears as soon as the status is Connected, even while
    // the handshake is still open and the settings stay unfolded.
    EXPECT_EQ(ui::containsText(panel, "请先在“服务器设置”中连接服务"), !c.handshakeReady && c.status != S::Connected);
  }

  ConnectionScreen stuck;
  stuck.in.status = S::Reconnecting;
  ui::fire(*ui::findByRole(stuck.render(), "textbox", "服务地址"), typed("127.0.0.1:8787"));
  ui::submit(*ui::findAllByRole(stuck.render(), "form").front());
  // The address is handed on as typed, without a scheme; the panel does not complete it.
  EXPECT_EQ(stuck.connects, std::vector<std::string>{"127.0.0.1:8787"});
}

TEST(LobbyViews, CreateAndJoinNeedAReadyConnectionAndARoomId) {
  ConnectionScreen screen;
  screen.in.status = room::SessionStatus::Connected;
  screen.in.handshakeReady = true;
  // The empty nickname shows that a missing name blocks neither creating nor joining.
  screen.in.nickname = "";
  const ui::Node& panel = screen.render();
  EXPECT_TRUE(ui::containsText(panel, "连接后请创建或加入房间"));
  ui::click(*ui::findByRole(panel, "button", "创建房间"));
  // No mode was picked, so the one selected at the start is passed on, after the empty nickname.
  EXPECT_EQ(screen.creates, std::vector<std::string>{"/lumenfall-duel"});

  ui::fire(*ui::findByRole(screen.render(), "textbox", "房间号"), typed("   "));
  EXPECT_TRUE(ui::isDisabled(*ui::findByRole(screen.render(), "button", "加入房间")));
  ui::fire(*ui::findByRole(screen.render(), "textbox", "房间号"), typed(" room-9 "));
  // The room id counts only after trimming: blanks keep the button disabled, " room-9 " enables it
  // and is passed on as "room-9".
  ASSERT_FALSE(ui::isDisabled(*ui::findByRole(screen.render(), "button", "加入房间")));
  // The panel has two forms; the first sends the address, the second joins a room.
  ui::submit(*ui::findAllByRole(screen.tree, "form")[1]);
  EXPECT_EQ(screen.joins, std::vector<std::string>{"/room-9"});

  // Once in a room its own rules apply, so no radio can be changed and the room's ruleset is named
  // instead.
  screen.in.roomId = "room-9";
  screen.in.roomRulesetId = "synthetic-demo";
  const ui::Node& inRoom = screen.render();
  for (const auto* radio : ui::findAllByRole(inRoom, "radio")) EXPECT_TRUE(ui::isDisabled(*radio));
  EXPECT_TRUE(ui::containsText(inRoom, "当前房间规则：演示规则"));
}

}  // namespace
}  // namespace lumenfall::app
