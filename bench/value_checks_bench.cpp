// How much the value checks of a reader add on top of parsing the message they inspect. The
// document resembles a large game-state snapshot: thousands of card records with Chinese names,
// counter maps, tag lists and nested ability records.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "client/core/value_checks.h"

namespace {

using lumenfall::core::Json;
namespace core = lumenfall::core;

constexpr int kRecordCount = 4500;

// All fields derive from the record number, so the text is the same on every run. Record 7 gets
// four tags, two abilities, cost 7, power 0 and no position. The values have to satisfy isCard, so
// change the two together.
std::string buildDocument() {
  static constexpr std::string_view kNames[] = {"炽焰龙骑", "潮汐守望者", "林间游侠", "星辉术士", "铁壁卫兵"};
  static constexpr std::string_view kDomains[] = {"火", "水", "木", "光", "土", "暗"};
  static constexpr std::string_view kZones[] = {"hand", "battlefield", "graveyard", "deck"};
  static constexpr std::string_view kTags[] = {"龙", "骑士", "元素", "法术", "守护", "远程", "传说"};
  Json records = Json::array();
  for (int i = 0; i < kRecordCount; ++i) {
    Json tags = Json::array();
    // At most four neighbouring entries of the seven tags are taken, so no tag repeats within a
    // card, as isCard demands a distinct list.
    for (int t = 0; t < 1 + i % 4; ++t) tags.push_back(kTags[(i + t) % std::size(kTags)]);
    Json abilities = Json::array();
    for (int a = 0; a < 1 + i % 2; ++a) {
      abilities.push_back({{"id", "ability-" + std::to_string(i) + "-" + std::to_string(a)},
                           {"text", "登场时：对一个敌方单位造成 " + std::to_string(1 + a) + " 点伤害，然后抽一张牌。"},
                           {"cost", Json::array({a, 1 + i % 3})}});
    }
    Json record = {
        {"id", "card-instance-" + std::to_string(i)},
        {"name", std::string(kNames[i % std::size(kNames)]) + " #" + std::to_string(i)},
        {"owner", "player-" + std::to_string(i % 2)},
        {"domain", kDomains[i % std::size(kDomains)]},
        {"zone", kZones[i % std::size(kZones)]},
        {"cost", i % 10},
        {"power", 1000 * (i % 7)},
        {"exhausted", i % 3 == 0},
        {"counters", {{"damage", i % 4}, {"shield", i % 2}, {"能量", i % 5}}},
        {"tags", tags},
        {"abilities", abilities},
    };
    // Every fifth card has the optional key, so isCard meets cards with it and cards without it.
    if (i % 5 == 0) record["position"] = Json::array({i % 6, i % 4});
    records.push_back(std::move(record));
  }
  return Json{{"version", 2}, {"sequence", 41}, {"cards", records}}.dump();
}

// The order matters: the keys are confirmed before they are indexed, because operator[] on a const
// object requires the key to exist, and the pair is confirmed before its two elements are read.
bool isAbility(const Json& ability) {
  return core::isRecord(ability) && core::hasExactKeys(ability, {"id", "text", "cost"}) &&
         core::isBoundedText(ability["id"], 256) && core::isBoundedText(ability["text"], 512) &&
         core::isPair(ability["cost"]) && core::isCount(ability["cost"][0]) && core::isCount(ability["cost"][1]);
}

bool isCard(const Json& card) {
  // The first list holds the required keys and the second the optional one. The lines below index
  // the required keys without testing for them again.
  if (!core::isRecord(card) || !core::hasAllowedKeys(card,
                                                     {"id", "name", "owner", "domain", "zone", "cost", "power",
                                                      "exhausted", "counters", "tags", "abilities"},
                                                     {"position"})) {
    return false;
  }
  if (!core::isBoundedText(card["id"], 256) || !core::isBoundedText(card["name"]) ||
      !core::isBoundedText(card["owner"], 64) || !core::isBoundedText(card["domain"], 64) ||
      !core::isOneOf(card["zone"], {"hand", "battlefield", "graveyard", "deck"}) || !core::isCount(card["cost"]) ||
      !core::isCount(card["power"]) || !card["exhausted"].is_boolean() || !core::isCountMap(card["counters"]) ||
      !core::isDistinctNonBlankList(card["tags"]) || !core::isDenseArray(card["abilities"])) {
    return false;
  }
  // Reached only once abilities is known to be an array; the first bad ability rejects the card.
  for (const Json& ability : card["abilities"]) {
    if (!isAbility(ability)) return false;
  }
  // Looked up with find because the key may be absent, which is accepted; if present, it must be a
  // pair of counts.
  const auto position = card.find("position");
  return position == card.end() ||
         (core::isPair(*position) && core::isCount((*position)[0]) && core::isCount((*position)[1]));
}

// Checks the outer shape first, then each card. It stops at the first failure, so only an accepted
// snapshot costs the full walk.
bool isSnapshot(const Json& snapshot) {
  if (!core::isJsonValue(snapshot) || !core::hasExactKeys(snapshot, {"version", "sequence", "cards"}) ||
      !core::isPositiveCount(snapshot["version"]) || !core::isCount(snapshot["sequence"]) ||
      !core::isDenseArray(snapshot["cards"])) {
    return false;
  }
  for (const Json& card : snapshot["cards"]) {
    if (!isCard(card)) return false;
  }
  return true;
}

const std::string& document() {
  static const std::string text = buildDocument();
  return text;
}

const Json& parsedDocument() {
  static const Json value = Json::parse(document());
  return value;
}

void BM_ParseSnapshot(benchmark::State& state) {
  for (auto _ : state) {
    // The value is destroyed at the end of each pass, so the measured time includes releasing the
    // tree as well as building it.
    Json value = Json::parse(document());
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}
BENCHMARK(BM_ParseSnapshot)->Unit(benchmark::kMillisecond);

void BM_CheckSnapshot(benchmark::State& state) {
  const Json& value = parsedDocument();
  // A rejected snapshot would time only part of the walk, so the benchmark ends with an error
  // instead.
  if (!isSnapshot(value)) {
    state.SkipWithError("the generated snapshot does not pass its own checks");
    return;
  }
  for (auto _ : state) {
    bool accepted = isSnapshot(value);
    benchmark::DoNotOptimize(accepted);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}
BENCHMARK(BM_CheckSnapshot)->Unit(benchmark::kMillisecond);

// Best of several runs: the least disturbed figure on a shared machine.
template <typename Work>
double bestSeconds(Work&& work) {
  constexpr int kRepetitions = 15;
  // Larger than any real measurement, so the first run always replaces it.
  double best = 1e300;
  for (int i = 0; i < kRepetitions; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    best = std::min(best, elapsed.count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Flags the library does not know are reported and end the program before anything is measured.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // Measured apart from the registered benchmarks, so the ratio is printed even if a filter skips
  // them. In that case the first run also builds the document, or parses it for the check below;
  // taking the minimum of 15 runs discards that cost.
  const double parseSeconds = bestSeconds([] {
    Json value = Json::parse(document());
    benchmark::DoNotOptimize(value);
  });
  const double checkSeconds = bestSeconds([] {
    bool accepted = isSnapshot(parsedDocument());
    benchmark::DoNotOptimize(accepted);
  });
  std::printf("document: %zu bytes, %d records\n", document().size(), kRecordCount);
  // Below 1 means checking is cheaper than parsing: 5 ms against 20 ms prints 0.250.
  std::printf("value checks / parse ratio: %.3f\n", checkSeconds / parseSeconds);
  return 0;
}
