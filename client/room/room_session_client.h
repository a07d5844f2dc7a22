// The one owner of the room-protocol WebSocket: server address, handshake, the player's session in a
// room with its resume record, reconnection with back-off, keep-alive, and every request that waits
// for the server's confirmation. Every change is reported through RoomSessionHandlers; no failure
// leaves this class except as a notification.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "client/core/player_name.h"
#include "client/duel/command_packet.h"
#include "client/platform/random_source.h"
#include "client/platform/storage.h"
#include "client/platform/timers.h"
#include "client/platform/web_socket.h"
#include "client/room/client_messages.h"
#include "client/room/room_session_state.h"
#include "client/room/server_messages.h"

namespace lumenfall::room {

inline constexpr std::string_view kInvalidAddressText = "服务地址无效，请检查后重试。";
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
inline constexpr std::string_view kChatLengthText = "聊天内容须为 1–500 个字符。";
inline constexpr std::string_view kChatNotReadyText = "聊天连接未就绪或上一条消息仍在确认中。";
inline constexpr std::string_view kChatNoIdText = "无法创建消息标识，请重试。";
inline constexpr std::string_view kChatTimeoutText = "聊天确认超时，消息可能已送达，请先检查聊天记录。";
inline constexpr std::string_view kInvalidNameText = core::kInvalidPlayerNameText;
inline constexpr std::string_view kInvalidRegionText = "请选择赛事地区并填写有效的当地日期。";
inline constexpr std::string_view kEmptyRoomIdText = "请输入房间号。";
inline constexpr std::string_view kInvalidDeckText = "卡组数据无效，无法提交。";
inline constexpr std::string_view kNoRoomVersionDeckText = "尚未收到房间状态，无法提交卡组。";
inline constexpr std::string_view kNoRoomVersionReadyText = "尚未收到房间状态，无法切换准备状态。";
inline constexpr std::string_view kNoSessionSyncText = "尚未进入房间，无法同步事件。";
inline constexpr std::string_view kNoProjectionText = "尚未收到牌桌状态，请稍后再试。";
inline constexpr std::string_view kInvalidHandCardText = "手牌实例无效，无法打出。";
inline constexpr std::string_view kInvalidChoiceText = "选择项无效。";
inline constexpr std::string_view kStalePacketText = "牌桌状态已更新或动作协议不一致，请重新选择。";

inline constexpr double kHeartbeatIntervalMs = 20000;
inline constexpr double kPongPatienceMs = 50000;
inline constexpr double kConfirmationTimeoutMs = 10000;
inline constexpr int kMaxSendings = 3;

// min(500 × 2^(attempt−1), 15000) ms, before jitter.
double reconnectDelay(int attempt);

struct RoomSessionServices {
  platform::Storage& sessionStorage;
  platform::Timers& timers;
  platform::RandomSource& random;
  platform::WebSocketFactory& sockets;
  // The room-protocol address used when the player types nothing.
  std::string defaultAddress;
};

class RoomSessionClient {
 public:
  // Reads the resume record back; resuming it is the owner's call (resumeStoredSession).
  RoomSessionClient(RoomSessionServices services, RoomSessionHandlers handlers);
  ~RoomSessionClient();
  RoomSessionClient(const RoomSessionClient&) = delete;
  RoomSessionClient& operator=(const RoomSessionClient&) = delete;

  const RoomSessionState& state() const { return state_; }
  ConnectionStatus connectionStatus() const { return connectionStatusOf(state_.status, state_.handshakeReady); }

  bool connect(std::string_view address);
  bool resumeStoredSession();
  std::optional<std::string> activeServerUrl() const;
  void disconnect();
  void leaveSession();

  bool createRoom(std::string_view playerName, std::string_view rulesetId = kFoundationRuleset,
                  const std::optional<EventRegion>& region = std::nullopt);
  bool joinRoom(std::string_view playerName, std::string_view roomId);
  bool sendChat(std::string_view text);

  std::optional<std::string> submitDeckTracked(const core::Json& deck);
  std::optional<std::string> setReadyTracked(bool ready);
  bool submitDeck(const core::Json& deck) { return submitDeckTracked(deck).has_value(); }
  bool setReady(bool ready) { return setReadyTracked(ready).has_value(); }
  bool syncEvents();

  bool sendCommand(const FoundationCommand& command);
  bool pass();
  bool concede();
  bool playCard(std::string_view instanceId, const std::optional<std::vector<Target>>& targets = std::nullopt);
  bool respondPrompt(std::string_view promptId, std::string_view optionId,
                     std::optional<std::int64_t> stateVersion = std::nullopt);
  bool submitPlayerCommand(const FoundationCommand& command) { return sendCommand(command); }
  bool submitDuelCommand(const core::Json& command);
  bool submitDuelCommandPacket(const core::Json& packet);
  bool submitDuelOperation(const core::Json& command, const duel::CommandPacket* packet);

