// Protocol v2: checking a large, realistic projection against parsing its text, and folding 10,000
// events through the match store against parsing them. Both run on every packet of a match, so each
// must cost less than the parse that precedes it. Prints two ratio lines (goal: below 1).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "client/v2/match_store.h"
#include "client/v2/projection_checks.h"

namespace {

using lumenfall::core::Json;
namespace v2 = lumenfall::v2;

constexpr int kHandSize = 10;
constexpr int kTrashSize = 120;
constexpr int kUnitsPerPlace = 30;  // at each base and each battlefield
constexpr int kRunesPerSeat = 12;
// Event i carries state version i / 4, so the last embedded event has 400 / 4 = 100, the
// stateVersion that the projection and its pending choice state.
constexpr int kEmbeddedEvents = 400;
constexpr int kFoldedEvents = 10000;

// The array index is the seat number used throughout the builders. Seat 0 is also the viewer, so
// it owns the visible hand, the owner-only cards and the pending choice.
const char* const kPlayers[2] = {"player-aurora", "player-umbra"};
const char* const kBattlefields[2] = {"field-a", "field-b"};

std::string id(const char* prefix, int n) {
  return prefix + std::to_string(n);
}

// Everything follows from the sequence number, so each run measures the same data. Event 9 names
// unit-9 with amount 2 and, being divisible by 3, also carries card-9 visible to its owner only.
// The modulus 120 equals the number of units buildProjection creates (2 seats, 2 places, 30 each),
// so the id always names one of them; change it together with kUnitsPerPlace.
Json event(int eventSeq, int stateVersion) {
  const bool own = eventSeq % 3 == 0;
  Json payload = {{"objectId", {{"visibility", "public"}, {"value", id("unit-", eventSeq % 120)}}},
                  {"from", {{"visibility", "public"}, {"value", "hand"}}},
                  {"amount", {{"visibility", "public"}, {"value", eventSeq % 7}}},
                  {"secret", {{"visibility", "hidden"}}}};
  if (own) {
    payload["card"] = {{"visibility", "owner-only"},
                       {"ownerPlayerId", kPlayers[0]},
                       {"value", {{"cardId", id("card-", eventSeq % 40)}, {"name", "余烬学徒"}}}};
  }
  return {{"contract", v2::kEventContract},
          {"seq", eventSeq},
          {"eventSeq", eventSeq},
          {"stateVersion", stateVersion},
          {"timingPoint", v2::kTimingPoints[static_cast<std::size_t>(eventSeq) % v2::kTimingPoints.size()]},
          {"audience", {{"visibility", "public"}}},
          {"payload", payload}};
}

Json object(const std::string& objectId, const char* zone, int seat, int n) {
  Json result = {{"objectId", objectId},
                 {"zone", zone},
                 {"ownerPlayerId", kPlayers[seat]},
                 {"faceDown", false},
                 {"visibility", std::string_view(zone) == "hand" ? "owner-only" : "public"},
                 {"zoneEntryId", n},
                 {"controllerPlayerId", kPlayers[seat]},
                 {"cardId", id("card-", n % 40)},
                 {"name", "潮汐卫士"}};
  return result;
}

// Adds the board fields to a plain object, varied by n: unit 7 is not exhausted and has damage 1,
// might 4 and one buff.
Json unit(int n, int seat, Json location) {
  // The kind is read here, before the next line moves the location away.
  Json result = object(id("unit-", n), location["kind"] == "base" ? "base" : "battlefield", seat, n);
  result["location"] = std::move(location);
  result["exhausted"] = n % 2 == 0;
  result["damage"] = n % 3;
  result["might"] = 2 + n % 5;
  result["counters"] = {{"buff", n % 2}};
  return result;
}

// Builds the match seat by seat, then the parts that refer to those objects by id: chain, choices,
// plays, moves and battlefields. Ids must agree between the parts, and main refuses to run if
// isV2Projection rejects the result.
Json buildProjection() {
  Json players = Json::array();
  Json zones = Json::array();
  Json objects = Json::array();
  Json scoring = Json::array();
  // Filled while the battlefield units are created, so the occupant lists of the battlefields
  // agree with the units' own locations. They also supply the targets and the movers further down.
  Json occupants[2] = {Json::array(), Json::array()};
  // Runs on across both seats to keep unit ids unique: seat 0 has 0 to 29 at its base and 30 to 59
  // on field-a, seat 1 has 60 to 89 at its base and 90 to 119 on field-b.
  int unitNumber = 0;
  for (int seat = 0; seat < 2; ++seat) {
    players.push_back({{"playerId", kPlayers[seat]},
                       {"name", seat == 0 ? "晨星" : "暮影"},
                       {"score", 3 + seat},
                       {"energy", 4},
                       {"xp", 2},
                       {"handCount", kHandSize},
                       {"deckCount", 24},
                       {"runeDeckCount", 0},
                       {"power", {{"Ember", 1}, {"Tide", 2}, {"any", 1}}},
                       {"zoneCounts", {{"hand", kHandSize}, {"deck", 24}, {"trash", kTrashSize}}}});
    Json hand = {{"zone", "hand"}, {"ownerPlayerId", kPlayers[seat]}, {"count", kHandSize}};
    // Only the viewer's hand lists its cards; the other seat's hand gives nothing but a count, as
    // the viewer may not see it.
    if (seat == 0) {
      hand["objects"] = Json::array();
      for (int i = 0; i < kHandSize; ++i) hand["objects"].push_back(object(id("hand-", i), "hand", 0, i));
    }
    zones.push_back(hand);
    zones.push_back({{"zone", "deck"}, {"ownerPlayerId", kPlayers[seat]}, {"count", 24}});
    Json trash = {
        {"zone", "trash"}, {"ownerPlayerId", kPlayers[seat]}, {"count", kTrashSize}, {"objects", Json::array()}};
    for (int i = 0; i < kTrashSize; ++i) {
      // The prefix differs per seat because i restarts at 0 for each of them.
      trash["objects"].push_back(object(id(seat == 0 ? "trash-a-" : "trash-b-", i), "trash", seat, i));
    }
    zones.push_back(trash);
    for (int i = 0; i < kRunesPerSeat; ++i) {
      Json rune = object(id(seat == 0 ? "rune-a-" : "rune-b-", i), "rune-zone", seat, i);
      rune["location"] = {{"kind", "base"}, {"playerId", kPlayers[seat]}};
      rune["exhausted"] = i % 3 == 0;
      objects.push_back(rune);
    }
    for (int i = 0; i < kUnitsPerPlace; ++i, ++unitNumber) {
      objects.push_back(unit(unitNumber, seat, {{"kind", "base"}, {"playerId", kPlayers[seat]}}));
    }
    for (int i = 0; i < kUnitsPerPlace; ++i, ++unitNumber) {
      occupants[seat].push_back(id("unit-", unitNumber));
      objects.push_back(unit(unitNumber, seat, {{"kind", "battlefield"}, {"battlefieldId", kBattlefields[seat]}}));
    }
    scoring.push_back({{"playerId", kPlayers[seat]},
                       {"points", 3 + seat},
                       {"controlledBattlefieldIds", {kBattlefields[seat]}},
                       {"scoredBattlefieldLocationIds", {kBattlefields[seat]}}});
  }

  Json chainItems = Json::array();
  for (int i = 0; i < 4; ++i) {
    chainItems.push_back({{"itemId", id("item-", i)},
                          {"controllerPlayerId", kPlayers[i % 2]},
                          {"status", i == 0 ? "pending" : "finalized"},
                          {"kind", "spell"},
                          {"sourceObjectId", id("unit-", i)},
                          {"sourceVisibility", "public"}});
  }
  Json choiceOptions = Json::array();
  // The 30 units of seat 1 on field-b become the options of the pending choice and of every play.
  // Ten hand cards with two destinations each make 20 plays, so the plays alone hold 600 option
  // records, a large share of the document.
  for (const Json& target : occupants[1]) {
    choiceOptions.push_back(
        {{"id", target}, {"label", "潮汐卫士"}, {"objectRef", {{"objectId", target}, {"zoneEntryId", 3}}}});
  }
  Json plays = Json::array();
  for (int i = 0; i < kHandSize; ++i) {
    for (int field = 0; field < 2; ++field) {
      plays.push_back({{"cardObjectId", id("hand-", i)},
                       {"destination", {{"kind", "battlefield"}, {"battlefieldId", kBattlefields[field]}}},
                       {"requiresDestination", true},
                       {"targetRequirements",
                        {{{"id", "target"},
                          {"label", "目标"},
                          {"kind", "object"},
                          {"min", 1},
                          {"max", 2},
                          {"options", choiceOptions}}}}});
    }
  }
  Json moves = Json::array();
  // Each unit on field-a gets one move to field-b, 30 in all.
  for (const Json& mover : occupants[0]) {
    moves.push_back(
        {{"objectId", mover}, {"destination", {{"kind", "battlefield"}, {"battlefieldId", kBattlefields[1]}}}});
  }
  Json events = Json::array();
  // Numbering starts at 1 and ends at kEmbeddedEvents, the value given as eventSeq below. The
  // state version rises every fourth event: events 1 to 3 have 0, event 4 has 1.
  for (int i = 1; i <= kEmbeddedEvents; ++i) events.push_back(event(i, i / 4));

  return {
      {"projectionContract", v2::kProjectionContract},
      {"protocolVersion", v2::kProtocolVersion},
      {"rulesetVersion", v2::kRulesetVersion},
      {"matchId", "match-bench"},
      {"viewerPlayerId", kPlayers[0]},
      {"stateVersion", kEmbeddedEvents / 4},
      {"eventSeq", kEmbeddedEvents},
      {"phase", "main"},
      {"turnNumber", 9},
      {"activePlayerId", kPlayers[0]},
      {"players", players},
      {"zones", zones},
      {"objects", objects},
      {"chain",
       {{"status", "open"},
        {"phase", "open"},
        {"priorityPlayerId", kPlayers[0]},
        {"focusPlayerId", nullptr},
        {"items", chainItems}}},
      {"priority", {{"playerId", kPlayers[0]}, {"focusPlayerId", nullptr}, {"window", "open"}}},
      {"scoring",
       {{"victoryScore", 8}, {"battlefieldLocationIds", {kBattlefields[0], kBattlefields[1]}}, {"players", scoring}}},
      {"pendingChoice",
       {{"status", "pending"},
        {"choiceId", "choice-1"},
        {"ownerPlayerId", kPlayers[0]},
        {"stateVersion", kEmbeddedEvents / 4},
        {"kind", "select-objects"},
        {"min", 0},
        {"max", 2},
        {"prompt", "选择目标"},
        {"options", choiceOptions}}},
      {"winnerPlayerId", nullptr},
      {"events", events},
      {"battlefields",
       {{{"battlefieldId", kBattlefields[0]},
         {"controllerPlayerId", kPlayers[0]},
         {"contestedByPlayerId", nullptr},
         {"staged", "none"},
         {"occupantObjectIds", occupants[0]}},
        {{"battlefieldId", kBattlefields[1]},
         {"controllerPlayerId", kPlayers[1]},
         {"contestedByPlayerId", kPlayers[0]},
         {"staged", "combat"},
         {"occupantObjectIds", occupants[1]}}}},
      {"combat",
       {{"status", "active"},
        {"battlefieldId", kBattlefields[1]},
        {"step", "damage"},
        {"combatId", "combat-1"},
        {"attackerPlayerId", kPlayers[0]},
        {"defenderPlayerId", kPlayers[1]},
        {"damage",
         {{"attackerMight", 5},
          {"defenderMight", 4},
          {"attackerSubmitted", false},
          {"expectedPlayerId", kPlayers[0]}}}}},
      {"actionOptions",
       {{"canEndTurn", true}, {"canPass", true}, {"canAdvance", false}, {"moves", moves}, {"plays", plays}}}};
}

// Built on first use and then kept. main asks for it before any benchmark starts, so building it
// is never part of a measurement.
const std::string& projectionText() {
  static const std::string text = buildProjection().dump();
  return text;
}

const Json& projectionValue() {
  // Parsed back from the text rather than kept from the builder, so the check works on the same
  // kind of value that BM_ParseProjection produces.
  static const Json value = Json::parse(projectionText());
  return value;
}

// One packet text per event, numbered 1 to kFoldedEvents. BM_ParseEvents and BM_FoldEvents share
// these frames, which is what makes their times comparable.
const std::vector<std::string>& eventFrames() {
  static const std::vector<std::string> frames = [] {
    std::vector<std::string> out;
    for (int i = 1; i <= kFoldedEvents; ++i) {
      out.push_back(
          Json{{"type", "event"}, {"protocolVersion", v2::kProtocolVersion}, {"event", event(i, i / 4)}}.dump());
    }
    return out;
  }();
  return frames;
}

void BM_ParseProjection(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Json::parse(projectionText()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * projectionText().size()));
}
BENCHMARK(BM_ParseProjection);

