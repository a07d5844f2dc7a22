/*
 * Runs the connection side of a session: opening and dropping the socket, backing off and
 * informing listeners. start or connect leads to openSocket, whose handlers send hello, pass
 * frames on and, after a close, schedule the next try. Opening, stop and discard raise
 * socketGeneration_, so late events of an earlier socket are ignored. publish refills snapshot_
 * from the members and hands it out. Completions and listeners run the caller's code and may
 * destroy the session, hence the weak copies of alive_ tested after such calls.
 */
#include "client/v2/session.h"

#include <algorithm>

#include "client/core/client_log.h"
#include "client/v2/client_messages.h"
#include "client/v2/session_address.h"

namespace lumenfall::v2 {

core::Result<std::unique_ptr<V2Session>> V2Session::create(V2SessionOptions options, V2SessionServices services,
                                                           std::optional<V2SessionInfo> resume) {
  auto url = normalizeV2ServerUrl(options.serverUrl, options.defaultServerUrl);
  if (!url.ok()) return core::fail(url.error());
  // Limits are raised to their floor rather than refused: a request timeout of 0 becomes 1, and a
  // negative reconnect delay becomes 0.
  options.requestTimeoutMs = std::max(1.0, options.requestTimeoutMs);
  options.commandTimeoutMs = std::max(1.0, options.commandTimeoutMs);
  options.reconnectDelayMs = std::max(0.0, options.reconnectDelayMs);
  options.maxReconnectAttempts = std::max(0, options.maxReconnectAttempts);
  // No socket is opened yet; manuallyClosed_ stays true until start or connect clears it.
  return std::unique_ptr<V2Session>(
      new V2Session(std::move(options), services, std::move(url).value(), std::move(resume)));
}

V2Session::V2Session(V2SessionOptions options, V2SessionServices services, std::string url,
                     std::optional<V2SessionInfo> resume)
    : options_(std::move(options)), services_(services), url_(std::move(url)), session_(std::move(resume)) {
  // The store has to exist before the snapshot takes its state below.
  replaceStore(session_ ? std::optional<std::string>(session_->playerId) : std::nullopt);
  snapshot_.reconnectUrl = url_;
  snapshot_.session = session_;
  snapshot_.state = store_->state();
}

V2Session::~V2Session() {
  *alive_ = false;
  // Callbacks such as the reconnect one hold a bare this, so the timers must be cleared before the
  // session goes. Pending completions are dropped without being called.
  cancelReconnect();
  if (choiceTimer_) services_.timers.clearTimeout(*choiceTimer_);
  if (matchLogTimer_) services_.timers.clearTimeout(*matchLogTimer_);
  for (const PendingRequest& request : pendingRequests_) services_.timers.clearTimeout(request.timer);
  for (const PendingCommand& command : pendingCommands_) services_.timers.clearTimeout(command.timer);
  if (socket_) socket_->close(1000, kDefaultStopReason);
}

std::function<void()> V2Session::subscribe(Listener listener) {
  const std::size_t id = nextListenerId_++;
  // Shared ownership lets publish keep a listener alive while that listener removes itself.
  auto shared = std::make_shared<Listener>(std::move(listener));
  listeners_.emplace(id, shared);
  (*shared)(snapshot_);
  // The returned function may be called after the session has ended; it then does nothing.
  std::weak_ptr<bool> alive = alive_;
  return [this, alive, id] {
    if (alive.lock()) listeners_.erase(id);
  };
}

void V2Session::start() {
  if (socket_ && !manuallyClosed_) return;
  manuallyClosed_ = false;
  startChoiceRefresh();
  if (!socket_) openSocket();
}

void V2Session::connect() {
  if (socket_) return;
  manuallyClosed_ = false;
  cancelReconnect();
  openSocket();
}

// The held seat stays in session_, so a later start says hello with it again;
// discardRecoverySession gives it up.
void V2Session::stop(std::string_view reason) {
  manuallyClosed_ = true;
  ready_ = false;
  // From here the closed socket's late events fail isCurrent, so a stop does not set off a
  // reconnect.
  ++socketGeneration_;
  cancelReconnect();
  if (choiceTimer_) services_.timers.clearTimeout(*choiceTimer_);
  choiceTimer_.reset();
  if (auto socket = std::move(socket_)) socket->close(1000, reason);
  const std::weak_ptr<bool> alive = alive_;
  rejectPending(reason, true);
  if (alive.expired()) return;
  setStatus(V2ConnectionStatus::Disconnected, std::string(reason));
  setActiveRoom(std::nullopt);
  publish();
}

void V2Session::discardRecoverySession() {
  session_.reset();
  room_.reset();
  setActiveRoom(std::nullopt);
  ready_ = false;
  ++socketGeneration_;
  if (auto socket = std::move(socket_)) socket->close(1000, kDiscardCloseReason);
  const std::weak_ptr<bool> alive = alive_;
  rejectPending(kRecoveryDiscardedText, true);
  if (alive.expired()) return;
  // The old store belonged to the discarded seat, so it is replaced before listeners hear of the
  // change.
  replaceStore(std::nullopt);
  publish();
  if (alive.expired()) return;
  // A socket is opened even when the session had been stopped before.
  manuallyClosed_ = false;
  openSocket();
}

void V2Session::replaceStore(std::optional<std::string> viewerPlayerId) {
  V2MatchStoreOptions storeOptions;
  storeOptions.viewerPlayerId = std::move(viewerPlayerId);
  storeOptions.choiceTimeoutMs = options_.choiceTimeoutMs;
  platform::Timers& timers = services_.timers;
  // The clock captures the timers and not the session, so the timers must outlive the store.
  storeOptions.clock = [&timers] { return timers.now(); };
  storeOptions.now = timers.now();
  store_ = std::make_unique<V2MatchStore>(std::move(storeOptions));
}

void V2Session::openSocket() {
  if (manuallyClosed_) return;
  cancelReconnect();
  // Raised before the handlers are made, so that they carry the new number and the old ones are
  // stale.
  const std::uint64_t generation = ++socketGeneration_;
  socket_.reset();
  auto socket = services_.sockets.open(url_, socketHandlers(generation));
  if (!socket) {
    recordErrorText(kSocketCreateFailedText);
    return;
  }
  socket_ = std::move(socket);
  ready_ = false;
  setStatus(reconnectAttempts_ > 0 ? V2ConnectionStatus::Reconnecting : V2ConnectionStatus::Connecting);
  publish();
}

platform::WebSocketHandlers V2Session::socketHandlers(std::uint64_t generation) {
  // The handlers outlive neither the session nor the socket (a dropped socket delivers nothing), so
  // the generation alone tells a replaced socket's late events apart.
  platform::WebSocketHandlers handlers;
  handlers.onOpen = [this, generation] {
    if (isCurrent(generation)) socketOpened();
  };
  handlers.onMessage = [this, generation](const std::string& text) {
    if (isCurrent(generation)) handleFrame(text);
  };
  handlers.onError = [this, generation] {
    if (isCurrent(generation)) recordErrorText(kSocketErrorText);
  };
  // The close arguments are ignored: an orderly close leads to a reconnect just as a lost
  // connection does.
  handlers.onClose = [this, generation](int, const std::string&, bool) {
    if (isCurrent(generation)) socketClosed();
  };
  return handlers;
}

void V2Session::socketOpened() {
  // A failed hello leaves the socket to its close event, which reconnects.
  (void)sendPacket(helloMessage(session_, store_->state().eventSeq));
}

void V2Session::socketClosed() {
  // The socket is being dropped from inside its own close event, which the socket allows.
  socket_.reset();
  ready_ = false;
  if (manuallyClosed_) return;
  const std::weak_ptr<bool> alive = alive_;
  // With false, resumable requests and commands stay pending, so that flush can send them again
  // over a later socket.
  rejectPending(kConnectionLostText, false);
  if (alive.expired()) return;
  setStatus(V2ConnectionStatus::Reconnecting, "WebSocket closed");
  setActiveRoom(std::nullopt);
  publish();
  scheduleReconnect();
}

void V2Session::scheduleReconnect() {
  // With the default options and an unbroken run of failures, the waits grow from 250 by 250 up to
  // 2000 ms at the eighth attempt, and the next close gives up. A limit of 0 gives up at the first
  // close.
  if (reconnectAttempts_ >= options_.maxReconnectAttempts) {
    setStatus(V2ConnectionStatus::Disconnected);
    recordErrorText(kReconnectExhaustedText);
    return;
  }
  ++reconnectAttempts_;
  const double delay = std::min(kReconnectDelayCapMs, options_.reconnectDelayMs * reconnectAttempts_);
  reconnectTimer_ = services_.timers.setTimeout(delay, [this] {
    // The fired timer's id is forgotten first, so that openSocket does not try to clear it.
    reconnectTimer_.reset();
    openSocket();
  });
}

void V2Session::cancelReconnect() {
  if (reconnectTimer_) services_.timers.clearTimeout(*reconnectTimer_);
  reconnectTimer_.reset();
}

void V2Session::startChoiceRefresh() {
  // A running timer is kept, so a second call does not start a second chain of ticks.
  if (choiceTimer_) return;
  choiceTimer_ = services_.timers.setTimeout(kChoiceRefreshMs, [this] { choiceRefreshTick(); });
}

void V2Session::choiceRefreshTick() {
  choiceTimer_.reset();
  store_->refreshChoice(services_.timers.now());
  // The next tick is set before publish, so that a listener calling stop cancels it. Nothing may
  // touch the session after publish, as a listener may have ended it.
  startChoiceRefresh();
  publish();
}

// The answer is the failure text, so a filled optional means the packet did not go out.
std::optional<std::string> V2Session::sendPacket(const Json& packet) {
  if (!socket_ || !socket_->send(packet.dump())) return std::string(kSocketNotConnectedText);
  return std::nullopt;
}

void V2Session::flush() {
  // Copies of the ids: a failed send may settle entries and change the lists underneath.
  std::vector<std::string> requestIds;
  for (const PendingRequest& request : pendingRequests_) {
    if (request.resumable) requestIds.push_back(request.requestId);
  }
  for (const std::string& requestId : requestIds) {
    const PendingRequest* request = findRequest(requestId);
    if (!request) continue;
    // A failed send ends the whole flush, commands included, and leaves the entries in their
    // lists.
    if (sendPacket(request->packet)) return;
  }
  std::vector<std::string> commandIds;
  for (const PendingCommand& command : pendingCommands_) commandIds.push_back(command.commandId);
  const std::weak_ptr<bool> alive = alive_;
  for (const std::string& commandId : commandIds) {
    // An earlier transmit may have run a completion that ended the session.
    if (alive.expired()) return;
    if (findCommand(commandId)) transmit(commandId);
  }
}

void V2Session::publish() {
  snapshot_.state = store_->state();
  snapshot_.room = room_;
  snapshot_.session = session_;
  snapshot_.pendingCommandIds.clear();
  for (const PendingCommand& command : pendingCommands_) snapshot_.pendingCommandIds.push_back(command.commandId);
  snapshot_.error = error_;
  snapshot_.reconnectUrl = url_;
  snapshot_.lastReceipt = lastReceipt_;
  // The round works on its own list, because a listener may subscribe or unsubscribe during its
  // call and change the map. One removed midway is still called in this round.
  std::vector<std::shared_ptr<Listener>> listeners;
  for (const auto& [id, listener] : listeners_) listeners.push_back(listener);
  const std::weak_ptr<bool> alive = alive_;
  for (const auto& listener : listeners) {
    // snapshot_ goes with the session, so the round stops once a listener has ended it.
    if (alive.expired()) return;
    (*listener)(snapshot_);
  }
}

}  // namespace lumenfall::v2
