// What the foundation match view reads and decides: the projection as this viewer may see it, whether
// the server's action options may be used now (and why not), the items the player chooses from, the
// targets of the chosen card, the player's selection kept consistent with each new projection, the
// command built from it, and whether conceding is allowed. Views of state only; the selection itself
// is kept by the application shell.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/room/foundation_records.h"
#include "client/room/room_session_state.h"

namespace lumenfall::room {

inline constexpr std::string_view kOptionsNotConnected = "连接恢复中，棋盘只读";
inline constexpr std::string_view kOptionsCommandPending = "上一条命令确认中";
inline constexpr std::string_view kOptionsMatchEnded = "对局已结束";
inline constexpr std::string_view kOptionsSpectator = "旁观视图只读";
inline constexpr std::string_view kOptionsOtherViewer = "动作投影不属于当前玩家";
inline constexpr std::string_view kOptionsStale = "动作投影已过期";
inline constexpr std::string_view kOptionsUnavailable = "当前动作不可用";
inline constexpr std::string_view kPassLabel = "结束行动";
inline constexpr std::string_view kFinishChoiceFirst = "请先完成当前选择";
inline constexpr std::string_view kDisconnectedReadOnly = "断线只读";
inline constexpr std::string_view kConcedeNoMatch = "未进入对局";
inline constexpr std::string_view kConcedeNotOffered = "服务端未授权认输";

// The playable view: there is one only for a foundation projection of which the viewer is a player.
struct PlayableView {
  FoundationProjection projection;  // hidden information stripped
  std::string viewer;
  ConnectionStatus connection = ConnectionStatus::Disconnected;
  bool commandPending = false;
};

std::optional<PlayableView> playableView(const FoundationProjection* projection, std::string_view viewerId,
                                         ConnectionStatus sessionConnection, bool commandPending);

// Nothing may be sent or selected: not connected, a command pending or the match over.
bool isReadOnly(const PlayableView& view);
// Why the action options may not be used now; none while they may.
std::optional<std::string_view> optionsUnusableReason(const PlayableView& view);

// The card catalogue's title of a card id, or the id itself.
using CardTitle = std::function<std::string(std::string_view cardId)>;

struct ActionItem {
  FoundationCommand::Type type = FoundationCommand::Type::Pass;
  std::string id;
  std::string label;
  bool disabled = true;
  bool requiresTargets = false;
  bool ready = false;
  std::optional<std::string> selectedCard;  // play-card: the instance it plays
  TargetPolicy targetPolicy;
  FoundationCommand command;
  std::optional<std::string> reason;
};

// One per offered action except concede, in offer order; a single disabled pass item without options.
std::vector<ActionItem> actionItems(const PlayableView& view, const CardTitle& title);

struct FoundationSelection {
  std::optional<std::string> actionId;
  std::optional<std::string> cardId;   // an instance id
  std::vector<std::string> targetIds;  // target keys in the order picked
  bool operator==(const FoundationSelection&) const = default;
};

// "object:{objectId}" or "player:{playerId}".
std::string targetKey(const Target& target);

struct TargetChoice {
  std::string key;
  std::string label;
  Target target;
};

// The targets the selected play-card action offers; empty unless that action is usable.
std::vector<TargetChoice> targetChoices(const PlayableView& view, const FoundationSelection& selection,
                                        const CardTitle& title);
// The selected action: by id, else the play-card action whose instance is the selected card.
const ActionOption* selectedAction(const PlayableView& view, const FoundationSelection& selection);
FoundationSelection toggleTarget(const PlayableView& view, FoundationSelection selection, const std::string& key);
// The command the selection stands for, when the options allow one.
std::optional<FoundationCommand> buildCommand(const PlayableView& view, const FoundationSelection& selection);
// Drops what a new projection no longer offers (see the rules in the definition).
FoundationSelection keepSelectionValid(const FoundationProjection* projection, const std::optional<PlayableView>& view,
                                       FoundationSelection selection);

struct ConcedeAllowance {
  bool allowed = false;
  std::string reason;  // empty while allowed
};
ConcedeAllowance concedeAllowance(const std::optional<PlayableView>& view);

}  // namespace lumenfall::room
