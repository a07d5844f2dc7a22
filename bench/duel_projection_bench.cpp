// Checking a large, realistic "lumenfall-duel-v3-actions-1" projection against parsing its text.
// A projection arrives after every state change, so its check must cost less than the parse that
// precedes it. Prints "duel projection check / parse ratio: X.XXX" (goal: below 1).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "client/core/value_checks.h"
#include "client/duel/duel_projection.h"
#include "client/duel/location_id.h"

namespace {

using lumenfall::core::Json;
namespace duel = lumenfall::duel;

// The counts below set the size of the projection. With 30 units at each of four places it holds
// 120 units, and the gears, ability actions and occupancy lists grow with that number. kHandSize
// is used for the hand, for handCount and for the play actions, so changing it keeps the three in
// step.
constexpr int kHandSize = 10;
constexpr int kTrashSize = 200;
constexpr int kUnitsPerPlace = 30;  // at each base and each battlefield
constexpr int kRunesPerSeat = 12;
constexpr int kGoldPerSeat = 5;
constexpr int kPromptCount = 3;
constexpr int kOptionsPerPrompt = 8;

// Joins a prefix and a number, so id("unit-", 7) gives "unit-7". Records refer to each other by
// these strings, so a prefix changed in one place must be changed wherever the same object is
// named.
std::string id(const char* prefix, int n) {
  return prefix + std::to_string(n);
}

// The uids are unique within a list, while the card ids repeat after 40. A trash of 200 cards
// therefore names each of 40 cards five times. Lists in the same projection need different
// prefixes to keep their uids apart.
Json cardList(const char* prefix, int count) {
  Json out = Json::array();
  for (int i = 0; i < count; ++i) out.push_back({{"uid", id(prefix, i)}, {"cardId", id("card-", i % 40)}});
  return out;
}

// Gives one point to each key in kRunePoolPowerKeys, so the pool follows that list when it
// changes. The key is a string_view and is copied into a std::string to index the object.
Json runePool(int energy) {
  Json power = Json::object();
  for (const std::string_view key : duel::kRunePoolPowerKeys) power[std::string(key)] = 1;
  return {{"energy", energy}, {"power", power}};
}

// A spot where units stand, paired with the player who controls everything generated there.
struct Place {
  std::string location;
  std::string controller;
};

// Builds the board first, because the occupancy lists and unit records made there are reused by
// the battlefields, the actions and the match record further down.
Json buildProjection() {
  const std::string players[2] = {"player-aurora", "player-umbra"};
  // The order matters: entries 0 and 1 are the bases and 2 and 3 the battlefields, both in seat
  // order. Later code relies on it by using places[seat] and places[2 + seat], and occupancy has
  // the same indexes.
  const Place places[4] = {{duel::baseLocationId(players[0]), players[0]},
                           {duel::baseLocationId(players[1]), players[1]},
                           {duel::battlefieldLocationId("field-a"), players[0]},
                           {duel::battlefieldLocationId("field-b"), players[1]}};

  Json units = Json::array();
  Json gears = Json::array();
  // Collects the ids of the units at each place while the units are made, so that an occupancy
  // list and the locationId of its units cannot disagree.
  Json occupancy[4] = {Json::array(), Json::array(), Json::array(), Json::array()};
  int unitNumber = 0;
  for (int place = 0; place < 4; ++place) {
    // unitNumber runs on across places, from 0 to 119, which keeps object ids unique on the whole
    // board. The inner counter i starts again at each place.
    for (int i = 0; i < kUnitsPerPlace; ++i, ++unitNumber) {
      const std::string objectId = id("unit-", unitNumber);
      occupancy[place].push_back(objectId);
      Json marks = Json::array();
      // Units carry 0, 1 or 2 marks in turn. Unit 5 gets two, one from each player, since 5 % 3 is
      // 2. Each mark has amount 1, which is why the number of marks can serve as totalDamage
      // below.
      for (int m = 0; m < unitNumber % 3; ++m)
        marks.push_back({{"amount", 1}, {"responsiblePlayerId", players[m % 2]}});
      // Every fifth unit is a token, 24 of the 120. Its trait has a name, might and tags in place
      // of a card id, so both forms of trait occur.
      const bool token = unitNumber % 5 == 0;
      units.push_back(
          {{"objectId", objectId},
           {"controllerPlayerId", places[place].controller},
           {"ownerPlayerId", places[place].controller},
           {"locationId", places[place].location},
           {"readied", unitNumber % 2 == 0},
           {"trait", token ? Json{{"kind", "token"}, {"name", "灵体"}, {"baseMight", 2}, {"tags", {"spirit"}}}
                           : Json{{"kind", "card"}, {"cardId", id("card-", unitNumber % 40)}}},
           {"totalDamage", static_cast<int>(marks.size())},
           {"damageMarks", marks}});
      // Of the 15 units with an even i at a place, three are tokens (i = 0, 10 and 20). That
      // leaves 12 gears per place and 48 in all, each attached to the unit just made and sharing
      // its controller and location.
      if (!token && i % 2 == 0) {
        gears.push_back({{"uid", id("gear-", unitNumber)},
                         {"cardId", "card-gear"},
                         {"controllerPlayerId", places[place].controller},
                         {"locationId", places[place].location},
                         {"readied", true},
                         {"attachedToUID", objectId}});
      }
    }
  }

  Json seats = Json::array();
  Json resourcePlayers = Json::array();
  Json resourceBases = Json::array();
  // Each pass fills one seat's entry in three lists: the seats, the resource pools and the
  // resource bases.
  for (int seat = 0; seat < 2; ++seat) {
    Json seatRecord = {
        {"playerId", players[seat]},
        {"champion", {{"cardId", "card-champion"}}},
        {"legend", {{"cardId", "card-legend"}, {"controllerPlayerId", players[seat]}, {"readiness", "ready"}}},
        {"handCount", kHandSize},
        {"mainDeckCount", 20},
        {"trash", cardList(seat == 0 ? "trash-a-" : "trash-b-", kTrashSize)}};
    // Only the viewer's seat lists its hand, matching viewerPlayerId at the end. The other seat
    // shows just its handCount.
    if (seat == 0) seatRecord["hand"] = cardList("hand-", kHandSize);
    seats.push_back(seatRecord);
    resourcePlayers.push_back({{"playerId", players[seat]}, {"runePool", runePool(seat)}, {"runeDeckCount", 4}});
    Json runes = Json::array();
    // With 12 runes, the first six domain names appear twice each. Runes 0, 3, 6 and 9 are not
    // readied, so both states occur.
    for (int i = 0; i < kRunesPerSeat; ++i) {
      runes.push_back({{"uid", id(seat == 0 ? "rune-a-" : "rune-b-", i)},
                       {"cardId", "card-rune"},
                       {"domain", duel::kDomainNames[i % 6]},
                       {"readied", i % 3 != 0},
                       {"ownerPlayerId", players[seat]},
                       {"controllerPlayerId", players[seat]},
                       {"locationId", places[seat].location}});
    }
    Json gold = Json::array();
    for (int i = 0; i < kGoldPerSeat; ++i) {
      gold.push_back({{"uid", id(seat == 0 ? "gold-a-" : "gold-b-", i)},
                      {"readied", true},
                      {"ownerPlayerId", players[seat]},
                      {"controllerPlayerId", players[seat]},
                      {"locationId", places[seat].location}});
    }
    resourceBases.push_back({{"playerId", players[seat]},
                             {"locationId", places[seat].location},
                             {"baseRunes", runes},
                             {"goldTokens", gold}});
  }

  // Battlefield records come after the unit loop because they copy the finished occupancy lists.
  Json battlefields = Json::array();
  for (int seat = 0; seat < 2; ++seat) {
    battlefields.push_back({{"locationId", places[2 + seat].location},
                            {"instanceId", seat == 0 ? "field-a" : "field-b"},
                            {"cardId", "card-field"},
                            {"ownerPlayerId", players[seat]},
                            {"controllerPlayerId", players[seat]},
                            {"contested", false},
                            {"contestingPlayerId", nullptr},
                            {"showdown", "none"},
                            {"combat", "none"},
                            {"occupancy", occupancy[2 + seat]}});
  }

  Json prompts = Json::array();
  for (int p = 0; p < kPromptCount; ++p) {
    Json options = Json::array();
    // Multiplying by 100 keeps option ids distinct across prompts: prompt 0 has option-0 to
    // option-7 and prompt 1 has option-100 to option-107. This holds while a prompt has at most
    // 100 options.
    for (int o = 0; o < kOptionsPerPrompt; ++o)
      options.push_back({{"id", id("option-", p * 100 + o)}, {"label", "选项"}});
    prompts.push_back({{"promptId", id("prompt-", p)},
                       {"kind", "target"},
                       {"minSelections", 0},
                       {"maxSelections", 2},
                       {"options", options}});
  }

  Json actions = Json::array();
  // The cardUID values repeat the "hand-" ids given to the viewer's hand above, so each play
  // action points at a card that is there.
  for (int i = 0; i < kHandSize; ++i) {
    actions.push_back({{"id", id("play-", i)},
                       {"kind", "play-card"},
                       {"label", "打出"},
                       {"enabled", true},
                       {"cardUID", id("hand-", i)},
                       {"windowId", "window-9"}});
  }
  // The first player controls places 0 and 2, so 60 of the 120 units get an ability action. These
  // are the disabled actions, and each carries a reason.
  for (const Json& unit : units) {
    if (unit["controllerPlayerId"] != players[0]) continue;
    actions.push_back({{"id", "ability-" + unit["objectId"].get<std::string>()},
                       {"kind", "activate-ability"},
                       {"label", "发动"},
                       {"enabled", false},
                       {"reason", "费用不足"},
                       {"sourceObjectId", unit["objectId"]},
                       {"abilityOptionId", "ability-1"},
                       {"windowId", "window-9"}});
  }
  for (int i = 0; i < kRunesPerSeat; ++i) {
    actions.push_back({{"id", id("power-", i)},
                       {"kind", "rune-power"},
                       {"label", "力量"},
                       {"enabled", true},
                       {"uid", id("rune-a-", i)}});
  }
  // The 30 units in the viewer's base are listed three times here, once as selectable and once for
  // each destination, which makes this the largest single action.
  actions.push_back({{"id", "move"},
                     {"kind", "standard-move"},
                     {"label", "移动"},
                     {"enabled", true},
                     {"windowId", "window-9"},
                     {"selectableUnitUIDs", occupancy[0]},
                     {"destinations",
                      {{{"locationId", places[2].location}, {"eligibleUnitUIDs", occupancy[0]}},
                       {{"locationId", places[3].location}, {"eligibleUnitUIDs", occupancy[0]}}}}});
  actions.push_back(
      {{"id", "pass"}, {"kind", "pass-priority"}, {"label", "让过"}, {"enabled", true}, {"windowId", "window-9"}});
  // The choiceId must stay equal to the one in the frame's pendingChoice below.
  actions.push_back({{"id", "answer"},
                     {"kind", "answer-pending-choice"},
                     {"label", "选择"},
                     {"enabled", true},
                     {"choiceId", "choice-1"}});

  // The first of the four cards is pending and the other three are finalized, in agreement with
  // itemCount 4 and pendingCount 1 in the frame.
  Json chainCards = Json::array();
  for (int i = 0; i < 4; ++i) {
    chainCards.push_back({{"cardId", id("card-", i)},
                          {"controllerPlayerId", players[i % 2]},
                          {"status", i == 0 ? "pending" : "finalized"}});
  }

  // Assembles the parts built above. Values that appear twice are kept equal by hand, such as
  // turnNumber 9 in both scoring and frame.
  Json match = {
      {"schemaVersion", 3},
      {"rulesetId", "lumenfall-duel"},
      {"matchId", "match-bench"},
      {"dataVersion", "2024.2"},
      {"catalogDigest", "digest"},
      {"stateVersion", 512},
      {"eventSeq", 2048},
      {"roster",
       {{{"playerId", players[0]}, {"displayName", "晨星"}}, {{"playerId", players[1]}, {"displayName", "暮影"}}}},
      {"turnOrder", {players[0], players[1]}},
      {"stage", "playing"},
      {"players", seats},
      {"board",
       {{"bases",
         {{{"locationId", places[0].location}, {"ownerPlayerId", players[0]}, {"occupancy", occupancy[0]}},
          {{"locationId", places[1].location}, {"ownerPlayerId", players[1]}, {"occupancy", occupancy[1]}}}},
        {"battlefields", battlefields},
        {"units", units},
        {"gears", gears}}},
      {"resources", {{"players", resourcePlayers}, {"bases", resourceBases}}},
      {"scoring",
       {{"playerIds", {players[0], players[1]}},
        {"battlefieldLocationIds", {places[2].location, places[3].location}},
        {"victoryScore", 8},
        {"turnNumber", 9},
        {"players",
         {{{"playerId", players[0]}, {"points", 4}, {"scoredBattlefieldLocationIds", {places[2].location}}},
          {{"playerId", players[1]}, {"points", 3}, {"scoredBattlefieldLocationIds", Json::array()}}}}}},
      {"frame",
       {{"phase", "main"},
        {"turnNumber", 9},
        {"turnPlayerId", players[0]},
        {"priorityPlayerId", players[0]},
        {"focusPlayerId", nullptr},
        {"stateOpen", false},
        {"pendingPayment", nullptr},
        {"chain", {{"active", true}, {"itemCount", 4}, {"pendingCount", 1}, {"cards", chainCards}}},
        {"pendingChoice", {{"active", true}, {"choiceId", "choice-1"}, {"kind", "play-choices"}, {"prompts", prompts}}},
        {"execution", {{"status", "ready"}}}}}};

  return {{"projectionSchema", "lumenfall-duel-v3-actions-1"},
          {"viewerPlayerId", players[0]},
          {"match", match},
          {"actions", actions}};
}

// The static is filled on the first call, so the text is built and dumped once and later calls
// cost almost nothing inside a timed loop.
const std::string& projectionText() {
  static const std::string text = buildProjection().dump();
  return text;
}

// Parsed back from the text, so the value being checked is exactly what the parse benchmark
// produces. It is shared by reference and never changed.
const Json& projectionValue() {
  static const Json value = Json::parse(projectionText());
  return value;
}

// The parsed value is a temporary, so each iteration pays for building it and for freeing it
// again.
void BM_ParseProjection(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Json::parse(projectionText()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * projectionText().size()));
}
// The benchmark is registered under the function's name, and main looks the time up by that same
// string. Renaming the function without changing main loses the ratio line.
BENCHMARK(BM_ParseProjection);