void BM_CheckProjection(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(v2::isV2Projection(projectionValue()));
}
BENCHMARK(BM_CheckProjection);

void BM_ParseEvents(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& frame : eventFrames()) benchmark::DoNotOptimize(Json::parse(frame));
  }
  // One iteration handles the whole list, so the item rate is per event, not per pass.
  state.SetItemsProcessed(state.iterations() * kFoldedEvents);
}
BENCHMARK(BM_ParseEvents)->Unit(benchmark::kMillisecond);

// The session parses a frame and hands the value over; the fold is timed on its own.
void BM_FoldEvents(benchmark::State& state) {
  // Parsed once, ahead of the timed loop, and copied for each iteration, because apply() is handed
  // its packet by move and the originals are needed again.
  std::vector<Json> parsed;
  for (const std::string& frame : eventFrames()) parsed.push_back(Json::parse(frame));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Json> packets = parsed;
    // Each iteration needs a new store, since the packets start again at event 1. Copying the
    // packets, creating the store and subscribing all happen while the clock is paused.
    v2::V2MatchStore store(v2::V2MatchStoreOptions{kPlayers[0], std::nullopt, 0, [] { return 0.0; }});
    // Gives the store a listener to notify, and reads the state so that the call cannot be
    // optimised away.
    store.subscribe([](const v2::V2MatchState& matchState, const v2::V2ApplyResult*) {
      benchmark::DoNotOptimize(matchState.eventSeq);
    });
    state.ResumeTiming();
    for (Json& packet : packets) benchmark::DoNotOptimize(store.apply(std::move(packet), 0).accepted);
    // Packets that were refused could make the fold look fast, so the final sequence number must
    // be 10000 or the benchmark reports an error instead of a time.
    if (store.state().eventSeq != kFoldedEvents) state.SkipWithError("not every event was applied");
    // Releasing what is left of the packets is kept out of the measurement, like making them.
    state.PauseTiming();
    packets.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kFoldedEvents);
}
BENCHMARK(BM_FoldEvents)->Unit(benchmark::kMillisecond);

