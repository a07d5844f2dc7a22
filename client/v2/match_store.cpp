/*
 * Turns each incoming packet into a new match state and tells the listeners. A packet is
 * classified, folded by the method for its kind, and ends in one of three ways: rejected,
 * unchanged or accepted. The folds build a copy of the state and assign it only at the end, so
 * listeners see finished states. Projections, events and receipts share two counters, stateVersion
 * and eventSeq, which never go down; eventSeq decides whether an event is known, next in line or
 * ahead of a gap.
 */
#include "client/v2/match_store.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "client/core/json_access.h"
#include "client/v2/event_checks.h"
#include "client/v2/packet_checks.h"
#include "client/v2/projection_checks.h"

namespace lumenfall::v2 {
namespace {

using core::member;

// Takes the member `key` of a packet: moved out when the caller gave the packet away, else copied.
std::shared_ptr<const Json> takeMember(const Json& body, Json* movable, std::string_view key) {
  // `movable` is the whole packet and `body` its member, so after a move `body` refers to an
  // emptied value. Callers must read what they need from it beforehand and use the returned
  // pointer from then on.
  if (movable != nullptr) {
    if (auto* members = movable->get_ptr<Json::object_t*>()) {
      for (auto& [name, value] : *members) {
        if (name == key) return std::make_shared<const Json>(std::move(value));
      }
    }
  }
  return std::make_shared<const Json>(body);
}

V2StoredEvent storedEvent(std::shared_ptr<const Json> event) {
  V2StoredEvent stored;
  // Both counters are read before the pointer is moved into the record.
  stored.eventSeq = core::countOf(member(*event, "eventSeq"));
  stored.stateVersion = core::countOf(member(*event, "stateVersion"));
  stored.event = std::move(event);
  return stored;
}

bool bySeq(const V2StoredEvent& a, const V2StoredEvent& b) {
  return a.eventSeq < b.eventSeq;
}

// `events` with `incoming` merged in, an incoming event replacing a listed one of the same number.
// `incoming` is ascending and distinct.
V2EventList mergedEvents(const V2EventList& events, const std::vector<V2StoredEvent>& incoming) {
  if (incoming.empty()) return events;
  // Appending lets the new state share storage with the old one. It is allowed only when all
  // incoming numbers lie above the last listed one; otherwise the list is rebuilt through the map,
  // for instance when event 8 arrives after a projection has already listed a held 9.
  if (events.empty() || incoming.front().eventSeq > events.back().eventSeq) return events.appended(incoming);
  std::map<std::int64_t, V2StoredEvent> bySequence;
  for (const V2StoredEvent& event : events) bySequence.insert_or_assign(event.eventSeq, event);
  for (const V2StoredEvent& event : incoming) bySequence.insert_or_assign(event.eventSeq, event);
  std::vector<V2StoredEvent> ordered;
  ordered.reserve(bySequence.size());
  for (auto& [seq, event] : bySequence) ordered.push_back(std::move(event));
  return V2EventList::of(std::move(ordered));
}

// Ascending and distinct; of two events with one number the later in `events` wins.
std::vector<V2StoredEvent> orderedDistinct(std::vector<V2StoredEvent> events) {
  // The sort must be stable: events with equal numbers keep their input order, which is what makes
  // the later one win below.
  std::stable_sort(events.begin(), events.end(), bySeq);
  std::vector<V2StoredEvent> distinct;
  distinct.reserve(events.size());
  for (V2StoredEvent& event : events) {
    if (!distinct.empty() && distinct.back().eventSeq == event.eventSeq) {
      distinct.back() = std::move(event);
    } else {
      distinct.push_back(std::move(event));
    }
  }
  return distinct;
}

}  // namespace

std::string_view connectionStatusName(V2ConnectionStatus status) {
  switch (status) {
    case V2ConnectionStatus::Disconnected:
      return "disconnected";
    case V2ConnectionStatus::Connecting:
      return "connecting";
    case V2ConnectionStatus::Connected:
      return "connected";
    case V2ConnectionStatus::Reconnecting:
      return "reconnecting";
  }
  return "disconnected";
}

V2MatchStore::V2MatchStore(V2MatchStoreOptions options)
    : choiceTimeoutMs_(options.choiceTimeoutMs), clock_(std::move(options.clock)) {
  state_.viewerPlayerId = std::move(options.viewerPlayerId);
}

double V2MatchStore::clockNow() const {
  if (clock_) return clock_();
  using namespace std::chrono;
  return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

std::function<void()> V2MatchStore::subscribe(Listener listener) {
  const std::size_t id = listeners_->nextId++;
  listeners_->entries.push_back({id, std::make_shared<Listener>(std::move(listener))});
  // The weak pointer lets the returned function outlive the store, and the id, not the callable,
  // picks the entry, so a listener registered twice is removed one registration at a time.
  return [table = std::weak_ptr<ListenerTable>(listeners_), id] {
    if (const auto live = table.lock()) {
      std::erase_if(live->entries, [id](const ListenerEntry& entry) { return entry.id == id; });
    }
  };
}

void V2MatchStore::publish(const V2ApplyResult* result) {
  // A listener may subscribe or unsubscribe while being called: walk a copy.
  const std::vector<ListenerEntry> entries = listeners_->entries;
  // The copied entries share ownership of the callables, so a listener that unsubscribes itself is
  // not destroyed while it runs. One removed during the round by another listener is still called
  // in this round.
  for (const ListenerEntry& entry : entries) (*entry.listener)(state_, result);
}

V2ApplyResult V2MatchStore::apply(const Json& packet, std::optional<double> now) {
  return applyPacket(packet, nullptr, now.value_or(clockNow()));
}

V2ApplyResult V2MatchStore::apply(Json&& packet, std::optional<double> now) {
  return applyPacket(packet, &packet, now.value_or(clockNow()));
}

V2ApplyResult V2MatchStore::applyPacket(const Json& packet, Json* movable, double now) {
  const std::optional<V2PacketKind> kind = v2StorePacketKind(packet);
  V2ApplyResult result;
  if (!kind) {
    result = reject(reasons::kPacketGuard);
  } else if (*kind == V2PacketKind::Projection) {
    result = foldProjection(member(packet, "projection"), movable, now);
  } else if (*kind == V2PacketKind::Event) {
    result = foldEvent(member(packet, "event"), movable);
  } else {
    result = foldReceipt(packet);
  }
  publish(&result);
  return result;
}

V2ApplyResult V2MatchStore::reject(std::string_view reason) {
  // Only the error text and the rejection count change; projection, counters and events stay as
  // they were.
  V2MatchState next = state_;
  next.lastError = std::string(reason);
  next.rejectedMessages += 1;
  state_ = std::move(next);
  V2ApplyResult result;
  result.reason = std::string(reason);
  result.state = state_;
  return result;
}

// Being const, it leaves even lastError and rejectedMessages alone, so a repeated packet does not
// clear an earlier error.
V2ApplyResult V2MatchStore::unchanged(std::string_view reason) const {
  V2ApplyResult result;
  result.duplicate = true;
  result.reason = std::string(reason);
  result.state = state_;
  return result;
}

V2ApplyResult V2MatchStore::acceptedWith(V2MatchState next, bool buffered) {
  next.lastError.reset();
  state_ = std::move(next);
  V2ApplyResult result;
  result.accepted = true;
  result.buffered = buffered;
  result.state = state_;
  return result;
}

V2ApplyResult V2MatchStore::foldProjection(const Json& projection, Json* movable, double now) {
  if (!isV2Projection(projection)) return reject(reasons::kProjectionGuard);
  const Json& viewerPlayerId = member(projection, "viewerPlayerId");
  if (state_.viewerPlayerId && !core::textEquals(viewerPlayerId, *state_.viewerPlayerId)) {
    return reject(reasons::kDifferentViewer);
  }
  const std::int64_t stateVersion = core::countOf(member(projection, "stateVersion"));
  const std::int64_t eventSeq = core::countOf(member(projection, "eventSeq"));
  if (state_.projection) {
    if (member(*state_.projection, "matchId") != member(projection, "matchId")) return reject(reasons::kDifferentMatch);
    // Compared with the state's counters, which events and receipts may have raised past the last projection.
    const bool stale =
        stateVersion < state_.stateVersion || (stateVersion == state_.stateVersion && eventSeq < state_.eventSeq);
    // At stateVersion 12 and eventSeq 30, a projection with 12 and 29 is stale and one with 12 and
    // 30 is taken again. One with 13 and 28 is taken as well, and the maximum below keeps eventSeq
    // at 30.
    if (stale) return unchanged(reasons::kStaleProjection);
  }

  // Taken before any event is stored, because the stored events and the choice point into this
  // object. `projection` must not be read after this line.
  std::shared_ptr<const Json> taken = takeMember(projection, movable, "projection");
  V2MatchState next = state_;
  next.stateVersion = std::max(state_.stateVersion, stateVersion);
  next.eventSeq = std::max(state_.eventSeq, eventSeq);

  // Embedded events that fail the full event check stay in the projection but out of the event list.
  std::vector<V2StoredEvent> incoming;
  for (const Json& event : core::itemsOf(member(*taken, "events"))) {
    // The pointer refers to the embedded event but shares ownership of the whole projection, so no
    // event is copied and the projection lives as long as any of these events does.
    if (isV2Event(event)) incoming.push_back(storedEvent(std::shared_ptr<const Json>(taken, &event)));
  }
  // Held events are added after the embedded ones, so on an equal number orderedDistinct keeps the
  // held copy.
  for (const V2StoredEvent& held : state_.bufferedEvents) {
    if (held.eventSeq > eventSeq) incoming.push_back(held);
  }
  incoming = orderedDistinct(std::move(incoming));
  next.events = mergedEvents(state_.events, incoming);
  // Held back: the merged events the counters have not reached. The projection never applies them
  // itself; the next event fold does.
  next.bufferedEvents.clear();
  // Walks back from the end and inserts at the front, which keeps the order ascending: with
  // eventSeq 7 and a list of 6, 7, 9, 10 the result is 9, 10. These events are then in both the
  // list and the buffer.
  for (std::size_t i = next.events.size(); i > 0 && next.events[i - 1].eventSeq > next.eventSeq; --i) {
    next.bufferedEvents.insert(next.bufferedEvents.begin(), next.events[i - 1]);
  }

  // Must come before `taken` is moved into the state below. The old choice is passed along with
  // the new one.
  next.choice = deriveChoiceState(&state_.choice, std::shared_ptr<const Json>(taken, &member(*taken, "pendingChoice")),
                                  next.viewer(), choiceTimeoutMs_, now);
  next.projection = std::move(taken);
  const bool buffered = !next.bufferedEvents.empty();
  return acceptedWith(std::move(next), buffered);
}

V2ApplyResult V2MatchStore::foldEvent(const Json& event, Json* movable) {
  if (!isV2Event(event)) return reject(reasons::kEventGuard);
  if (!isAddressedToViewer(event, state_.viewer())) return reject(reasons::kEventNotAddressed);
  const std::int64_t eventSeq = core::countOf(member(event, "eventSeq"));
  // The list is searched as well as the counter, since a projection can list events that lie above
  // the counter.
  const bool known = eventSeq <= state_.eventSeq || state_.events.contains(eventSeq) ||
                     std::any_of(state_.bufferedEvents.begin(), state_.bufferedEvents.end(),
                                 [eventSeq](const V2StoredEvent& held) { return held.eventSeq == eventSeq; });
  if (known) return unchanged(reasons::kDuplicateEvent);

  V2StoredEvent arrived = storedEvent(takeMember(event, movable, "event"));
  std::vector<V2StoredEvent> pending = state_.bufferedEvents;
  // Inserting at the upper bound keeps the buffer ascending, which the loop below depends on.
  pending.insert(std::upper_bound(pending.begin(), pending.end(), arrived, bySeq), arrived);

  // Apply the run that continues the sequence. Held events the counters already passed (a receipt or
  // a projection can raise them) are applied as they are: they can never continue the run, and
  // leaving them in front would hold back every later event.
  V2MatchState next = state_;
  std::vector<V2StoredEvent> applied;
  std::size_t index = 0;
  // With eventSeq 5 and 7 held, event 6 applies 6 and then 7. If a receipt has raised eventSeq to
  // 9 while 7 is held, event 10 releases 7 without moving the counter and then applies 10. With
  // eventSeq 5 and 7 held, event 8 stops the loop at once and both wait.
  for (; index < pending.size(); ++index) {
    const std::int64_t seq = pending[index].eventSeq;
    if (seq <= next.eventSeq) {
      if (!state_.events.contains(seq)) applied.push_back(pending[index]);
    } else if (seq == next.eventSeq + 1) {
      applied.push_back(pending[index]);
      next.eventSeq = seq;
    } else {
      break;
    }
  }
  const bool nothingTaken = index == 0;
  next.bufferedEvents.assign(pending.begin() + static_cast<std::ptrdiff_t>(index), pending.end());
  next.events = mergedEvents(state_.events, applied);
  // Raised even when the event itself is only held back.
  next.stateVersion = std::max(state_.stateVersion, arrived.stateVersion);
  return acceptedWith(std::move(next), nothingTaken);
}

V2ApplyResult V2MatchStore::foldReceipt(const Json& receipt) {
  V2MatchState next = state_;
  // Taking the maximum keeps a late receipt from lowering the counters. Held events are not
  // released here; the next event fold does that.
  next.stateVersion = std::max(state_.stateVersion, core::countOf(member(receipt, "stateVersion")));
  next.eventSeq = std::max(state_.eventSeq, core::countOf(member(receipt, "eventSeq")));
  return acceptedWith(std::move(next), false);
}

void V2MatchStore::setConnectionStatus(V2ConnectionStatus status) {
  V2MatchState next = state_;
  next.connectionStatus = status;
  state_ = std::move(next);
  publish(nullptr);
}

void V2MatchStore::refreshChoice(std::optional<double> now) {
  // Before the first projection there is no choice to derive, yet listeners are still called.
  if (state_.projection) {
    V2MatchState next = state_;
    next.choice = deriveChoiceState(&state_.choice, state_.choice.choice, next.viewer(), choiceTimeoutMs_,
                                    now.value_or(clockNow()));
    state_ = std::move(next);
  }
  publish(nullptr);
}

}  // namespace lumenfall::v2
