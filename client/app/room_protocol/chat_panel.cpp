/*
 * Builds the chat section from the session's message list and turns the typed text into a send
 * request. Messages pass through shownChatMessages, which drops repeats and sorts, before they
 * become log entries. The compose text lives in the caller's ChatComposeState: typing writes to it
 * and calls `changed` so that the caller can draw the panel again. chatSendBlocked is the single
 * rule for whether a message may go out, used both for the button and again on submit.
 */
#include "client/app/room_protocol/chat_panel.h"

#include <algorithm>
#include <set>

#include "client/core/value_checks.h"

namespace lumenfall::app {

using namespace ui;

namespace {

std::string trimmed(std::string_view text) {
  return std::string(core::trimWhiteSpace(text));
}

}  // namespace

// The checks run from the connection to the text, so an offline player with an empty field is told
// about the connection first. The returned views point at string literals and stay valid after the
// call.
std::optional<std::string_view> chatSendBlocked(bool connected, bool pending, std::string_view input) {
  if (!connected) return "连接已断开，暂时无法发送消息。";
  if (pending) return "正在等待服务器确认上一条消息。";
  const std::string text = trimmed(input);
  if (text.empty()) return "请输入消息内容。";
  // Measured after trimming, so surrounding blanks do not count. Exactly 500 units pass and 501
  // are refused; a character outside the Basic Multilingual Plane, such as most emoji, takes two
  // units.
  if (core::utf16Length(text) > kChatMaxUnits) return "消息过长，最多 500 个字符。";
  return std::nullopt;
}

std::vector<room::ChatMessage> shownChatMessages(const std::vector<room::ChatMessage>& messages) {
  std::vector<room::ChatMessage> shown;
  std::set<std::int64_t> seen;
  for (const auto& message : messages) {
    // insert reports false for a number already seen, so messages numbered 3, 1, 3 leave the first
    // 3 and the 1, which the sort then puts as 1, 3.
    if (seen.insert(message.seq).second) shown.push_back(message);
  }
  std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.seq < b.seq; });
  return shown;
}

Node chatPanel(const ChatPanelInputs& in, ChatComposeState& compose, std::function<void()> changed) {
  const auto messages = in.messages ? shownChatMessages(*in.messages) : std::vector<room::ChatMessage>{};
  std::vector<Node> head{el("h3", {}, {text(in.title)})};
  if (in.pending) head.push_back(el("span", {role("status"), cls("chat-pending")}, {text("发送中…")}));
  if (!in.connected) head.push_back(el("span", {cls("chat-offline")}, {text("已断开")}));

  std::vector<Node> entries;
  if (messages.empty()) entries.push_back(el("p", {cls("placeholder")}, {text("还没有聊天消息")}));
  for (const auto& message : messages) {
    // Without a viewer id no entry is marked as the player's own.
    const bool own = in.viewerId && message.playerId == *in.viewerId;
    std::vector<Node> line{el("strong", {}, {text(message.playerName)})};
    if (own) line.push_back(el("span", {cls("tag")}, {text("我")}));
    line.push_back(el("span", {cls("chat-seq")}, {text("#" + std::to_string(message.seq))}));
    line.push_back(el("span", {cls("chat-text")}, {text(message.text)}));
    entries.push_back(
        el("div", {key(std::to_string(message.seq)), cls(own ? "chat-entry own" : "chat-entry")}, std::move(line)));
  }
  // Relies on the ascending order: the last entry holds the highest number, so the log's
  // autoscroll attribute changes when a newer message arrives.
  const std::string lastSeq = messages.empty() ? "" : std::to_string(messages.back().seq);

  std::vector<Node> children{el("div", {cls("chat-head")}, std::move(head)),
                             el("div",
                                {cls("chat-log"), role("log"), ariaLabel(in.title + "消息"),
                                 attr("aria-live", "polite"), attr("data-autoscroll", lastSeq)},
                                std::move(entries))};
  if (in.error) children.push_back(el("p", {role("alert")}, {text(*in.error)}));

  const auto blocked = chatSendBlocked(in.connected, in.pending, compose.input);
  // `compose` is held by reference, so the handler reads the text as it is at submit time and the
  // state must outlive the returned node. The connection flags are copies from this render.
  const auto submit = [&compose, send = in.send, connected = in.connected, pending = in.pending, changed] {
    if (chatSendBlocked(connected, pending, compose.input)) return;
    // The field is emptied only when `send` is set and reports success; otherwise the text stays
    // for another try.
    if (send && send(trimmed(compose.input))) compose.input.clear();
    changed();
  };
  std::vector<Prop> sendProps{attr("type", "submit"), disabled(blocked.has_value())};
  if (blocked) sendProps.push_back(title(std::string(*blocked)));
  children.push_back(el(
      "form", {cls("chat-compose"), onSubmit([submit](const Event&) { submit(); })},
      {el("input", {attr("type", "text"), attr("maxlength", std::to_string(kChatMaxUnits)),
                    attr("placeholder", "输入消息，回车发送"), ariaLabel("聊天消息输入"), attr("spellcheck", "false"),
                    attr("autocomplete", "off"), value(compose.input), onInput([&compose, changed](const Event& event) {
                      compose.input = event.value;
                      changed();
                    })}),
       el("button", std::move(sendProps), {text("发送")})}));
  return el("section", {cls("chat-panel"), ariaLabel(in.title)}, std::move(children));
}

}  // namespace lumenfall::app
