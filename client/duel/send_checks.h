// The refusals applied, in order, before any duel command leaves the client. The first that
// applies is shown as the match error and nothing is sent.
#pragma once

#include <optional>
#include <string_view>

#include "client/core/value_checks.h"
#include "client/duel/duel_projection.h"

namespace lumenfall::duel {

// The projection moved on, or the packet was built for another one: the player chooses again.
inline constexpr std::string_view kStalePacketText = "牌桌状态已更新或动作协议不一致，请重新选择。";

// What the session knows at send time.
struct SendState {
  // The current, actionable duel projection of this connection; null when there is none.
  const DuelProjection* projection = nullptr;
  // A command is already awaiting confirmation.
  bool commandPending = false;
};

// For a command packet built by the table or the actions panel.
std::optional<std::string_view> packetSendRefusal(const core::Json& packet, const SendState& state);
// For a command handed over without a packet.
std::optional<std::string_view> commandSendRefusal(const core::Json& command, const SendState& state);

}  // namespace lumenfall::duel
