// V2Session: the one owner of the protocol v2 socket and of the match store. It says hello (taking
// a seat again when it holds one), sends room requests and match commands with their ids, re-sends
// commands until a receipt comes, reconnects with a bounded back-off, feeds every packet to the store
// and publishes one snapshot after every change. Runs on the event thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "client/core/match_log.h"
#include "client/core/storage.h"
#include "client/platform/timers.h"
#include "client/platform/web_socket.h"
#include "client/v2/match_access.h"
#include "client/v2/match_store.h"

namespace lumenfall::v2 {

inline constexpr std::string_view kSessionLogSource = "v2-session";
inline constexpr std::string_view kDefaultStopReason = "V2 session stopped";
inline constexpr std::string_view kDiscardCloseReason = "discard v2 recovery session";
// How long the match log may hold entries before they are written to storage.
inline constexpr double kMatchLogWriteDelayMs = 500;

// What the player reads when the session cannot do what was asked.
inline constexpr std::string_view kSocketCreateFailedText = "无法创建 V2 WebSocket。";
inline constexpr std::string_view kSocketErrorText = "V2 WebSocket 连接错误。";
inline constexpr std::string_view kSocketNotConnectedText = "V2 WebSocket 未连接。";
inline constexpr std::string_view kConnectionLostText = "连接中断，请重新发起建房或加入请求。";
inline constexpr std::string_view kReconnectExhaustedText = "V2 重连次数已用尽。";
inline constexpr std::string_view kHandshakePendingText = "V2 握手尚未完成。";
inline constexpr std::string_view kNoRoomYetText = "服务端尚未返回房间状态。";
inline constexpr std::string_view kBlankRoomIdText = "请输入房间号。";
inline constexpr std::string_view kCommandRejectedText = "服务端拒绝该命令。";
inline constexpr std::string_view kRecoveryDiscardedText = "已清除无效的 V2 恢复会话。";
inline constexpr std::string_view kDefaultPlayerName = "玩家";
// "V2 请求 {requestId} 超时。", "命令 {commandId} 超过重试上限。",
// "V2 命令 {commandId} 发送失败，等待重连后重试。"
std::string requestTimedOutText(std::string_view requestId);
std::string commandRetriesExhaustedText(std::string_view commandId);
std::string commandSendFailedText(std::string_view commandId);

// "waiting", "playing", "ended".
std::string_view roomStatusName(V2RoomStatus status);

inline constexpr double kChoiceRefreshMs = 500;
inline constexpr double kReconnectDelayCapMs = 2000;

struct V2SessionOptions {
  std::string serverUrl;         // as typed; empty means `defaultServerUrl`
  std::string defaultServerUrl;  // the default room-protocol address
  double requestTimeoutMs = 10000;
  double commandTimeoutMs = 5000;
  std::optional<double> choiceTimeoutMs;
  double reconnectDelayMs = 250;
  int maxReconnectAttempts = 8;
  core::Storage* diagnosticStorage = nullptr;  // where the match log goes; none writes no match log
};

struct V2SessionServices {
  platform::WebSocketFactory& sockets;
  platform::Timers& timers;
};

class V2Session {
 public:
  using Listener = std::function<void(const V2SessionSnapshot&)>;

  // Normalises the address and clamps the options; the refusal is the address's Chinese message.
  static core::Result<std::unique_ptr<V2Session>> create(V2SessionOptions options, V2SessionServices services,
                                                         std::optional<V2SessionInfo> resume = {});
  ~V2Session();
  V2Session(const V2Session&) = delete;
  V2Session& operator=(const V2Session&) = delete;

  // Calls the listener at once with the current snapshot; the returned function removes it.
  std::function<void()> subscribe(Listener listener);
  const V2SessionSnapshot& snapshot() const { return snapshot_; }
  const std::optional<V2SessionInfo>& currentSession() const { return session_; }
  const std::string& url() const { return url_; }
  const V2SessionOptions& options() const { return options_; }

  void start();
  void connect();
  void stop(std::string_view reason = kDefaultStopReason);
  void discardRecoverySession();

  void createRoom(std::string_view playerName, V2RoomDone done);
  void joinRoom(std::string_view roomId, std::string_view playerName, V2RoomDone done);
  void submitDeck(const cards::DeckWire& deck, V2RoomDone done);
  void setReady(bool ready, V2RoomDone done);
  void sendCommand(const Json& command, V2CommandDone done);