  std::string nextRequestId(std::string_view kind) { return requestIds_.next(kind); }

 private:
  enum class OpenMode { Connecting, Reconnecting };

  // Connection (room_session_client.cpp).
  void openSocket(OpenMode mode);
  void onSocketOpen(std::uint64_t generation);
  void onSocketMessage(std::uint64_t generation, const std::string& text);
  void onSocketClose(std::uint64_t generation);
  void onSocketError(std::uint64_t generation);
  bool socketOpen() const;
  bool currentSocket(std::uint64_t generation) const { return socket_ && generation == state_.socketGeneration; }
  void closeAndForgetSocket();
  void sendHello();
  void scheduleReconnect();
  void startHeartbeat();
  void heartbeatTick();
  void stopHeartbeat();
  void cancelReconnectTimer();
  // Requests need a ready connection; hello and ping only an open socket.
  bool sendRequest(const core::Json& message);
  bool sendRaw(const core::Json& message);
  void stopCommon();
  void stopAfterSessionReplaced();
  void stopForProtocolMismatch();
  void reconnectWithoutSession();
  void applySession(const std::optional<HeldSession>& session);
  bool heldSessionOnCurrentAddress(const HeldSession& session) const;

  // Shared steps.
  void setStatus(SessionStatus status);
  void setHandshake(bool ready);
  void report(std::string_view text);
  void setChatError(const std::optional<std::string>& text);
  void publishProjection(const FoundationProjection* projection);
  void publishMatchEvents(const std::vector<MatchEvent>& events);
  void publishRoomEvents(const std::vector<RoomEvent>& events);
  void publishRoomId(const std::optional<std::string>& roomId);
  void publishRoomView(const RoomRecord* room);
  void clearPendingCommand();
  void endPendingRoomRequest(bool notifyFailure);
  void dropPendingChat();
  void forgetDuelProjection();
  void dropRoomWitness();
  // Forgets how far the projection, the room and both event streams had come: what arrives next is
  // taken as it is, not compared with an older session or socket.
  void forgetSequenceNumbers();
  void forgetRoomFacts();
  void prepareForRetry();
  void clearChat();

  // Commands, room requests and chat (room_session_requests.cpp).
  bool startCommand(CommandNamespace commandNamespace, const std::optional<FoundationCommand>& foundation,
                    const core::Json& duelCommand, const duel::CommandPacket* packet, std::int64_t expectedVersion,
                    std::int64_t eventSeq, const std::string& matchId);
  bool sendPendingCommand();
  void armCommandTimer();
  void retryPendingCommand(bool force);
  bool duelProjectionActionable() const;
  bool duelContextIsCurrent() const;
  std::optional<std::string> startRoomRequest(RoomRequestType type, const core::Json& message,
                                              std::optional<bool> ready);
  void attemptPendingChat();
  void sendChatSync();
  bool rosterHoldsSessionPlayer() const;

  // Folding of incoming messages (session_folding*.cpp).
  void fold(const ServerMessage& message, std::uint64_t generation);
  bool belongsToActiveRoom(std::string_view roomId, std::uint64_t generation) const;
  void foldWelcome(const Welcome& welcome, std::uint64_t generation);
  void foldRoom(const RoomRecord& room, std::uint64_t generation);
  void foldOwnerDeckConfirmation(const duel::OwnerDeckConfirmation& confirmation, std::uint64_t generation);
  void acceptOwnerDeckConfirmation(const duel::OwnerDeckConfirmation& confirmation, std::uint64_t generation);
  void foldRoomEvents(const RoomEvents& events, std::uint64_t generation);
  void foldRoomChat(const RoomChat& chat, std::uint64_t generation);
  void foldChatAccepted(const RoomChatAccepted& accepted, std::uint64_t generation);
  void foldRequestResult(const RequestResult& result, std::uint64_t generation);
  void foldProjection(const ProjectionMessage& message, std::uint64_t generation);
  void foldEvents(const EventsMessage& message, std::uint64_t generation);
  void foldDuelProjection(const DuelProjectionMessage& message, std::uint64_t generation);
  void refuseDowngrade();
  void foldError(const ErrorMessage& error, std::uint64_t generation);
  bool roomRequestMatchesContext(const PendingRoomRequest& request) const;

  RoomSessionServices services_;
  RoomSessionHandlers handlers_;
  RoomSessionState state_;
  std::unique_ptr<platform::WebSocket> socket_;
  RequestIds requestIds_;
};

}  // namespace lumenfall::room
