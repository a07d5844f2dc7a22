// From an offered action plus the player's selection to a command or a command packet, with the
// text that explains why an action cannot be submitted yet.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/duel/command_packet.h"
#include "client/duel/duel_command.h"
#include "client/duel/duel_match.h"
#include "client/duel/offered_action.h"

namespace lumenfall::duel {

// Amounts as the player entered them, in entry order. They may be fractional or outside the safe
// integer range; the checks below say so instead of the editor silently fixing them.
using AllocationAmounts = nlohmann::ordered_map<std::string, double>;

// The player's input for one window action.
struct ActionSelection {
  std::optional<std::string> actionId;
  std::vector<std::string> moveUnitUIDs;  // in the order picked
  std::optional<std::string> moveDestinationLocationId;
  std::map<std::string, std::vector<std::string>, std::less<>> choiceOptionIds;  // by prompt id
  AllocationAmounts allocationAmounts;                                           // by unit object id
};

enum class ConnectionStatus : std::uint8_t { Connected, Connecting, Reconnecting, Disconnected };

// The client-side conditions under which nothing may be submitted.
struct ActionGate {
  ConnectionStatus connectionStatus = ConnectionStatus::Disconnected;
  bool commandPending = false;
  // The projection passed the "lumenfall-duel-v3-actions-1" check.
  bool projectionValid = false;
  // Stage "playing" and phase "ended".
  bool ended = false;
};

// Texts the actions panel and the command checks both show.
inline constexpr std::string_view kProjectionInvalidText = "投影数据异常，动作面板已只读";
inline constexpr std::string_view kChoiceUnavailableText = "选择数据不可用，等待服务器更新";

// Why nothing may be submitted now (the projection, the match's end, the connection, a command in
// flight, in that order); none while the gate is open.
std::optional<std::string_view> actionGateProblem(const ActionGate& gate);

// None when `action` can be submitted with `selection`; otherwise the text that says why not.
// `pendingChoice` is the frame's pending choice (null when there is none).
std::optional<std::string> selectionProblem(const OfferedAction& action, const ActionSelection& selection,
                                            const PendingChoice* pendingChoice, const ActionGate& gate);

// The window command for `action`, or none when the selection does not yet make one (and always
// for a payment action).
std::optional<DuelCommand> windowCommandFor(const OfferedAction& action, const ActionSelection& selection,
                                            const PendingChoice* pendingChoice);

// The packet to hand to the session, or none when there is a selection problem, no command can be
// built, or the result would fail the packet check.
std::optional<CommandPacket> commandPacketFor(const OfferedAction& action, const ActionSelection& selection,
                                              const PendingChoice* pendingChoice, const ActionGate& gate,
                                              std::int64_t expectedVersion, const PacketIds& ids);

// The payment command for a payment action; none for a window action. `selectedUIDs` are the
// cards marked for a mulligan and unused by the other kinds.
std::optional<DuelCommand> paymentCommandFor(const OfferedAction& action, const std::vector<std::string>& selectedUIDs);

// Marking a marked uid unmarks it; another uid is added while fewer than `maxSelections` are
// marked and ignored otherwise.
std::vector<std::string> toggleMulliganMark(std::vector<std::string> marked, std::string_view uid,
                                            std::int64_t maxSelections);

}  // namespace lumenfall::duel
