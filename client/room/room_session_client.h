// The one owner of the room-protocol WebSocket: server address, handshake, the player's session in a
// room with its resume record, reconnection with back-off, keep-alive, and every request that waits
// for the server's confirmation. Every change is reported through RoomSessionHandlers; no failure
// leaves this class except as a notification.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "client/cards/catalog_error.h"
#include "client/core/player_name.h"
#include "client/duel/command_packet.h"
#include "client/duel/send_checks.h"
#include "client/platform/random_source.h"
#include "client/platform/storage.h"
#include "client/platform/timers.h"
#include "client/platform/web_socket.h"
#include "client/room/client_messages.h"
#include "client/room/room_session_pieces.h"
#include "client/room/room_session_state.h"
#include "client/room/server_messages.h"

namespace lumenfall::room {

// Borrowed from the catalogue's texts, so a bad address reads the same in both places. The texts
// below are in Chinese and meant for the player.
inline constexpr std::string_view kInvalidAddressText = cards::kInvalidUrlMessage;
inline constexpr std::string_view kSocketCreateFailedText = "无法连接游戏服务端，请检查地址后重试。";
inline constexpr std::string_view kSocketErrorText = "无法连接游戏服务端，请检查地址或稍后重试。";
inline constexpr std::string_view kNotReadyText = "连接未就绪，操作未发送。";
inline constexpr std::string_view kProtocolMismatchText = "客户端与服务端版本不兼容，请更新后重试。";
inline constexpr std::string_view kCommandPendingText = "上一条操作仍在确认中，请稍候。";
inline constexpr std::string_view kNoSessionText = "尚未进入房间，操作未发送。";
inline constexpr std::string_view kInvalidDuelCommandText = "Duel 操作数据无效，操作未发送。";
inline constexpr std::string_view kNoSecureIdText = "当前环境无法复制操作或创建安全标识，请刷新后重试。";
inline constexpr std::string_view kNoActionableDuelText = "尚未收到当前会话的可操作 Duel 牌桌状态。";
inline constexpr std::string_view kNotOfferedText = "当前 Duel 操作不在服务端提供的可用选项中。";
inline constexpr std::string_view kCommandTimeoutText = "操作确认超时，请重试。";
inline constexpr std::string_view kRoomRequestPendingText = "上一项房间请求仍在处理中，请稍候。";
inline constexpr std::string_view kRoomRequestTimeoutText = "房间请求确认超时，请重试。";
// The limit is written into the sentence, so a change to the chat length rule must change this
// text too.
inline constexpr std::string_view kChatLengthText = "聊天内容须为 1–500 个字符。";
inline constexpr std::string_view kChatNotReadyText = "聊天连接未就绪或上一条消息仍在确认中。";
inline constexpr std::string_view kChatNoIdText = "无法创建消息标识，请重试。";
// Unlike the other two time-out texts, this one does not ask for a retry: it warns that the
// message may have arrived and sends the player to the chat log first, which avoids posting it
// twice.
inline constexpr std::string_view kChatTimeoutText = "聊天确认超时，消息可能已送达，请先检查聊天记录。";
inline constexpr std::string_view kInvalidNameText = core::kInvalidPlayerNameText;
inline constexpr std::string_view kInvalidRegionText = "请选择赛事地区并填写有效的当地日期。";
inline constexpr std::string_view kEmptyRoomIdText = "请输入房间号。";
inline constexpr std::string_view kInvalidDeckText = "卡组数据无效，无法提交。";
// Separate texts for deck and ready, though the cause is the same, so the player learns which
// action was not carried out.
inline constexpr std::string_view kNoRoomVersionDeckText = "尚未收到房间状态，无法提交卡组。";
inline constexpr std::string_view kNoRoomVersionReadyText = "尚未收到房间状态，无法切换准备状态。";
inline constexpr std::string_view kNoSessionSyncText = "尚未进入房间，无法同步事件。";
inline constexpr std::string_view kNoProjectionText = "尚未收到牌桌状态，请稍后再试。";
inline constexpr std::string_view kInvalidHandCardText = "手牌实例无效，无法打出。";
inline constexpr std::string_view kInvalidChoiceText = "选择项无效。";
inline constexpr std::string_view kStalePacketText = duel::kStalePacketText;

// This and the two durations below are in milliseconds, the unit of reconnectDelay.
inline constexpr double kHeartbeatIntervalMs = 20000;
// Two and a half heartbeat intervals: 50000 leaves room for the beats at 20000 and 40000, so a
// single lost answer does not use up the patience. Keep it above kHeartbeatIntervalMs when
// changing either.
inline constexpr double kPongPatienceMs = 50000;
inline constexpr double kConfirmationTimeoutMs = 10000;
inline constexpr int kMaxSendings = 3;

// min(500 × 2^(attempt−1), 15000) ms, before jitter.
double reconnectDelay(int attempt);

// The room session's public face. Its work is done by the four pieces in room_session_pieces.h, one per seam.
class RoomSessionClient {
 public:
  // Reads the resume record back; resuming it is the owner's call (resumeStoredSession).
  RoomSessionClient(RoomSessionServices services, RoomSessionHandlers handlers);
  ~RoomSessionClient();
  // Copying is ruled out because state_ and services_ refer into this object's own core_ and the
  // connection's callback holds this. A copy would go on working with the original. Declaring
  // these also means no move operations are generated.
  RoomSessionClient(const RoomSessionClient&) = delete;
  RoomSessionClient& operator=(const RoomSessionClient&) = delete;

