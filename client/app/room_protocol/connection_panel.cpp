/*
 * Draws the controls for reaching a room service and entering a room, and keeps the address field
 * in step with the session. syncConnectionForm runs before each render and settles the address;
 * connectionPanel then derives a few flags from the session status and builds the whole tree from
 * them. Input handlers write into the shared ConnectionFormState and call `changed` so that the
 * flags are worked out afresh. Those handlers hold the form by reference, so it must outlive the
 * node. Connecting, creating and joining leave through the callbacks in the inputs.
 */
#include "client/app/room_protocol/connection_panel.h"

#include <vector>

#include "client/core/player_name.h"
#include "client/core/value_checks.h"

namespace lumenfall::app {

using namespace ui;

namespace {

std::string trimmed(std::string_view text) {
  return std::string(core::trimWhiteSpace(text));
}

// Returns a pointer into the constant kRuleModes table, or null for a ruleset that is not one of
// the modes offered here.
const RuleMode* modeOf(std::string_view rulesetId) {
  for (const auto& mode : kRuleModes) {
    if (mode.rulesetId == rulesetId) return &mode;
  }
  return nullptr;
}

}  // namespace

// Disconnected breaks out to the final return, which also gives a value outside the enum a label.
std::string_view sessionStatusName(room::SessionStatus status) {
  switch (status) {
    case room::SessionStatus::Idle:
      return "未连接";
    case room::SessionStatus::Connecting:
      return "连接中";
    case room::SessionStatus::Connected:
      return "已连接";
    case room::SessionStatus::Reconnecting:
      return "重连中";
    case room::SessionStatus::Disconnected:
      break;
  }
  return "已断开";
}

void syncConnectionForm(ConnectionFormState& form, const ConnectionPanelInputs& in) {
  // The first call fills the field once, preferring the address in use, then that of a stored
  // session, then the default. Later calls skip this, so a field the player has emptied is not
  // filled again from the default.
  if (!form.initialised) {
    form.initialised = true;
    if (in.activeServerUrl) {
      form.address = *in.activeServerUrl;
    } else if (in.storedSession) {
      form.address = in.storedSession->serverUrl;
    } else {
      form.address = in.defaultAddress;
    }
    form.lastActiveAddress = in.activeServerUrl;
    return;
  }
  // Compares with the address seen last time, not with the field: while the session's address
  // stands still, the player's text is left alone.
  if (in.activeServerUrl == form.lastActiveAddress) return;
  // Recorded before the edit check, so a change that is passed over is not applied later. If the
  // player is typing while the session moves from A to B, the field keeps the typed text; once
  // connecting clears the edited flag, B is already known and does not overwrite it.
  form.lastActiveAddress = in.activeServerUrl;
  if (form.addressEdited || !in.activeServerUrl || *in.activeServerUrl == form.address) return;
  form.address = *in.activeServerUrl;
}

Node connectionPanel(const ConnectionPanelInputs& in, ConnectionFormState& form, std::function<void()> changed) {
  const bool busy = in.status == room::SessionStatus::Connecting || in.status == room::SessionStatus::Reconnecting;
  // An open connection is not enough: the handshake must be done as well. `ready` further requires
  // that no room is known, and it is what enables creating and joining.
  const bool connected = in.status == room::SessionStatus::Connected && in.handshakeReady;
  const bool ready = connected && !in.roomId;
  const bool inRoom = in.roomId.has_value();
  const std::string nickname = in.nickname;
  // Reconnection never gives up, so a "连接" held disabled while it runs would trap a player who typed a
  // wrong address: only the first attempt at the address as typed holds it. While reconnecting, or once
  // the field was edited, connecting starts over at the field's address.
  const bool connectHeld = in.status == room::SessionStatus::Connecting && !form.addressEdited;

  // Open until the connection is up, so that a new player sees where to connect.
  Node server = el(
      "details", {cls("server-settings"), when(!connected, attr("open", ""))},
      {el("summary", {}, {text("服务器设置")}),
       el("form", {onSubmit([&form, connect = in.connect, changed](const Event&) {
            // Cleared before connecting, since the typed address is now the one being tried. This
            // lets the button be held during that first attempt and lets the field follow the
            // session's address again.
            form.addressEdited = false;
            connect(form.address);
            changed();
          })},
          {el("label", {attr("for", "room-server-address")}, {text("服务地址")}),
           el("input", {id("room-server-address"), ariaLabel("服务地址"), attr("type", "text"),
                        attr("spellcheck", "false"), value(form.address), onInput([&form, changed](const Event& event) {
                          form.address = event.value;
                          // Marks the text as the player's own: syncConnectionForm stops replacing
                          // it, and the connect button is released even while an attempt is
                          // running.
                          form.addressEdited = true;
                          changed();
                        })}),
           el("button", {attr("type", "submit"), disabled(connectHeld)}, {text("连接")})})});

  // The nickname is not part of the form state. The field shows the value from the inputs, and
  // edits go out through nicknameChanged without a call to `changed` here.
  Node nick = el(
      "div", {cls("nickname-field")},
      {el("label", {attr("for", "room-nickname")}, {text("昵称")}),
       el("input", {id("room-nickname"), ariaLabel("昵称"), attr("type", "text"),
                    attr("maxlength", std::to_string(core::kPlayerNameFieldMaxUnits)), value(nickname),
                    onInput([changedName = in.nicknameChanged](const Event& event) { changedName(event.value); })})});

  // While a room is known the group shows the room's own mode and cannot be changed.
  const std::string shownMode = inRoom && in.roomRulesetId ? *in.roomRulesetId : form.selectedMode;
  std::vector<Node> cards;
  for (const auto& mode : kRuleModes) {
    // When the room uses a ruleset outside kRuleModes, no card matches and none is shown as
    // selected.
    const bool selected = shownMode == mode.rulesetId;
    cards.push_back(el("label", {cls(selected ? "rule-card selected" : "rule-card"), key(std::string(mode.rulesetId))},
                       {el("input", {attr("type", "radio"), attr("name", "rule-mode"),
                                     attr("value", std::string(mode.rulesetId)), checked(selected), disabled(inRoom),
                                     onChange([&form, id = std::string(mode.rulesetId), changed](const Event&) {
                                       form.selectedMode = id;
                                       changed();
                                     })}),
                        el("strong", {}, {text(std::string(mode.label))}),
                        el("span", {cls("hint")}, {text(std::string(mode.description))})}));
  }
  std::vector<Node> create{el("h2", {}, {text("创建新房间")}),
                           el("fieldset", {cls("rule-modes")},
                              {el("legend", {}, {text("对局规则")}),
                               el("div", {role("radiogroup"), ariaLabel("规则模式")}, std::move(cards))})};
  if (inRoom) {
    // A null mode means that the room's ruleset is not among the cards, and the hint below then
    // explains why nothing is selected.
    if (const RuleMode* mode = modeOf(shownMode)) {
      create.push_back(el("p", {}, {text("当前房间规则："), el("strong", {}, {text(std::string(mode->label))})}));
    } else if (in.roomRulesetId) {
      create.push_back(
          el("p", {cls("hint")}, {text("当前房间使用的规则模式不在可创建列表中，离开房间后可重新选择创建模式。")}));
    }
  }
  create.push_back(el("p", {cls("note")}, {text("部分卡牌效果尚未支持；可用操作以当前牌桌提示为准。")}));
  create.push_back(el("button",
                      {attr("type", "button"), cls("primary"), disabled(!ready),
                       onClick([createRoom = in.createRoom, nickname, &form, ready](const Event&) {
                         // `ready` and the nickname are copies from this render, while
                         // selectedMode is read from the form at the moment of the click.
                         if (ready) createRoom(nickname, form.selectedMode);
                       })},
                      {text("创建房间")}));

  // A room number made of blanks counts as empty. Typing calls `changed`, so this is worked out
  // again with the new text; on submit the blanks are trimmed, and " r1 " joins "r1".
  const bool canJoin = ready && !core::trimWhiteSpace(form.roomIdField).empty();
  Node join = el("section", {cls("join-room"), ariaLabel("房间加入")},
                 {el("h2", {}, {text("加入已有房间")}),
                  el("form", {onSubmit([joinRoom = in.joinRoom, nickname, &form, canJoin](const Event&) {
                       if (canJoin) joinRoom(nickname, trimmed(form.roomIdField));
                     })},
                     {el("label", {attr("for", "room-id-field")}, {text("房间号")}),
                      el("input", {id("room-id-field"), ariaLabel("房间号"), attr("type", "text"),
                                   attr("placeholder", "输入房间号"), value(form.roomIdField),
                                   onInput([&form, changed](const Event& event) {
                                     form.roomIdField = event.value;
                                     changed();
                                   })}),
                      el("button", {attr("type", "submit"), disabled(!canJoin)}, {text("加入房间")})})});

  // A stored session changes the wording while a connection is being made: Reconnecting reads
  // "正在恢复会话" with one and "重连中" without.
  std::string status = busy && in.storedSession ? "正在恢复会话" : std::string(sessionStatusName(in.status));
  std::vector<Node> statusLine{el("span", {}, {text(status)}), el("span", {attr("aria-hidden", "true")}, {text(" | ")}),
                               el("span", {}, {text(inRoom ? "房间 " + *in.roomId : "未进入房间")})};
  // Tests the raw status, so this hint already appears while the handshake is pending and the
  // create button is still disabled. Once in a room, neither hint is shown.
  if (in.status == room::SessionStatus::Connected && !inRoom) {
    statusLine.push_back(el("span", {cls("hint")}, {text(" 连接后请创建或加入房间")}));
  } else if (!inRoom && !connected) {
    statusLine.push_back(el("span", {cls("hint")}, {text(" 请先在“服务器设置”中连接服务")}));
  }

  std::vector<Node> children{
      std::move(server), std::move(nick),
      el("div", {cls("room-columns")},
         {el("section", {cls("create-room"), ariaLabel("房间创建")}, std::move(create)), std::move(join)}),
      el("p", {role("status"), cls("connection-status")}, std::move(statusLine))};
  // The error bar stays for as long as the inputs carry an error; its button asks the owner to
  // clear it through clearError.
  if (in.lastError) {
    children.push_back(
        el("div", {role("alert"), cls("error-bar")},
           {el("span", {}, {text(*in.lastError)}),
            el("button", {attr("type", "button"), onClick([clear = in.clearError](const Event&) { clear(); })},
               {text("关闭")})}));
  }
  return el("section", {cls("connection-panel"), ariaLabel("服务连接与房间")}, std::move(children));
}

}  // namespace lumenfall::app
