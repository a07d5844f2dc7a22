// What the session writes to the client log and the match log, and its connection status.
#include "client/core/client_log.h"
#include "client/core/json_access.h"
#include "client/core/match_log.h"
#include "client/v2/session.h"

namespace lumenfall::v2 {
namespace {

// An unknown id becomes JSON null, so the log entry still carries its key.
Json textOrNull(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json();
}

}  // namespace

// The room wins over the seat; with neither there is no room id, and writeMatchLog drops the
// entry.
std::optional<std::string> V2Session::logRoomId() const {
  if (room_) return room_->roomId;
  if (session_) return session_->roomId;
  return std::nullopt;
}

// Read afresh from the store's projection, so the answer changes as soon as a projection with
// another match is applied.
std::optional<std::string> V2Session::matchId() const {
  const auto& projection = store_->state().projection;
  if (!projection) return std::nullopt;
  const Json& id = core::member(*projection, "matchId");
  if (!id.is_string()) return std::nullopt;
  return id.get<std::string>();
}

// Appends the entry at once but puts off the flush. The first entry arms the timer and later ones
// wait for the same flush; without diagnostic storage or a room the entry is dropped.
void V2Session::writeMatchLog(std::string_view kind, Json payload, std::optional<std::int64_t> stateVersion,
                              std::optional<std::int64_t> eventSeq, std::optional<std::string> roomId) {
  if (!options_.diagnosticStorage) return;
  if (!roomId) roomId = logRoomId();
  if (!roomId) return;
  core::MatchLogAppend entry;
  entry.roomId = std::move(*roomId);
  entry.matchId = matchId();
  if (session_) entry.viewerPlayerId = session_->playerId;
  entry.kind = std::string(kind);
  entry.stateVersion = stateVersion;
  entry.eventSeq = eventSeq;
  entry.payload = std::move(payload);
  matchLog_.append(entry, services_.timers.now());
  if (matchLogTimer_) return;
  // A resumed match arrives as hundreds of packets in a row; they are written out together.
  const std::weak_ptr<bool> alive = alive_;
  // The session may be gone when this fires, so `alive` is tested before any member is touched.
  matchLogTimer_ = services_.timers.setTimeout(kMatchLogWriteDelayMs, [this, alive] {
    if (alive.expired()) return;
    // Reset first, so that the next entry arms a new timer.
    matchLogTimer_.reset();
    matchLog_.flush();
  });
}

void V2Session::flushMatchLog() {
  // Cancelled so that the delayed write does not flush a second time.
  if (matchLogTimer_) services_.timers.clearTimeout(*matchLogTimer_);
  matchLogTimer_.reset();
  matchLog_.flush();
}

void V2Session::setActiveRoom(const std::optional<std::string>& roomId) {
  if (!options_.diagnosticStorage) return;
  // Waiting entries are written before the active room changes.
  flushMatchLog();
  core::setActiveMatchRoom(options_.diagnosticStorage, roomId);
}

// The client log gets the status even with no room known; the match log entry is then dropped by
// writeMatchLog.
void V2Session::setStatus(V2ConnectionStatus status, std::optional<std::string> detail) {
  store_->setConnectionStatus(status);
  const std::string_view name = connectionStatusName(status);
  Json data = Json::object();
  data["status"] = name;
  if (detail) data["detail"] = *detail;
  data["roomId"] = textOrNull(logRoomId());
  data["matchId"] = textOrNull(matchId());
  core::clientLog().write(status == V2ConnectionStatus::Connected ? core::LogLevel::Info : core::LogLevel::Warn,
                          kSessionLogSource, "V2 会话连接状态：" + std::string(name), std::move(data));
  Json payload = Json::object();
  payload["connectionStatus"] = name;
  if (detail) payload["detail"] = *detail;
  writeMatchLog(core::match_log_kind::kStatus, std::move(payload));
}

void V2Session::recordError(std::string_view text, const Json& data) {
  // The room id is added below, which needs an object; null or other data is replaced by an empty
  // one.
  Json logged = data.is_object() ? data : Json::object();
  logged["roomId"] = textOrNull(logRoomId());
  core::clientLog().write(core::LogLevel::Error, kSessionLogSource, text, logged);
  Json payload = Json::object();
  payload["message"] = text;
  if (data.is_object() && !data.empty()) payload["data"] = data;
  writeMatchLog(core::match_log_kind::kError, std::move(payload));
}

// error_ is set before publish(), so the published state already shows the text.
void V2Session::recordErrorText(std::string_view text, const Json& data) {
  error_ = std::string(text);
  recordError(text, data);
  publish();
}

}  // namespace lumenfall::v2
