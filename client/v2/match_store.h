// V2MatchStore: folds every protocol v2 packet the session receives into one match state.
//
// It takes only packets that pass the protocol's checks and that this viewer may see, ignores what is
// stale or already known, holds events that arrive ahead of a gap until the gap is filled, and keeps
// the pending choice with its local time-out. One store serves one viewer for its whole life; the
// session replaces the store when it learns a different player id. Runs on the event thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/v2/match_state.h"

namespace lumenfall::v2 {

struct V2MatchStoreOptions {
  std::optional<std::string> viewerPlayerId;  // none: a store that accepts any viewer's projections
  std::optional<double> choiceTimeoutMs;      // none: choices never expire on this client
  std::optional<double> now;                  // clock value for the initial choice state
  // Epoch milliseconds for calls that omit `now`; the system clock when empty.
  std::function<double()> clock;
};

class V2MatchStore {
 public:
  // Called after every apply (with its result, whether or not the state changed), after every
  // connection status change and every choice refresh (with no result), in registration order.
  using Listener = std::function<void(const V2MatchState& state, const V2ApplyResult* result)>;

  explicit V2MatchStore(V2MatchStoreOptions options = {});
  V2MatchStore(const V2MatchStore&) = delete;
  V2MatchStore& operator=(const V2MatchStore&) = delete;

  const V2MatchState& state() const { return state_; }
  const std::optional<double>& choiceTimeoutMs() const { return choiceTimeoutMs_; }

  // Registers a listener; the returned function removes it (safe to call more than once, or after
  // the store is gone). A listener registered twice is called twice.
  std::function<void()> subscribe(Listener listener);

  // Folds one server packet: an exact projection or event envelope, or a command receipt. The
  // rvalue form moves the projection or event into the state instead of copying it.
  V2ApplyResult apply(const Json& packet, std::optional<double> now = std::nullopt);
  V2ApplyResult apply(Json&& packet, std::optional<double> now = std::nullopt);

  void setConnectionStatus(V2ConnectionStatus status);
  // Recomputes the choice from the current projection so that it can expire while no packet comes.
  void refreshChoice(std::optional<double> now = std::nullopt);

 private:
  struct ListenerEntry {
    std::size_t id;
    std::shared_ptr<Listener> listener;
  };
  struct ListenerTable {
    std::vector<ListenerEntry> entries;
    std::size_t nextId = 0;
  };

  V2ApplyResult applyPacket(const Json& packet, Json* movable, double now);
  V2ApplyResult foldProjection(const Json& projection, Json* movable, double now);
  V2ApplyResult foldEvent(const Json& event, Json* movable);
  V2ApplyResult foldReceipt(const Json& receipt);
  V2ApplyResult reject(std::string_view reason);
  V2ApplyResult unchanged(std::string_view reason) const;
  V2ApplyResult acceptedWith(V2MatchState next, bool buffered);
  double clockNow() const;
  void publish(const V2ApplyResult* result);

  std::optional<double> choiceTimeoutMs_;
  std::function<double()> clock_;
  V2MatchState state_;
  std::shared_ptr<ListenerTable> listeners_ = std::make_shared<ListenerTable>();
};

}  // namespace lumenfall::v2
