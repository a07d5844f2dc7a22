// The v2 lobby: server address, connection, creating or joining a room, the starter deck and ready.
#include "client/app/protocol_v2/v2_table_view.h"
#include "client/cards/starter_decks.h"
#include "client/core/player_name.h"
#include "client/core/value_checks.h"

namespace lumenfall::app {

using namespace ui;
using v2::V2ConnectionStatus;

namespace {

// The switch names the three states without a default; the return after it covers a value outside
// the enumerators.
std::string_view roomStatusName(v2::V2RoomStatus status) {
  switch (status) {
    case v2::V2RoomStatus::Waiting:
      return "waiting";
    case v2::V2RoomStatus::Playing:
      return "playing";
    case v2::V2RoomStatus::Ended:
      return "ended";
  }
  return "waiting";
}

// Finds the room entry whose id matches the session's player. The result points into the snapshot
// and is valid only as long as that room is. It is null without a room or a session, or when the
// player isn't listed, so callers have to test it.
const v2::V2RoomPlayer* ownEntry(const v2::V2SessionSnapshot& snapshot) {
  if (!snapshot.room || !snapshot.session) return nullptr;
  for (const auto& player : snapshot.room->players) {
    if (player.id == snapshot.session->playerId) return &player;
  }
  return nullptr;
}

// The explicit "button" type matters: inside a form, a button without one would submit it. The
// handler keeps its own copy of the action.
Node button(std::string label, bool enabled, std::function<void()> action) {
  return el("button", {attr("type", "button"), disabled(!enabled), onClick([action](const Event&) { action(); })},
            {text(std::move(label))});
}

// Until something is typed the field shows the configured address; from then on it shows the
// page's text, even when that is empty.
Node addressForm(const V2TableInputs& in) {
  V2TablePage& page = *in.page;
  const std::string current = page.addressText().value_or(in.serverAddress);
  auto rerender = in.rerender;
  auto change = in.changeAddress;
  // The field's text as shown counts as typed: "连接" on the pre-filled address (after the reconnections
  // ran out, say) connects again without retyping it.
  return el("form", {cls("v2-address"), onSubmit([&page, change, current](const Event&) {
                       // Reads the page's text at the moment of submitting and falls back to the
                       // address of this render. Surrounding white space is removed, and a blank
                       // address changes nothing.
                       const std::string typed(core::trimWhiteSpace(page.addressText().value_or(current)));
                       if (!typed.empty()) change(typed);
                     })},
            {el("label", {},
                {text("V2 服务地址 "), el("input", {attr("type", "text"), ariaLabel("V2 服务地址"), value(current),
                                                    onInput([&page, rerender](const Event& e) {
                                                      page.typeAddress(e.value);
                                                      rerender();
                                                    })})}),
             el("button", {attr("type", "submit")}, {text("连接")})});
}

// Shows the joined room and walks the player through two steps, deck first and then ready. Which
// button is enabled follows from the player's own entry, the catalogue and the pending commands.
Node roomControls(const V2TableInputs& in, const v2::V2Room& room) {
  V2TablePage& page = *in.page;
  const auto& snapshot = in.access->snapshot();
  // One unanswered command is enough to disable both steps, so a second click can't send the same
  // request again before the first is settled.
  const bool pending = !snapshot.pendingCommandIds.empty();
  const v2::V2RoomPlayer* own = ownEntry(snapshot);
  // Submitting needs an entry without a deck, while getting ready needs one with a deck, so at
  // most one of the two buttons is enabled. With no own entry, both are disabled.
  const bool canSubmit =
      page.catalogueStatus() == cards::CatalogLoadStatus::Ready && own && !own->deckSubmitted && !pending;
  const bool canReady = own && own->deckSubmitted && !own->ready && !pending;
  auto* access = in.access;
  auto rerender = in.rerender;

  std::vector<Node> deckOptions;
  // The deck id serves as the option's value and as its label. The chosen id is marked on the
  // option as well as set on the select.
  for (const auto& deck : cards::starterDecks()) {
    deckOptions.push_back(el("option",
                             {attr("value", std::string(deck.id)), flag("selected", deck.id == page.starterDeckId())},
                             {text(std::string(deck.id))}));
  }
  std::vector<Node> children{
      el("p", {cls("v2-room-id")}, {text("房间 " + room.roomId)}),
      el("p", {},
         {text("状态：" + std::string(roomStatusName(room.status)) + " · 房间版本 " +
               std::to_string(static_cast<long long>(room.roomVersion)))}),
      el("label", {},
         {text("M1 预组 "),
          el("select", {ariaLabel("M1 预组"), value(page.starterDeckId()), onChange([&page, rerender](const Event& e) {
                          page.chooseStarterDeck(e.value);
                          rerender();
                        })},
             std::move(deckOptions))}),
      button("提交预组牌组", canSubmit,
             [&page, access, rerender] {
               page.submitStarterDeck(*access);
               rerender();
             }),
      button("准备", canReady,
             [&page, access, rerender] {
               page.setReady(*access);
               rerender();
             }),
  };
  // An empty callback means that no leave button is shown. When present, the button stays enabled
  // even while commands are pending.
  if (in.leave) children.push_back(button("离开房间", true, in.leave));
  // The catalogue matters here because the deck can't be submitted until it is ready. Loading and
  // failure each explain the disabled button; any other status adds no line.
  if (page.catalogueStatus() == cards::CatalogLoadStatus::Loading) {
    children.push_back(el("p", {role("status")}, {text("正在加载服务端卡牌目录…")}));
  } else if (page.catalogueStatus() == cards::CatalogLoadStatus::Error) {
    children.push_back(
        el("p", {cls("v2-catalogue-error")}, {text("无法从服务端目录生成预组；不会提交本地猜测的印刷 ID。")}));
  }
  return el("div", {cls("v2-room")}, std::move(children));
}

// Offers two ways into a room that share one name field: create one, or join by number. The page
// picks the name to show, given the profile's name, and the same profile name goes along with both
// requests.
Node seatControls(const V2TableInputs& in) {
  V2TablePage& page = *in.page;
  auto* access = in.access;
  auto rerender = in.rerender;
  const std::string profileName = in.profileName;
  const auto nameUsed = in.nameUsed;
  const std::string name = page.playerName(profileName);
  // White space alone counts as blank. These checks only enable or disable the controls; the
  // fields keep showing the text as typed.
  const bool nameBlank = core::trimWhiteSpace(name).empty();
  const bool roomBlank = core::trimWhiteSpace(page.roomIdText()).empty();
  return el("div", {cls("v2-seat")},
            {el("label", {},
                {text("玩家名 "),
                 el("input", {attr("type", "text"), attr("maxlength", std::to_string(core::kPlayerNameFieldMaxUnits)),
                              ariaLabel("玩家名"), value(name), onInput([&page, rerender](const Event& e) {
                                page.typePlayerName(e.value);
                                rerender();
                              })})}),
             button("创建 1v1 房间", !nameBlank,
                    [&page, access, profileName, nameUsed, rerender] {
                      page.createRoom(*access, profileName, nameUsed);
                      rerender();
                    }),
             el("form", {onSubmit([&page, access, profileName, nameUsed, rerender, nameBlank, roomBlank](const Event&) {
                  // The handler repeats the button's condition, so a submit event that arrives by
                  // another way still does nothing. Both flags were captured at render time, which
                  // is why each keystroke has to rerender.
                  if (nameBlank || roomBlank) return;
                  page.joinRoom(*access, profileName, nameUsed);
                  rerender();
                })},
                {el("label", {},
                    {text("房间号 "), el("input", {attr("type", "text"), ariaLabel("房间号"), value(page.roomIdText()),
                                                   onInput([&page, rerender](const Event& e) {
                                                     page.typeRoomId(e.value);
                                                     rerender();
                                                   })})}),
                 el("button", {attr("type", "submit"), disabled(nameBlank || roomBlank)}, {text("加入房间")})})});
}

}  // namespace

// "未连接" is the starting label, so it stands for any status the three tests below don't name. The
// data-status attribute carries the status name for styling.
Node v2ConnectionBadge(V2ConnectionStatus status) {
  std::string_view label = "未连接";
  if (status == V2ConnectionStatus::Connected) label = "已连接";
  if (status == V2ConnectionStatus::Reconnecting) label = "重连中";
  if (status == V2ConnectionStatus::Connecting) label = "连接中";
  return el("span", {cls("v2-badge"), attr("data-status", std::string(v2::connectionStatusName(status)))},
            {text(std::string(label))});
}

// Returns a list of zero or one node, so the lobby and the play mat can add it the same way. The
// node is copied because the inputs are read-only here.
std::vector<Node> v2PageControls(const V2TableInputs& in) {
  std::vector<Node> controls;
  if (in.pageControls) controls.push_back(*in.pageControls);
  return controls;
}

Node v2Lobby(const V2TableInputs& in) {
  const auto& snapshot = in.access->snapshot();
  const V2ConnectionStatus status = snapshot.state.connectionStatus;
  std::vector<Node> children = v2PageControls(in);
  children.push_back(el("header", {cls("v2-lobby-head")},
                        {el("p", {cls("kicker")}, {text("协议 v2 · 独立会话")}),
                         el("h2", {}, {text("建房、入座与开局")}), v2ConnectionBadge(status)}));
  // Three places can hold an error and only the first one set is shown: the session's own error,
  // then the last error in its state, then the page's local one.
  std::optional<std::string> error = snapshot.error;
  if (!error) error = snapshot.state.lastError;
  if (!error) error = in.page->localError();
  if (error) children.push_back(el("p", {role("alert")}, {text(*error)}));
  if (in.changeAddress) children.push_back(addressForm(in));
  // The connect button appears for every status but Connected, including while a connection is
  // being made. The seat controls need a connection and no room.
  if (status != V2ConnectionStatus::Connected) {
    auto* access = in.access;
    children.push_back(button("连接 V2 服务", true, [access] { access->connect(); }));
  } else if (!snapshot.room) {
    children.push_back(seatControls(in));
  }
  // This stands outside the connection branch, so a room that is still in the snapshot stays
  // visible during a reconnect, together with the connect button.
  if (snapshot.room) children.push_back(roomControls(in, *snapshot.room));
  children.push_back(el("p", {cls("v2-note")},
                        {text("双方提交合法 M1 预组并准备后，服务端会依次开放换牌窗口；双方确认后才开始正式对局。")}));
  if (in.chat) children.push_back(*in.chat);
  return el("section", {cls("v2-lobby"), ariaLabel("协议 v2 房间")}, std::move(children));
}

// The projection alone decides between the two screens. v2PlayMat dereferences it without a test
// of its own, so this check has to come first.
Node v2Table(const V2TableInputs& in) {
  if (!in.access->snapshot().state.projection) return v2Lobby(in);
  return v2PlayMat(in);
}

}  // namespace lumenfall::app
