/*
 * Keeps at most one protocol v2 session running and passes its snapshots on to the shell. A
 * changed switch or address goes through configure to rebuild, which stops the old session and
 * then either starts a new one or publishes an empty snapshot. Session snapshots arrive in
 * sessionPublished, which copies them, mirrors the seat and calls the shell's callback. The seat
 * in storedSeat_ outlives a replaced session and is offered to the next one. Without a session,
 * room calls that take a callback fail at once through it.
 */
#include "client/app/protocol_v2/v2_session_holder.h"

#include "client/v2/session_resume_record.h"

namespace lumenfall::app {

V2SessionHolder::V2SessionHolder(V2SessionHolderServices services, v2::V2SessionOptions defaults,
                                 std::function<void(const v2::V2SessionSnapshot&)> onSnapshot)
    : services_(services),
      defaults_(std::move(defaults)),
      onSnapshot_(std::move(onSnapshot)),
      storedSeat_(v2::readV2ResumeRecord(services.localStorage)) {}

V2SessionHolder::~V2SessionHolder() {
  // Nobody listens any more while the shell closes.
  onSnapshot_ = nullptr;
  dropSession(kV2TeardownReason);
}

void V2SessionHolder::configure(bool switchOn, std::optional<std::string> address) {
  // The configured_ flag lets the first call through even when it passes the initial values (off,
  // no address), so the shell gets its first snapshot.
  if (configured_ && switchOn == switchOn_ && address == address_) return;
  configured_ = true;
  switchOn_ = switchOn;
  address_ = std::move(address);
  rebuild();
}

void V2SessionHolder::rebuild() {
  if (!switchOn_ || !address_) {
    dropSession(kV2DisabledReason);
    // With the switch off the stored seat is forgotten, as the live seat is none.
    if (!switchOn_) mirrorSeat(std::nullopt);
    showInitial(std::nullopt);
    return;
  }
  dropSession(kV2TeardownReason);
  v2::V2SessionOptions options = defaults_;
  options.serverUrl = *address_;
  options.diagnosticStorage = &services_.localStorage;
  std::optional<v2::V2SessionInfo> resume;
  if (storedSeat_ && v2::isResumableSeat(*storedSeat_)) resume = storedSeat_;
  auto created = v2::V2Session::create(std::move(options), {services_.sockets, services_.timers}, resume);
  if (!created.ok()) {
    showInitial(created.error());
    return;
  }
  session_ = std::move(created).value();
  // Subscribed before start, so that snapshots published while starting are not missed.
  unsubscribe_ = session_->subscribe([this](const v2::V2SessionSnapshot& snapshot) { sessionPublished(snapshot); });
  session_->start();
}

void V2SessionHolder::dropSession(std::string_view reason) {
  if (!session_) return;
  // The session is moved out first: whatever its last snapshot starts cannot reach it again.
  std::unique_ptr<v2::V2Session> session = std::move(session_);
  session->stop(reason);
  // Unsubscribed after the stop, so the last snapshot of the old session still reaches
  // sessionPublished.
  if (unsubscribe_) unsubscribe_();
  unsubscribe_ = nullptr;
}

void V2SessionHolder::sessionPublished(const v2::V2SessionSnapshot& snapshot) {
  snapshot_ = snapshot;
  // The stop of a session being replaced keeps its seat, which the next session resumes.
  if (session_) mirrorSeat(snapshot.session);
  if (onSnapshot_) onSnapshot_(snapshot_);
}

void V2SessionHolder::mirrorSeat(const std::optional<v2::V2SessionInfo>& seat) {
  // Snapshots that leave the seat unchanged cause no write to storage. storedSeat_ follows only a
  // successful write, so after a failed one the seat still differs and the next snapshot tries
  // again.
  if (seat == storedSeat_) return;
  if (v2::writeV2ResumeRecord(services_.localStorage, seat)) storedSeat_ = seat;
}

void V2SessionHolder::showInitial(std::optional<std::string> error) {
  snapshot_ = v2::V2SessionSnapshot{};
  snapshot_.error = std::move(error);
  if (onSnapshot_) onSnapshot_(snapshot_);
}

void V2SessionHolder::connect() {
  if (session_) session_->connect();
}

void V2SessionHolder::createRoom(const std::string& playerName, v2::V2RoomDone done) {
  // The callback runs before this call returns, so callers must be ready for an answer that comes
  // synchronously.
  if (!session_) return done(core::fail(kV2NotConnectedText));
  session_->createRoom(playerName, std::move(done));
}

void V2SessionHolder::joinRoom(const std::string& roomId, const std::string& playerName, v2::V2RoomDone done) {
  if (!session_) return done(core::fail(kV2NotConnectedText));
  session_->joinRoom(roomId, playerName, std::move(done));
}

void V2SessionHolder::submitDeck(const cards::DeckWire& deck, v2::V2RoomDone done) {
  if (!session_) return done(core::fail(kV2NotConnectedText));
  session_->submitDeck(deck, std::move(done));
}

void V2SessionHolder::setReady(bool ready, v2::V2RoomDone done) {
  if (!session_) return done(core::fail(kV2NotConnectedText));
  session_->setReady(ready, std::move(done));
}

void V2SessionHolder::sendCommand(const core::Json& command, v2::V2CommandDone done) {
  if (!session_) return done(core::fail(kV2NotConnectedText));
  session_->sendCommand(command, std::move(done));
}

void V2SessionHolder::leaveRoom() {
  if (!session_) return;
  // The stored seat goes first, so that a failure while discarding cannot bring it back at the next start.
  if (v2::writeV2ResumeRecord(services_.localStorage, std::nullopt)) storedSeat_.reset();
  session_->discardRecoverySession();
}

}  // namespace lumenfall::app
