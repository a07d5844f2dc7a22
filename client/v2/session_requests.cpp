// Room requests and match commands: their ids, time-outs, retransmission and completion.
#include "client/core/client_log.h"
#include "client/core/diagnostic_redaction.h"
#include "client/core/json_access.h"
#include "client/core/match_log.h"
#include "client/core/player_name.h"
#include "client/core/value_checks.h"
#include "client/v2/client_messages.h"
#include "client/v2/session.h"

namespace lumenfall::v2 {
namespace {

// The most sendings of one command before it is given up.
constexpr int kMaxCommandAttempts = 5;

// A blank name stands for the default one; any other must follow the player-name rule.
std::optional<std::string> playerNameOrDefault(std::string_view name) {
  if (core::trimWhiteSpace(name).empty()) return std::string(kDefaultPlayerName);
  return core::checkedPlayerName(name);
}

// The request as the match log keeps it: without its id, a new room without its ruleset, a deck
// passed through the redaction of diagnostics.
Json loggedRequest(const Json& packet) {
  const std::string_view type = core::textOf(core::member(packet, "type"));
  if (type == "create-room") return {{"type", "create-room"}, {"playerName", core::member(packet, "playerName")}};
  Json logged = packet;
  // Edits the copy only; the packet that is sent keeps its id and its full deck.
  logged.erase("requestId");
  if (logged.contains("deck")) logged["deck"] = core::sanitizeData(logged["deck"]);
  return logged;
}

}  // namespace

std::string requestTimedOutText(std::string_view requestId) {
  return "V2 请求 " + std::string(requestId) + " 超时。";
}

std::string commandRetriesExhaustedText(std::string_view commandId) {
  return "命令 " + std::string(commandId) + " 超过重试上限。";
}

std::string commandSendFailedText(std::string_view commandId) {
  return "V2 命令 " + std::string(commandId) + " 发送失败，等待重连后重试。";
}

// The counter keeps ids apart within one millisecond. With the clock at 1500.7 and the counter at
// 4, "join-room" gives "desktop-v2-join-room-1500-5".
std::string V2Session::nextId(std::string_view type) {
  const auto milliseconds = static_cast<std::int64_t>(services_.timers.now());
  return "desktop-v2-" + std::string(type) + "-" + std::to_string(milliseconds) + "-" + std::to_string(++idCounter_);
}

// The pointer leads into the vector, so it is good only until an entry is added or erased. Look
// the request up again after running a callback.
V2Session::PendingRequest* V2Session::findRequest(const std::string& requestId) {
  for (PendingRequest& request : pendingRequests_) {
    if (request.requestId == requestId) return &request;
  }
  return nullptr;
}

// As with findRequest, the pointer does not outlive a change to the vector.
V2Session::PendingCommand* V2Session::findCommand(const std::string& commandId) {
  for (PendingCommand& command : pendingCommands_) {
    if (command.commandId == commandId) return &command;
  }
  return nullptr;
}

void V2Session::createRoom(std::string_view playerName, V2RoomDone done) {
  const auto name = playerNameOrDefault(playerName);
  if (!name) {
    done(core::fail(core::kInvalidPlayerNameText));
    return;
  }
  const std::string requestId = nextId("create-room");
  sendRoomRequest("create-room", createRoomMessage(*name, requestId), false, std::move(done));
}

void V2Session::joinRoom(std::string_view roomId, std::string_view playerName, V2RoomDone done) {
  const std::string_view trimmedRoomId = core::trimWhiteSpace(roomId);
  if (trimmedRoomId.empty()) {
    done(core::fail(kBlankRoomIdText));
    return;
  }
  const auto name = playerNameOrDefault(playerName);
  if (!name) {
    done(core::fail(core::kInvalidPlayerNameText));
    return;
  }
  const std::string requestId = nextId("join-room");
  sendRoomRequest("join-room", joinRoomMessage(trimmedRoomId, *name, requestId), false, std::move(done));
}

void V2Session::submitDeck(const cards::DeckWire& deck, V2RoomDone done) {
  if (!room_) {
    done(core::fail(kNoRoomYetText));
    return;
  }
  const std::string requestId = nextId("submit-deck");
  // The room version is the one known at this call. The request is marked resumable, so
  // rejectPending keeps it unless everything is to fail.
  sendRoomRequest("submit-deck", submitDeckMessage(room_->roomVersion, deck, requestId), true, std::move(done));
}

void V2Session::setReady(bool ready, V2RoomDone done) {
  if (!room_) {
    done(core::fail(kNoRoomYetText));
    return;
  }
  const std::string requestId = nextId("set-ready");
  sendRoomRequest("set-ready", setReadyMessage(room_->roomVersion, ready, requestId), true, std::move(done));
}

void V2Session::sendRoomRequest(std::string type, const Json& packet, bool resumable, V2RoomDone done) {
  // Logged before the handshake check, so the match log also shows requests that were refused
  // here.
  writeMatchLog(core::match_log_kind::kCommand, loggedRequest(packet));
  if (!ready_) {
    done(core::fail(kHandshakePendingText));
    return;
  }
  const std::string requestId(core::textOf(core::member(packet, "requestId")));
  // The room comes in its own message just before the result, so the result answers with it.
  RequestDone finish = [this, done = std::move(done)](const std::optional<std::string>& failure) {
    // This path reads nothing of the session, which lets rejectPending report a failure after an
    // earlier completion has ended it.
    if (failure) {
      done(core::fail(*failure));
    } else if (room_) {
      done(*room_);
    } else {
      done(core::fail(kNoRoomYetText));
    }
  };
  const platform::TimerId timer =
      services_.timers.setTimeout(options_.requestTimeoutMs, [this, requestId] { requestTimedOut(requestId); });
  // Entered with its timer before sending, because a failed send is reported through
  // completeRequest, which must find the entry.
  pendingRequests_.push_back(PendingRequest{requestId, type, packet, resumable, std::move(finish), timer});
  // sendPacket answers with the failure text, and with nothing when the packet went out.
  if (auto failure = sendPacket(packet)) {
    recordError(*failure, Json{{"requestId", requestId}, {"type", type}});
    completeRequest(requestId, failure);
  }
}

void V2Session::completeRequest(const std::string& requestId, const std::optional<std::string>& failure) {
  for (auto it = pendingRequests_.begin(); it != pendingRequests_.end(); ++it) {
    if (it->requestId != requestId) continue;
    services_.timers.clearTimeout(it->timer);
    // The callback is moved out and the entry erased before it runs. It may start another request,
    // which changes the vector, or end the session, so nothing is read afterwards. With the entry
    // gone, a late result or time-out for this id does nothing.
    RequestDone done = std::move(it->done);
    pendingRequests_.erase(it);
    done(failure);
    return;
  }
}

void V2Session::requestTimedOut(const std::string& requestId) {
  const PendingRequest* request = findRequest(requestId);
  if (!request) return;
  const std::string text = requestTimedOutText(requestId);
  // The type is read while the entry exists; completeRequest erases it and leaves `request`
  // dangling.
  recordError(text, Json{{"requestId", requestId}, {"type", request->type}});
  completeRequest(requestId, text);
}

void V2Session::sendCommand(const Json& command, V2CommandDone done) {
  if (!ready_) {
    recordError(kHandshakePendingText, Json::object());
    done(core::fail(kHandshakePendingText));
    return;
  }
  const Json& ownId = core::member(command, "commandId");
  const std::string commandId = ownId.is_string() ? ownId.get<std::string>() : nextId("command");
  if (PendingCommand* pending = findCommand(commandId)) {
    // A command whose id is already pending is not sent again: the new caller waits for the same
    // receipt, and the rest of the command it passed is ignored.
    pending->waiters.push_back(std::move(done));
    return;
  }
  // Built once, with the store's present state version; every resend uses this same packet and id.
  Json packet = withCommandIdentity(command, commandId, store_->state().stateVersion);
  writeMatchLog(core::match_log_kind::kCommand, packet);
  pendingCommands_.push_back(PendingCommand{commandId, std::move(packet), {std::move(done)}, 0, 0});
  const std::weak_ptr<bool> alive = alive_;
  transmit(commandId);
  if (!alive.expired()) publish();
}

// Sends a pending command once and arms the timer for the next try. If no receipt comes, calls one
// to five send it and the sixth gives up, as attempts is then 5.
void V2Session::transmit(const std::string& commandId) {
  PendingCommand* command = findCommand(commandId);
  if (!command) return;
  // A resend can come while the timer is still running; clearing it keeps one command from having
  // two.
  services_.timers.clearTimeout(command->timer);
  command->timer = 0;
  if (command->attempts >= kMaxCommandAttempts) {
    const std::string text = commandRetriesExhaustedText(commandId);
    error_ = text;
    recordError(text, Json{{"commandId", commandId}});
    const std::weak_ptr<bool> alive = alive_;
    // Erases the entry and runs the waiters, so `command` must not be used after this and the
    // session may be gone.
    settleCommand(commandId, core::fail(text));
    if (!alive.expired()) publish();
    return;
  }
  // Counted before sending, so a send that fails uses up an attempt as well.
  const int attempt = ++command->attempts;
  if (sendPacket(commandMessage(command->packet))) {
    // Left pending without a timer: the flush after the next welcome sends it again.
    core::clientLog().write(core::LogLevel::Warn, kSessionLogSource, commandSendFailedText(commandId),
                            Json{{"commandId", commandId}, {"attempt", attempt}});
    return;
  }
  command->timer =
      services_.timers.setTimeout(options_.commandTimeoutMs, [this, commandId] { commandTimedOut(commandId); });
}

void V2Session::commandTimedOut(const std::string& commandId) {
  // This timer has just fired; its id is dropped so that transmit does not clear a spent one.
  if (PendingCommand* command = findCommand(commandId)) command->timer = 0;
  transmit(commandId);
}

void V2Session::settleCommand(const std::string& commandId, const V2Outcome<V2CommandReceipt>& outcome) {
  for (auto it = pendingCommands_.begin(); it != pendingCommands_.end(); ++it) {
    if (it->commandId != commandId) continue;
    services_.timers.clearTimeout(it->timer);
    // Waiters are taken out and the entry erased before any of them runs, so one may send a
    // command with the same id as a new one or end the session. They all get the same outcome.
    std::vector<V2CommandDone> waiters = std::move(it->waiters);
    pendingCommands_.erase(it);
    for (const V2CommandDone& waiter : waiters) waiter(outcome);
    return;
  }
}

// With `all` false only the requests not marked resumable fail: of a pending create-room and
// submit-deck, the first fails, while the second keeps its timer and commands stay pending.
void V2Session::rejectPending(std::string_view text, bool all) {
  std::vector<PendingRequest> failedRequests;
  std::vector<PendingRequest> keptRequests;
  for (PendingRequest& request : pendingRequests_) {
    if (all || !request.resumable) {
      services_.timers.clearTimeout(request.timer);
      failedRequests.push_back(std::move(request));
    } else {
      keptRequests.push_back(std::move(request));
    }
  }
  pendingRequests_ = std::move(keptRequests);
  std::vector<PendingCommand> failedCommands;
  if (all) {
    for (PendingCommand& command : pendingCommands_) services_.timers.clearTimeout(command.timer);
    failedCommands = std::move(pendingCommands_);
    // A moved-from vector has no promised contents, so it is emptied explicitly.
    pendingCommands_.clear();
  }
  // Nothing of the session is touched from here on: each completion may end it.
  const std::string failure(text);
  for (const PendingRequest& request : failedRequests) request.done(failure);
  for (const PendingCommand& command : failedCommands) {
    for (const V2CommandDone& waiter : command.waiters) waiter(core::fail(failure));
  }
}

}  // namespace lumenfall::v2