void BM_CheckProjection(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(duel::checkDuelProjection(projectionValue(), duel::ProjectionSchema::V3Actions1));
  }
}
BENCHMARK(BM_CheckProjection);

// Printed with the other results but not part of the ratio.
void BM_ReadProjection(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(duel::readDuelProjection(projectionValue()));
}
BENCHMARK(BM_ReadProjection);

// Keeps each benchmark's time per iteration for the ratio line.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  // Colours the table only when stdout is a terminal, so output sent to a file or pipe has no
  // colour codes.
  RecordingReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

  // Stores the times and then passes the runs on, since the base class does the printing.
  // Aggregate rows such as a mean are skipped. When a benchmark is repeated, the last repetition
  // replaces the earlier ones.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  // A rejected projection would not show what a full check costs, so the run stops here. This call
  // also fills both statics before anything is timed.
  if (!duel::checkDuelProjection(projectionValue(), duel::ProjectionSchema::V3Actions1)) {
    std::fprintf(stderr, "the benchmark projection is not valid\n");
    return 1;
  }
  std::printf("projection: %zu bytes\n", projectionText().size());
  benchmark::Initialize(&argc, argv);
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Indexing the map gives 0 for a benchmark that did not run, for example one left out by a
  // filter. The test below then drops the ratio line instead of dividing by zero.
  const double parse = reporter.times["BM_ParseProjection"];
  const double check = reporter.times["BM_CheckProjection"];
  // Both times use the same unit, so the quotient has none: a check of 200 against a parse of 800
  // prints 0.250.
  if (parse > 0 && check > 0) std::printf("duel projection check / parse ratio: %.3f\n", check / parse);
  return 0;
}