  // Gives a live view, not a snapshot: the reference shows later changes and lasts only as long as
  // the client.
  const RoomSessionState& state() const { return core_.state(); }
  // Worked out anew on each call from the status and the handshake flag, so there is no second
  // stored value to keep in step.
  ConnectionStatus connectionStatus() const { return connectionStatusOf(state().status, state().handshakeReady); }

  // True means that the address was accepted and opening a socket was started; whether it connects
  // shows later in the state.
  bool connect(std::string_view address);
  bool resumeStoredSession();
  // Empty only when no address has been set and no session is held.
  std::optional<std::string> activeServerUrl() const;
  // Keeps the session for a later resume; leaveSession gives it up as well.
  void disconnect();
  void leaveSession();

  // Without a ruleset the foundation one is used, and without a region the request goes on with
  // none. The checks and the sending are the tracker's, here and in the other forwarding methods.
  bool createRoom(std::string_view playerName, std::string_view rulesetId = kFoundationRuleset,
                  const std::optional<EventRegion>& region = std::nullopt) {
    return requests_.createRoom(playerName, rulesetId, region);
  }
  bool joinRoom(std::string_view playerName, std::string_view roomId) { return requests_.joinRoom(playerName, roomId); }
  bool sendChat(std::string_view text) { return requests_.sendChat(text); }

  // The tracked forms pass on the tracker's optional string, for a caller that follows the request
  // to its outcome. Empty means that no request was started.
  std::optional<std::string> submitDeckTracked(const core::Json& deck) { return requests_.submitDeckTracked(deck); }
  std::optional<std::string> setReadyTracked(bool ready) { return requests_.setReadyTracked(ready); }
  // The plain forms run the same request and keep only whether there was a result. True therefore
  // does not mean that the server has confirmed anything.
  bool submitDeck(const core::Json& deck) { return submitDeckTracked(deck).has_value(); }
  bool setReady(bool ready) { return setReadyTracked(ready).has_value(); }
  bool syncEvents() { return requests_.syncEvents(); }

  bool sendCommand(const FoundationCommand& command) { return requests_.sendCommand(command); }
  bool pass() { return requests_.pass(); }
  bool concede() { return requests_.concede(); }
  // Leaving targets out is distinct from passing an empty list, and the tracker receives the
  // difference.
  bool playCard(std::string_view instanceId, const std::optional<std::vector<Target>>& targets = std::nullopt) {
    return requests_.playCard(instanceId, targets);
  }
  // Without a stateVersion the tracker is handed an empty value, not zero, so it can tell that the
  // caller named no version.
  bool respondPrompt(std::string_view promptId, std::string_view optionId,
                     std::optional<std::int64_t> stateVersion = std::nullopt) {
    return requests_.respondPrompt(promptId, optionId, stateVersion);
  }
  // Another name for sendCommand with the same path and result; a change there applies here too.
  bool submitPlayerCommand(const FoundationCommand& command) { return sendCommand(command); }
  bool submitDuelCommand(const core::Json& command) { return requests_.submitDuelCommand(command); }
  bool submitDuelCommandPacket(const core::Json& packet) { return requests_.submitDuelCommandPacket(packet); }
  bool submitDuelOperation(const core::Json& command, const duel::CommandPacket* packet) {
    return requests_.submitDuelOperation(command, packet);
  }

  // Draws on the core's one RequestIds, so ids taken by the owner and by the pieces come from the
  // same source.
  std::string nextRequestId(std::string_view kind) { return core_.nextRequestId(kind); }

 private:
  // The order of these members matters, because they are constructed from top to bottom. core_
  // must stay first: the two references below point into it, and the three pieces after them are
  // built on it.
  SessionCore core_;
  RoomSessionState& state_;
  RoomSessionServices& services_;
  RoomConnection connection_;
  // Needs connection_ already built, as it sends through it.
  RoomRequestTracker requests_;
  // Last, since it refers to the core, the connection and the tracker; the connection reaches it
  // only through the callback.
  SessionFolder folder_;
};

}  // namespace lumenfall::room
