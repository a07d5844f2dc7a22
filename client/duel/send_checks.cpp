/*
 * Decides whether a duel command may be sent: an empty result lets it go, otherwise the returned
 * text says why not. The packet route first ties the packet to the projection on screen, then
 * passes its inner command through the same checks as a bare command.
 */
#include "client/duel/send_checks.h"

#include "client/duel/command_correspondence.h"
#include "client/duel/command_packet.h"
#include "client/duel/json_access.h"

namespace lumenfall::duel {
namespace {

constexpr std::string_view kInvalidCommand = "Duel 操作数据无效，操作未发送。";
constexpr std::string_view kCommandStillPending = "上一条操作仍在确认中，请稍候。";
constexpr std::string_view kNoActionableProjection = "尚未收到当前会话的可操作 Duel 牌桌状态。";
constexpr std::string_view kNotOffered = "当前 Duel 操作不在服务端提供的可用选项中。";

// A match that is not yet in play has no frame and does not count as ended.
bool isEnded(const DuelProjection& projection) {
  return projection.match.playing && projection.match.playing->frame.phase == Phase::Ended;
}

}  // namespace

std::optional<std::string_view> commandSendRefusal(const core::Json& command, const SendState& state) {
  // Without a projection the narrow profile is used, so a malformed command is reported as invalid
  // before the missing projection is.
  const CommandProfile profile =
      state.projection ? commandProfileOf(state.projection->projectionSchema) : CommandProfile::PaymentOnly;
  const std::optional<DuelCommand> typed = readDuelCommand(command, profile);
  if (!typed) return kInvalidCommand;
  if (state.commandPending) return kCommandStillPending;
  if (state.projection == nullptr || isEnded(*state.projection)) return kNoActionableProjection;
  for (const OfferedAction& action : state.projection->actions) {
    // One matching offer is enough; an empty action list refuses the command.
    if (commandMatchesOffer(*typed, action, *state.projection)) return std::nullopt;
  }
  return kNotOffered;
}

// The versions must be equal: a packet built on version 12 is stale once version 13 is shown.
std::optional<std::string_view> packetSendRefusal(const core::Json& packet, const SendState& state) {
  // A packet was chosen on one projection; a newer one on screen means the player must choose again.
  if (!checkCommandPacket(packet) || state.projection == nullptr ||
      !hasWindowActions(state.projection->projectionSchema) ||
      detail::countOf(detail::member(packet, "expectedVersion")) != state.projection->match.stateVersion) {
    return kStalePacketText;
  }
  return commandSendRefusal(detail::member(packet, "command"), state);
}

}  // namespace lumenfall::duel
