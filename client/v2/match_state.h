// The client's picture of one protocol v2 match, as the match store publishes it after every change.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/v2/choice_state.h"
#include "client/v2/event_list.h"

namespace lumenfall::v2 {

enum class V2ConnectionStatus { Disconnected, Connecting, Connected, Reconnecting };
std::string_view connectionStatusName(V2ConnectionStatus status);  // "disconnected", "connecting", ...

// A value: every change makes a new state, and copying one is cheap (the projection and the events
// are shared, never changed).
struct V2MatchState {
  std::optional<std::string> viewerPlayerId;  // fixed when the store is created
  std::shared_ptr<const Json> projection;     // the last accepted V2Projection; null before the first
  std::int64_t stateVersion = 0;              // highest accepted from projections, events and receipts
  std::int64_t eventSeq = 0;                  // highest event sequence number known to be applied
  V2EventList events;                         // accepted events, distinct, ascending by eventSeq
  std::vector<V2StoredEvent> bufferedEvents;  // accepted events beyond a gap, not yet applied, ascending
  V2ChoiceState choice = initialChoiceState();
  V2ConnectionStatus connectionStatus = V2ConnectionStatus::Disconnected;
  std::optional<std::string> lastError;  // reason of the last rejected packet, cleared by the next accepted
  std::int64_t rejectedMessages = 0;

  Viewer viewer() const { return viewerPlayerId ? Viewer(*viewerPlayerId) : std::nullopt; }
};

// The store's reasons for a packet it does not take, shown to the player as they are.
namespace reasons {
inline constexpr std::string_view kPacketGuard = "Server packet failed the protocol v2 guard";
inline constexpr std::string_view kProjectionGuard = "Projection failed the protocol v2 guard";
inline constexpr std::string_view kDifferentViewer = "Projection belongs to a different viewer";
inline constexpr std::string_view kDifferentMatch = "Projection belongs to a different match";
inline constexpr std::string_view kStaleProjection = "Stale projection";
inline constexpr std::string_view kEventGuard = "Event failed the protocol v2 guard";
inline constexpr std::string_view kEventNotAddressed = "Event is not addressed to this viewer";
inline constexpr std::string_view kDuplicateEvent = "Duplicate event";
}  // namespace reasons

struct V2ApplyResult {
  bool accepted = false;
  bool duplicate = false;             // a stale projection or an event already known: nothing changed, nothing counted
  bool buffered = false;              // held-back events remain (projection) or nothing could be applied yet (event)
  std::optional<std::string> reason;  // one of `reasons`, when not accepted
  V2MatchState state;                 // the state after the packet (the previous one when nothing changed)
};

}  // namespace lumenfall::v2