// Prints as the console reporter does and also keeps the CPU time of each benchmark by name, from
// which main computes the ratios.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  // Colour is used only on a terminal, so output sent to a file or pipe holds no escape codes.
  RecordingReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Aggregates such as mean or median are left out; with repetitions the last one remains. The
      // time is per iteration in the unit of that benchmark, so two benchmarks compared in a ratio
      // must use the same unit, as both pairs here do.
      if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  // A projection that fails could be rejected early, and the check would then look cheaper than it
  // is. This call also builds the text and the value before timing begins.
  if (!v2::isV2Projection(projectionValue())) {
    std::fprintf(stderr, "the benchmark projection is not valid\n");
    return 1;
  }
  std::printf("projection: %zu bytes, %d embedded events; %d event frames\n", projectionText().size(), kEmbeddedEvents,
              kFoldedEvents);
  benchmark::Initialize(&argc, argv);
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto ratio = [&](const char* name, const char* numerator, const char* denominator) {
    // Indexing the map yields 0 for a benchmark that a filter left out. The test below then drops
    // the ratio line, which also avoids a division by zero.
    const double top = reporter.times[numerator];
    const double bottom = reporter.times[denominator];
    if (top > 0 && bottom > 0) std::printf("%s: %.3f\n", name, top / bottom);
  };
  ratio("v2 projection check / parse ratio", "BM_CheckProjection", "BM_ParseProjection");
  // Both benchmarks process the same 10,000 events per iteration, so the ratio of their iteration
  // times is also the ratio per event: 3 ms against 12 ms prints 0.250.
  ratio("v2 event fold / parse ratio (per event)", "BM_FoldEvents", "BM_ParseEvents");
  return 0;
}
