/*
 * Draws the room lobby from the room record, the gate and two panels the caller has already built.
 * Small helpers turn status, ruleset and player ids into display text, and roomLobby arranges
 * header, deck, players with readiness, and chat. The gate decides whether the deck and ready
 * buttons work, while entering the match depends on the room's status alone. Focus is guided by
 * data-autofocus marks: one on the header in every build, and one on the ready button when that is
 * the next step.
 */
#include "client/app/room_protocol/room_lobby_view.h"

#include <vector>

#include "client/core/utf8.h"
#include "client/room/room_records.h"

namespace lumenfall::app {

using namespace ui;

namespace {

Node fact(std::string_view label, std::string value) {
  return el("div", {cls("room-fact")},
            {el("span", {cls("fact-label")}, {text(std::string(label))}), el("strong", {}, {text(std::move(value))})});
}

Node tag(std::string label, bool on) {
  return el("span", {cls(on ? "tag on" : "tag off")}, {text(std::move(label))});
}

// Being enabled is applied twice, as the disabled property and again inside the handler, which
// also does nothing when the action is empty. The action is moved into the handler, so the button
// owns its own copy.
Node button(std::string label, std::function<void()> action, bool enabled, std::optional<std::string> hover,
            std::string classes, bool takesFocus = false) {
  std::vector<Prop> props{attr("type", "button"), cls(std::move(classes)), disabled(!enabled),
                          onClick([action = std::move(action), enabled](const Event&) {
                            if (enabled && action) action();
                          })};
  if (hover) props.push_back(title(*hover));
  if (takesFocus) props.push_back(attr("data-autofocus", ""));
  return el("button", std::move(props), {text(std::move(label))});
}

}  // namespace

// An unknown status is returned as the same view, so the result may point into the caller's text
// and must not outlive it. roomLobby copies it into a string at once.
std::string_view roomStatusName(std::string_view status) {
  if (status == "waiting") return "等待中";
  if (status == "playing") return "对局中";
  if (status == "ended") return "已结束";
  return status;
}

std::string rulesetDisplayName(std::string_view rulesetId) {
  if (rulesetId == room::kFoundationRuleset) return "基础规则（Foundation）";
  if (rulesetId == room::kSyntheticDemo) return "演示规则（Synthetic Demo）";
  if (rulesetId == room::kDuelRuleset) return "1v1 对局（开发预览）";
  return std::string(rulesetId);
}

std::string shortenedPlayerId(std::string_view playerId) {
  // The limit counts UTF-16 units, but size() gives the bytes of that prefix, which is what substr
  // needs. For "player-12345" the cut is 8 of 12 bytes and the result is "player-1…"; an id that
  // fits whole comes back without the mark.
  const std::size_t cut = core::utf16Prefix(playerId, 8).size();
  if (cut >= playerId.size()) return std::string(playerId);
  return std::string(playerId.substr(0, cut)) + "…";
}

// Both panels are taken by value and moved into the tree, so each appears once. in.room must be
// set, as it is read straight away.
Node roomLobby(const RoomLobbyInputs& in, Node deckPanel, Node chat) {
  const room::RoomRecord& room = *in.room;
  // An ended match can still be opened. Any other status, including an unknown one, disables the
  // button and changes its hover text to say why.
  const bool matchOpen = room.status == "playing" || room.status == "ended";
  // Entering a room (created or joined) moves the focus to the room's facts, so that a screen reader
  // announces where the player now is instead of falling back to the page body.
  Node header =
      el("section", {cls("room-header"), ariaLabel("房间信息"), attr("tabindex", "-1"), attr("data-autofocus", "")},
         {fact("房间号", room.roomId), fact("规则", rulesetDisplayName(room.rulesetId)),
          fact("状态", std::string(roomStatusName(room.status))),
          button("同步房间事件", in.syncEvents, true, std::nullopt, "secondary"),
          button("进入对局", in.enterMatch, matchOpen, std::string(matchOpen ? "进入对局" : "对局开始后可进入"),
                 "primary")});

  std::vector<Node> rows;
  for (const auto& player : room.players) {
    // Without a viewerId no row is marked as the viewer's own.
    const bool self = in.viewerId && player.id == *in.viewerId;
    std::vector<Node> cells{el("strong", {}, {text(player.name)})};
    if (self) cells.push_back(el("span", {cls("tag self")}, {text("你")}));
    // The row shows the short form, and the full id stays available as hover text.
    cells.push_back(el("code", {title(player.id)}, {text(shortenedPlayerId(player.id))}));
    cells.push_back(tag(player.connected ? "已连接" : "未连接", player.connected));
    cells.push_back(tag(player.ready ? "已准备" : "未准备", player.ready));
    cells.push_back(tag(player.deckSubmitted ? "卡组已提交" : "卡组未提交", player.deckSubmitted));
    rows.push_back(el("li", {key(player.id), cls("player-row")}, std::move(cells)));
  }
  Node players = el("section", {cls("player-list"), attr("aria-labelledby", "lobby-players-title")},
                    {el("h2", {id("lobby-players-title")}, {text("玩家列表")}), el("ul", {}, std::move(rows))});

  const auto& gate = in.gate;
  // Once the viewer's deck is in, getting ready is the next step: the focus goes there.
  bool readyIsNext = false;
  // Stays false when there is no viewer or the viewer is not in the list. The ready button then
  // takes the focus mark only if the gate allows toggling as well, so the mark never lands on a
  // disabled button.
  for (const auto& player : room.players) {
    if (in.viewerId && player.id == *in.viewerId) readyIsNext = player.deckSubmitted && !player.ready;
  }
  std::vector<Node> readiness{
      el("h2", {id("lobby-ready-title")}, {text("准备与提交")}),
      el("div", {cls("ready-buttons")},
         {button("提交当前卡组", in.submitDeck, gate.canSubmitDeck,
                 gate.canSubmitDeck ? std::optional<std::string>("把当前卡组提交给房间") : std::nullopt, "secondary"),
          button(std::string(gate.readyLabel), in.toggleReady, gate.canToggleReady,
                 gate.canToggleReady ? std::optional<std::string>(std::string(gate.readyLabel)) : std::nullopt,
                 "primary", readyIsNext && gate.canToggleReady)})};
  // This reason and the next are shown whenever the gate supplies them, independently of each
  // other, so both hints can appear together.
  if (gate.submitBlockedReason) {
    readiness.push_back(el("p", {cls("hint")}, {text("无法提交卡组：" + std::string(*gate.submitBlockedReason))}));
  }
  if (gate.readyBlockedReason) {
    readiness.push_back(el("p", {cls("hint")}, {text("无法准备：" + std::string(*gate.readyBlockedReason))}));
  }
  Node ready = el("section", {cls("ready-panel"), attr("aria-labelledby", "lobby-ready-title")}, std::move(readiness));

  Node deckColumn = el("section", {cls("lobby-deck-column"), attr("aria-labelledby", "lobby-deck-title")},
                       {el("h2", {id("lobby-deck-title")}, {text("卡组选择")}), std::move(deckPanel)});
  Node mainColumn = el("div", {cls("lobby-main-column")}, {std::move(players), std::move(ready)});
  // The chat panel is itself the region "房间聊天".
  Node chatColumn = el("div", {cls("lobby-chat-column")}, {std::move(chat)});
  return el("section", {cls("room-lobby"), ariaLabel("房间大厅")},
            {std::move(header),
             el("div", {cls("lobby-columns")}, {std::move(deckColumn), std::move(mainColumn), std::move(chatColumn)})});
}

}  // namespace lumenfall::app
