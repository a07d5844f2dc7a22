// The match store folding scripted packet sequences: gaps, duplicates, stale versions, another match,
// other viewers and choice time-outs, with the rejection reasons the player is shown.
#include <gtest/gtest.h>

#include "client/v2/match_store.h"
#include "tests/native/v2/v2_fixtures.h"

namespace lumenfall::v2::testing {
namespace {

// Drives a store with packets and checks both the result of each call and the state left behind.
// The state has two counters, a state version and an event number, and an event is applied in full
// when it carries the next number. An event further ahead is held back until the gap closes, or
// until a projection or receipt moves the number on. Stale and duplicate packets are reported but
// not counted as errors, whereas rejected ones raise a counter and set the last error. The
// builders below set just the counters a test cares about.
Json eventAt(std::int64_t eventSeq, std::int64_t stateVersion = 1) {
  Json event = baseEvent();
  event["eventSeq"] = eventSeq;
  event["stateVersion"] = stateVersion;
  return eventPacket(std::move(event));
}

// A projection at the given counters with no embedded events and no pending choice.
Json projectionAt(std::int64_t stateVersion, std::int64_t eventSeq, const char* matchId = "match-1") {
  Json projection = baseProjection();
  projection["stateVersion"] = stateVersion;
  projection["eventSeq"] = eventSeq;
  projection["matchId"] = matchId;
  // The base projection embeds event 5, which would otherwise turn up in every event list compared
  // below. The choice is cleared for a similar reason; the time-out test puts it back itself.
  projection["events"] = Json::array();
  projection["pendingChoice"] = {{"status", "none"}};
  return projection;
}

// A receipt carries both counters but no events, so it can move the event number past events the
// store has not received.
Json receiptAt(std::int64_t stateVersion, std::int64_t eventSeq) {
  Json receipt = baseReceipt();
  receipt["stateVersion"] = stateVersion;
  receipt["eventSeq"] = eventSeq;
  return receipt;
}

// Reduces stored events to their numbers so that lists can be compared at a glance. There are two
// overloads because the applied events and the held ones are kept in different container types.
std::vector<std::int64_t> seqs(const V2EventList& events) {
  std::vector<std::int64_t> out;
  for (const V2StoredEvent& event : events) out.push_back(event.eventSeq);
  return out;
}

std::vector<std::int64_t> seqs(const std::vector<V2StoredEvent>& events) {
  std::vector<std::int64_t> out;
  for (const V2StoredEvent& event : events) out.push_back(event.eventSeq);
  return out;
}

// The injected clock stands still at 1000, so time moves only where a test passes it to apply or
// refreshChoice.
V2MatchStore storeFor(std::optional<std::string> viewer = "p1", std::optional<double> timeout = std::nullopt) {
  return V2MatchStore(V2MatchStoreOptions{std::move(viewer), timeout, std::nullopt, [] { return 1000.0; }});
}

TEST(V2MatchStoreTest, StartsEmpty) {
  V2MatchStore store = storeFor();
  const V2MatchState& state = store.state();
  EXPECT_EQ(state.viewerPlayerId, "p1");
  EXPECT_EQ(state.projection, nullptr);
  EXPECT_EQ(state.stateVersion, 0);
  EXPECT_EQ(state.eventSeq, 0);
  EXPECT_TRUE(state.events.empty());
  EXPECT_EQ(state.choice.status, V2ChoiceStatus::None);
  EXPECT_EQ(state.connectionStatus, V2ConnectionStatus::Disconnected);
  EXPECT_FALSE(state.lastError.has_value());
}

TEST(V2MatchStoreTest, StaleProjectionsChangeNothing) {
  V2MatchStore store = storeFor();
  ASSERT_TRUE(store.apply(projectionPacket(projectionAt(7, 12))).accepted);

  // Being behind on one counter is enough: the first pair has the current version but an older
  // event number, the second a far higher event number but an older version.
  for (const auto& [stateVersion, eventSeq] : {std::pair{7, 11}, std::pair{6, 40}}) {
    const V2ApplyResult stale = store.apply(projectionPacket(projectionAt(stateVersion, eventSeq)));
    EXPECT_FALSE(stale.accepted);
    EXPECT_TRUE(stale.duplicate);
    EXPECT_EQ(stale.reason, "Stale projection");
    // A late projection is an ordinary event on a network, so it leaves neither an error count nor
    // a message for the player.
    EXPECT_EQ(store.state().rejectedMessages, 0);
    EXPECT_FALSE(store.state().lastError.has_value());
    EXPECT_EQ(store.state().eventSeq, 12);
  }
  // Equal counters are not stale, so the same projection may be applied again.
  EXPECT_TRUE(store.apply(projectionPacket(projectionAt(7, 12))).accepted);
  // Counters raised by a receipt make an older projection stale too.
  store.apply(receiptAt(9, 12));
  // The receipt raised the version to 9, so version 8 is too old even though event number 30 is
  // ahead of 12.
  EXPECT_EQ(store.apply(projectionPacket(projectionAt(8, 30))).reason, "Stale projection");
}

TEST(V2MatchStoreTest, EventsAheadOfAGapWaitForIt) {
  V2MatchStore store = storeFor();
  // Puts the event number at 4, which makes 5 the next event due and 6 the first one behind a gap.
  store.apply(projectionPacket(projectionAt(3, 4)));

  const V2ApplyResult six = store.apply(eventAt(6));
  EXPECT_TRUE(six.accepted);
  EXPECT_TRUE(six.buffered);
  EXPECT_TRUE(store.apply(eventAt(7, 9)).buffered);
  // Holding events back does not move the event number. It marks the last event reached without a
  // gap, so raising it to 7 here would turn event 5 into a duplicate and lose it.
  EXPECT_EQ(store.state().eventSeq, 4);
  EXPECT_EQ(store.state().stateVersion, 9);  // raised even by an event held back
  EXPECT_EQ(seqs(store.state().bufferedEvents), (std::vector<std::int64_t>{6, 7}));
  EXPECT_TRUE(store.state().events.empty());

  // Event 5 closes the gap and releases 6 and 7 in the same call, so the number goes from 4
  // straight to 7 and the list stays in order.
  const V2ApplyResult five = store.apply(eventAt(5));
  EXPECT_TRUE(five.accepted);
  EXPECT_FALSE(five.buffered);
  EXPECT_EQ(store.state().eventSeq, 7);
  EXPECT_TRUE(store.state().bufferedEvents.empty());
  EXPECT_EQ(seqs(store.state().events), (std::vector<std::int64_t>{5, 6, 7}));
}

TEST(V2MatchStoreTest, DuplicatesAreNotCounted) {
  V2MatchStore store = storeFor();
  store.apply(eventAt(1));
  // Event 2 is missing, so 3 is held. The loop then repeats an applied event and a held one, and
  // both must count as duplicates.
  store.apply(eventAt(3));
  for (const std::int64_t seq : {1, 3}) {
    const V2ApplyResult again = store.apply(eventAt(seq));
    EXPECT_TRUE(again.duplicate);
    EXPECT_EQ(again.reason, "Duplicate event");
  }
  EXPECT_EQ(store.state().rejectedMessages, 0);

  // A receipt ahead of the events makes every event up to its number a duplicate.
  store.apply(receiptAt(2, 20));
  // The number jumps from 1 to 20 although no event in between was applied.
  EXPECT_EQ(store.state().eventSeq, 20);
  for (std::int64_t seq = 16; seq <= 20; ++seq) EXPECT_TRUE(store.apply(eventAt(seq)).duplicate) << seq;
  // The event 3 held back before the receipt is applied with the next event instead of blocking it.
  const V2ApplyResult next = store.apply(eventAt(21));
  // Event 21 is next after 20, so it is applied directly. The held event 3 is now far behind the
  // number and must not wait for event 2, which would be refused as a duplicate.
  EXPECT_FALSE(next.buffered);
  EXPECT_EQ(store.state().eventSeq, 21);
  EXPECT_TRUE(store.state().bufferedEvents.empty());
  EXPECT_EQ(seqs(store.state().events), (std::vector<std::int64_t>{1, 3, 21}));
}

TEST(V2MatchStoreTest, ProjectionMergesEmbeddedAndHeldEvents) {
  V2MatchStore store = storeFor();
  store.apply(eventAt(1));
  // The number is 1 at this point, so 9 waits behind a gap.
  store.apply(eventAt(9));  // held back

  Json projection = projectionAt(5, 4);
  for (const int seq : {0, 2, 3, 4, 6}) {
    Json event = baseEvent();
    event["eventSeq"] = seq;  // 0 passes the projection's looser test but is no event
    projection["events"].push_back(event);
  }
  const V2ApplyResult result = store.apply(projectionPacket(projection));
  EXPECT_TRUE(result.accepted);
  EXPECT_TRUE(result.buffered);
  // The projection sets the number to its own 4, not to the highest embedded event, 6, because 5
  // has not been seen.
  EXPECT_EQ(store.state().eventSeq, 4);
  // Event 0 is dropped, 2 to 4 fill the gap after 1, and 6 and 9 are listed already although they
  // are still held. The list can therefore run ahead of the event number.
  EXPECT_EQ(seqs(store.state().events), (std::vector<std::int64_t>{1, 2, 3, 4, 6, 9}));
  // Beyond the projection's number: held back until the next event fold applies them.
  EXPECT_EQ(seqs(store.state().bufferedEvents), (std::vector<std::int64_t>{6, 9}));

  // Event 6 is above the number 4 but already held, so its number alone cannot tell that it is a
  // duplicate.
  EXPECT_TRUE(store.apply(eventAt(6)).duplicate);
  store.apply(eventAt(5));
  // Event 5 also releases 6 and then stops, because 7 and 8 are missing and 9 has to go on
  // waiting. Event 6 was already in the list and must not appear there twice.
  EXPECT_EQ(store.state().eventSeq, 6);
  EXPECT_EQ(seqs(store.state().bufferedEvents), (std::vector<std::int64_t>{9}));
  EXPECT_EQ(seqs(store.state().events), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 9}));
}

