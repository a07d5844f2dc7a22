// The connection panel of the room page: the room service address, the nickname, the three rule
// modes, create and join, the status line and the last error. It keeps only form state; every action
// goes to the session through the callbacks.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "client/room/room_records.h"
#include "client/room/room_session_state.h"
#include "client/ui/node.h"

namespace lumenfall::app {

struct RuleMode {
  std::string_view rulesetId;
  std::string_view label;
  std::string_view description;
};

inline constexpr std::array<RuleMode, 3> kRuleModes{{
    {room::kFoundationRuleset, "基础规则", "基础对局模式。"},
    {room::kDuelRuleset, "1v1 对局", "标准 1v1 对局，准备后即可在牌桌对战。"},
    {room::kSyntheticDemo, "演示规则", "用于体验对战流程。"},
}};

std::string_view sessionStatusName(room::SessionStatus status);

struct ConnectionFormState {
  std::string address;
  bool addressEdited = false;
  std::optional<std::string> lastActiveAddress;
  std::string roomIdField;
  std::string selectedMode = std::string(room::kDuelRuleset);
  bool initialised = false;
};

struct ConnectionPanelInputs {
  room::SessionStatus status = room::SessionStatus::Idle;
  bool handshakeReady = false;
  std::optional<std::string> roomId;
  std::optional<std::string> roomRulesetId;
  std::optional<room::HeldSession> storedSession;
  std::optional<std::string> activeServerUrl;
  std::string defaultAddress;  // the WebSocket base without /ws
  std::string nickname;
  std::optional<std::string> lastError;

  std::function<void(const std::string&)> connect;
  std::function<void(const std::string& nickname, const std::string& rulesetId)> createRoom;
  std::function<void(const std::string& nickname, const std::string& roomId)> joinRoom;
  std::function<void(const std::string&)> nicknameChanged;
  std::function<void()> clearError;
};

// Brings the address field up to date with the session (initial value, then active address changes
// unless the player edited the field). Call before every render.
void syncConnectionForm(ConnectionFormState& form, const ConnectionPanelInputs& in);

ui::Node connectionPanel(const ConnectionPanelInputs& in, ConnectionFormState& form, std::function<void()> changed);

}  // namespace lumenfall::app