 private:
  using RequestDone = std::function<void(const std::optional<std::string>& failure)>;
  struct PendingRequest {
    std::string requestId;
    std::string type;
    Json packet;
    bool resumable = false;
    RequestDone done;
    platform::TimerId timer = 0;
  };
  struct PendingCommand {
    std::string commandId;
    Json packet;
    std::vector<V2CommandDone> waiters;
    platform::TimerId timer = 0;
    int attempts = 0;
  };

  V2Session(V2SessionOptions options, V2SessionServices services, std::string url, std::optional<V2SessionInfo> resume);

  // Connection.
  void openSocket();
  platform::WebSocketHandlers socketHandlers(std::uint64_t generation);
  bool isCurrent(std::uint64_t generation) const { return generation == socketGeneration_ && socket_ != nullptr; }
  void socketOpened();
  void socketClosed();
  void scheduleReconnect();
  void cancelReconnect();
  void startChoiceRefresh();
  void choiceRefreshTick();
  std::optional<std::string> sendPacket(const Json& packet);
  void flush();
  void replaceStore(std::optional<std::string> viewerPlayerId);

  // Messages (session_messages.cpp).
  void handleFrame(const std::string& frame);
  void handleWelcome(const V2Welcome& welcome);
  void handleServerError(const V2ServerError& error);
  void handleReceipt(const V2CommandReceipt& receipt);
  void applyStorePacket(Json&& value);
  void logStorePacket(const Json& value);
  void logEventOnce(const std::string& matchKey, const Json& event);

  // Requests and commands (session_requests.cpp).
  void sendRoomRequest(std::string type, const Json& packet, bool resumable, V2RoomDone done);
  void completeRequest(const std::string& requestId, const std::optional<std::string>& failure);
  void requestTimedOut(const std::string& requestId);
  void transmit(const std::string& commandId);
  void commandTimedOut(const std::string& commandId);
  void settleCommand(const std::string& commandId, const V2Outcome<V2CommandReceipt>& outcome);
  // Fails every pending request (the resumable ones too when `all`) and, with `all`, every waiter.
  void rejectPending(std::string_view text, bool all);
  std::string nextId(std::string_view type);
  PendingRequest* findRequest(const std::string& requestId);
  PendingCommand* findCommand(const std::string& commandId);

  // Diagnostics (session_diagnostics.cpp).
  void setStatus(V2ConnectionStatus status, std::optional<std::string> detail = std::nullopt);
  void recordError(std::string_view text, const Json& data);
  void recordErrorText(std::string_view text, const Json& data = Json::object());
  std::optional<std::string> logRoomId() const;
  std::optional<std::string> matchId() const;
  void writeMatchLog(std::string_view kind, Json payload, std::optional<std::int64_t> stateVersion = std::nullopt,
                     std::optional<std::int64_t> eventSeq = std::nullopt,
                     std::optional<std::string> roomId = std::nullopt);
  void setActiveRoom(const std::optional<std::string>& roomId);
  void flushMatchLog();
  void publish();

  V2SessionOptions options_;
  V2SessionServices services_;
  std::string url_;
  std::unique_ptr<V2MatchStore> store_;
  std::unique_ptr<platform::WebSocket> socket_;
  std::optional<V2SessionInfo> session_;
  std::optional<V2Room> room_;
  std::optional<std::string> error_;
  std::optional<V2CommandReceipt> lastReceipt_;
  bool ready_ = false;
  bool manuallyClosed_ = true;
  std::uint64_t socketGeneration_ = 0;
  int reconnectAttempts_ = 0;
  std::optional<platform::TimerId> reconnectTimer_;
  std::optional<platform::TimerId> choiceTimer_;
  std::uint64_t idCounter_ = 0;
  std::vector<PendingRequest> pendingRequests_;  // oldest first
  std::vector<PendingCommand> pendingCommands_;  // oldest first
  std::map<std::string, std::set<std::int64_t>> recordedProjectionEvents_;
  // The match log is written out once a burst of packets is over, not for every packet.
  core::MatchLogJournal matchLog_{options_.diagnosticStorage};
  std::optional<platform::TimerId> matchLogTimer_;
  V2SessionSnapshot snapshot_;
  std::map<std::size_t, std::shared_ptr<Listener>> listeners_;
  std::size_t nextListenerId_ = 0;
  // Gone when the session is: completions run the caller's code, which may end the session.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumenfall::v2
