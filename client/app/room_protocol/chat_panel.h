// The room chat: the log of the room's messages and the compose form. A pure view of the session's
// chat list; sending goes back through `send`, which answers whether the message went out.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/room/room_records.h"
#include "client/ui/node.h"

namespace lumenfall::app {

inline constexpr std::size_t kChatMaxUnits = 500;  // UTF-16 code units, as the session enforces

// The compose field's text; recreated empty whenever the room changes.
struct ChatComposeState {
  std::optional<std::string> roomId;
  std::string input;

  // Forgets the typed text when the panel is shown for another room.
  void follow(const std::optional<std::string>& currentRoom) {
    if (currentRoom == roomId) return;
    roomId = currentRoom;
    input.clear();
  }
};

struct ChatPanelInputs {
  std::string title = "房间聊天";
  const std::vector<room::ChatMessage>* messages = nullptr;
  std::optional<std::string> viewerId;
  bool connected = false;  // connected, handshake ready and a room known
  bool pending = false;
  std::optional<std::string> error;
  std::function<bool(const std::string&)> send;
};

// The hover title that explains why "发送" is disabled, or none when it may send.
std::optional<std::string_view> chatSendBlocked(bool connected, bool pending, std::string_view input);
// One per sequence number (the first kept), ascending.
std::vector<room::ChatMessage> shownChatMessages(const std::vector<room::ChatMessage>& messages);

ui::Node chatPanel(const ChatPanelInputs& in, ChatComposeState& compose, std::function<void()> changed);

}  // namespace lumenfall::app