TEST(V2MatchStoreTest, RejectionsKeepThePictureAndSayWhy) {
  V2MatchStore store = storeFor();
  ASSERT_TRUE(store.apply(projectionPacket(projectionAt(1, 0))).accepted);
  // Keeps the pointer, not a copy, so the loop can check that a rejection leaves the very same
  // projection object in place.
  const std::shared_ptr<const Json> kept = store.state().projection;

  Json otherViewer = projectionAt(2, 0);
  otherViewer["viewerPlayerId"] = "p2";
  // Takes out p1's hand with its owner-only card. The packet then fails for its viewer, the reason
  // under test, and not for showing p2 a card of p1.
  otherViewer["zones"].erase(0);
  Json unversioned = projectionPacket(projectionAt(2, 0));
  unversioned.erase("protocolVersion");
  Json opponentsCard = baseEvent();
  // Event 1 is the next one due, so neither a gap nor a duplicate can get in the way of the
  // addressing check.
  opponentsCard["eventSeq"] = 1;
  opponentsCard["payload"]["card"]["ownerPlayerId"] = "p2";
  Json brokenEvent = baseEvent();
  brokenEvent["timingPoint"] = "upkeep";
  Json brokenProjection = projectionAt(2, 0);
  brokenProjection["turnNumber"] = 0;

  // Each packet is broken in one respect, so the reason shows which check caught it. The
  // projection of match-2 has higher counters, 9 and 9 against 1 and 0, so it is not stale and
  // only its match id can turn it away.
  const std::vector<std::pair<Json, std::string>> script = {
      {unversioned, "Server packet failed the protocol v2 guard"},
      {Json::parse(R"({"type": "welcome", "protocolVersion": "2.0.0"})"), "Server packet failed the protocol v2 guard"},
      {projectionPacket(brokenProjection), "Projection failed the protocol v2 guard"},
      {projectionPacket(otherViewer), "Projection belongs to a different viewer"},
      {projectionPacket(projectionAt(9, 9, "match-2")), "Projection belongs to a different match"},
      {eventPacket(brokenEvent), "Event failed the protocol v2 guard"},
      {eventPacket(opponentsCard), "Event is not addressed to this viewer"},
  };
  std::int64_t rejected = 0;
  for (const auto& [packet, reason] : script) {
    const V2ApplyResult result = store.apply(packet);
    EXPECT_FALSE(result.accepted);
    EXPECT_FALSE(result.duplicate);
    EXPECT_EQ(result.reason, reason);
    EXPECT_EQ(store.state().lastError, reason);
    // The expected count grows by one for each packet, from 1 for the first to 7 for the last.
    EXPECT_EQ(store.state().rejectedMessages, ++rejected);
    EXPECT_EQ(store.state().projection, kept);
    // Even the packet with version 9 leaves the version at 1: rejected packets must not raise the
    // counters, or later valid projections would look stale.
    EXPECT_EQ(store.state().stateVersion, 1);
  }
  // The receipt clears the message shown to the player, while the count of rejected packets stays
  // at 7.
  store.apply(baseReceipt());
  EXPECT_FALSE(store.state().lastError.has_value());
  EXPECT_EQ(store.state().rejectedMessages, rejected);
}

TEST(V2MatchStoreTest, StoreWithoutViewerTakesAnyViewerButShowsNoSecret) {
  V2MatchStore store = storeFor(std::nullopt);
  Json spectator = projectionAt(1, 0);
  spectator["viewerPlayerId"] = nullptr;
  spectator["zones"].erase(0);
  EXPECT_TRUE(store.apply(projectionPacket(spectator)).accepted);
  // The store does not adopt a viewer from the projections it accepts; it stays without one.
  EXPECT_FALSE(store.state().viewerPlayerId.has_value());
  // The event holds p1's card, and a store without a viewer is treated like a spectator.
  EXPECT_EQ(store.apply(eventAt(1)).reason, "Event is not addressed to this viewer");

  V2MatchStore other = storeFor(std::nullopt);
  // With no viewer of its own the store has nothing to compare the projection's viewer with, so
  // one made for p1 is accepted too.
  EXPECT_TRUE(other.apply(projectionPacket(projectionAt(1, 0))).accepted);
}

TEST(V2MatchStoreTest, StatesAreValuesThatListenersMayKeep) {
  V2MatchStore store = storeFor();
  std::vector<V2MatchState> seen;
  std::vector<bool> withResult;
  const auto unsubscribe = store.subscribe([&](const V2MatchState& state, const V2ApplyResult* result) {
    // The listener keeps a copy of the state. Later changes in the store must not show through in
    // it, which the checks on the earlier entries rely on.
    seen.push_back(state);
    withResult.push_back(result != nullptr);
  });
  store.apply(eventAt(1));
  store.apply(eventAt(2));
  store.setConnectionStatus(V2ConnectionStatus::Connected);
  ASSERT_EQ(seen.size(), 3u);
  // A change of connection status does not come from a packet, so the listener gets a null result
  // and has to test for it.
  EXPECT_EQ(withResult, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(seqs(seen[0].events), (std::vector<std::int64_t>{1}));
  EXPECT_EQ(seqs(seen[1].events), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(seen[1].connectionStatus, V2ConnectionStatus::Disconnected);
  EXPECT_EQ(seen[2].connectionStatus, V2ConnectionStatus::Connected);

  unsubscribe();
  // Unsubscribing a second time must do no harm.
  unsubscribe();
  store.apply(eventAt(3));
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(seqs(seen[0].events), (std::vector<std::int64_t>{1}));
}

TEST(V2MatchStoreTest, ListenersRunInOrderAndMayLeaveWhileCalled) {
  V2MatchStore store = storeFor();
  std::vector<int> calls;
  std::function<void()> second;
  store.subscribe([&](const V2MatchState&, const V2ApplyResult*) {
    calls.push_back(1);
    // The function is still empty when this listener is registered. It is assigned below, before
    // the first refresh; calling it empty would throw.
    second();
  });
  second = store.subscribe([&](const V2MatchState&, const V2ApplyResult*) { calls.push_back(2); });
  store.refreshChoice(5);
  store.refreshChoice(6);
  // In the first round the second listener still runs although the first has just removed it, so
  // removal takes effect with the next round. That round adds just the final 1.
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 1}));
}

TEST(V2MatchStoreTest, ChoiceTimesOutOnTheInjectedClock) {
  // With a time-out of 3000 and a first sight at 1000, the choice expires at 4000.
  V2MatchStore store = storeFor("p1", 3000);
  Json projection = projectionAt(7, 0);
  projection["pendingChoice"] = baseProjection()["pendingChoice"];
  store.apply(projectionPacket(projection), 1000);
  EXPECT_EQ(store.state().choice.status, V2ChoiceStatus::Pending);
  EXPECT_EQ(store.state().choice.expiresAt, 4000);
  EXPECT_TRUE(store.state().choice.answerable);

  // One step before the limit the choice is still open; at 4000 itself it is closed.
  store.refreshChoice(3999);
  EXPECT_TRUE(store.state().choice.answerable);
  // The same choice re-sent keeps its start, so the time-out still runs from 1000.
  store.apply(projectionPacket(projection), 3500);
  EXPECT_EQ(store.state().choice.startedAt, 1000);
  store.refreshChoice(4000);
  EXPECT_EQ(store.state().choice.status, V2ChoiceStatus::Expired);
  EXPECT_FALSE(store.state().choice.answerable);
  EXPECT_FALSE(buildChooseCommand(store.state().choice, Json::array({"o-rune-1"}), "c").has_value());
  store.refreshChoice(4500);
  EXPECT_EQ(store.state().choice.status, V2ChoiceStatus::Expired);

  // A new state version restarts it.
  projection["stateVersion"] = 8;
  // The choice carries its own state version, and this is the one that restarts its clock and ends
  // up in the command, so it is raised together with the projection's.
  projection["pendingChoice"]["stateVersion"] = 8;
  store.apply(projectionPacket(projection), 5000);
  EXPECT_EQ(store.state().choice.status, V2ChoiceStatus::Pending);
  // The start moves to 5000; with the old start of 1000 the choice would already be expired on
  // arrival.
  EXPECT_EQ(store.state().choice.startedAt, 5000);
  const std::optional<Json> command =
      buildChooseCommand(store.state().choice, Json::parse(R"([{"objectId": "o-rune-1"}])"), "c-1");
  ASSERT_TRUE(command.has_value());
  EXPECT_EQ((*command)["stateVersion"], 8);
}

// A time-out of 0 would expire any choice at once, but there is none, so the status stays None.
// The listener is called all the same, so a call does not prove that something changed.
TEST(V2MatchStoreTest, RefreshWithoutProjectionChangesNothing) {
  V2MatchStore store = storeFor("p1", 0);
  int calls = 0;
  store.subscribe([&](const V2MatchState&, const V2ApplyResult*) { ++calls; });
  store.refreshChoice(100);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(store.state().choice.status, V2ChoiceStatus::None);
}

TEST(V2MatchStoreTest, MovedPacketsAreKeptWhole) {
  V2MatchStore store = storeFor();
  Json packet = projectionPacket(baseProjection());
  // Copies the projection out before the packet is moved, since the packet's content must not be
  // relied on afterwards.
  const Json expected = packet["projection"];
  ASSERT_TRUE(store.apply(std::move(packet)).accepted);
  EXPECT_EQ(*store.state().projection, expected);
  // The event embedded in the projection must also arrive in the store's event list, with its
  // content intact.
  ASSERT_EQ(store.state().events.size(), 1u);
  EXPECT_EQ(*store.state().events[0].event, expected["events"][0]);
}

}  // namespace
}  // namespace lumenfall::v2::testing
