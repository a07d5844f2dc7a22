// What checking a catalogue costs next to parsing its JSON text, and what reading it straight from the text
// costs next to both, for a practice-like catalogue scaled to 5,000 cards. Prints "catalog check / parse
// ratio: X.XXX" and "catalog read from the text / (parse + check) ratio: X.XXX" after the benchmark table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "client/cards/card_catalog.h"
#include "client/cards/catalog_text_reader.h"

namespace {

using lumenfall::core::Json;

constexpr int kCards = 5000;

// Every sixth card an alternate printing, Chinese names and rules texts on most, a few optional
// fields and an unknown extra field here and there, as the practice room service publishes them.
const std::string& catalogText() {
  static const std::string text = [] {
    static constexpr const char* kDomains[] = {"fury", "calm", "mind", "body", "chaos", "order"};
    static constexpr const char* kTypes[] = {"unit", "spell", "rune", "legend", "battlefield", "champion"};
    Json cards = Json::array();
    for (int i = 0; i < kCards; ++i) {
      const std::string number = std::to_string(i / 6 * 6 + 1);
      const bool alternate = i % 6 == 5;
      Json card = {{"id", "lf" + std::to_string(i % 4 + 1) + "-" + std::to_string(i) + (alternate ? "a" : "")},
                   {"canonicalCardId", "card-" + number},
                   {"name", "Practice Card " + number},
                   {"fullName", "Practice Card " + number + ", the Example"},
                   {"cardType", kTypes[i % 6]},
                   {"domains", Json::array({kDomains[i % 6], kDomains[(i + 2) % 6]})},
                   {"tags", Json::array({"practice", "demo"})},
                   {"setCode", "LF" + std::to_string(i % 4 + 1)},
                   {"cardNumber", std::to_string(i)},
                   {"variant", alternate ? "alternate" : "standard"},
                   {"imageUrl", "https://images.lumenfall.cn/cards/" + std::to_string(i) + ".png"},
                   {"energy", i % 7},
                   {"power", i % 3 == 0 ? Json(nullptr) : Json(i % 4)},
                   {"might", i % 5 == 0 ? Json(nullptr) : Json(i % 9)},
                   {"ability", "When this enters, draw a card. Then deal 2 damage to a unit."}};
      if (i % 4 != 0) {
        card["localizedName"] = "练习卡 " + number;
        card["localizedAbilityRulesText"] = "[进场]：抽一张牌。然后对一个单位造成 2 点伤害。";
        card["localizedAbilityEffectText"] = "抽一张牌，造成 2 点伤害。";
        card["localizedAbilityLanguage"] = "zh-CN";
        card["localizedAbilityStatus"] = "official-structured";
        card["localizedAbilitySource"] = {{"url", "https://rules.lumenfall.cn/zh/" + number},
                                          {"locale", "zh-CN"},
                                          {"updatedAt", "2024-05-01T00:00:00Z"},
                                          {"syncedAt", "2024-05-02T00:00:00Z"}};
      }
      if (i % 10 == 0) card["allowedZones"] = Json::array({"mainDeck", "sideboard"});
      if (i % 12 == 0) card["maxCopies"] = 3;
      if (i % 50 == 0) {
        card["available"] = false;
        card["availabilityReason"] = "previewNotReleased";
      }
      if (i % 25 == 0) card["flavorText"] = "Practice makes perfect.";
      cards.push_back(std::move(card));
    }
    const Json catalog = {
        {"schemaVersion", 1}, {"dataVersion", "practice-2024.5"}, {"digest", "sha256:0123"}, {"cards", cards}};
    return catalog.dump();
  }();
  return text;
}

void BM_CatalogParse(benchmark::State& state) {
  for (auto _ : state) {
    Json parsed = Json::parse(catalogText());
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * catalogText().size()));
}
BENCHMARK(BM_CatalogParse)->Unit(benchmark::kMillisecond);

void BM_CatalogCheck(benchmark::State& state) {
  const Json parsed = Json::parse(catalogText());
  for (auto _ : state) {
    auto catalog = lumenfall::cards::readCardCatalog(parsed);
    if (!catalog || catalog->cards.size() != kCards) state.SkipWithError("the practice catalogue was refused");
    benchmark::DoNotOptimize(catalog);
  }
}
BENCHMARK(BM_CatalogCheck)->Unit(benchmark::kMillisecond);

// The whole answer as the client reads it: straight from the text into cards.
void BM_CatalogReadText(benchmark::State& state) {
  for (auto _ : state) {
    auto catalog = lumenfall::cards::readCardCatalogDirect(catalogText());
    if (!catalog || catalog->cards.size() != kCards) state.SkipWithError("the text reader left the catalogue");
    benchmark::DoNotOptimize(catalog);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * catalogText().size()));
}
BENCHMARK(BM_CatalogReadText)->Unit(benchmark::kMillisecond);

// Keeps the table on the console and remembers each benchmark's processor time per iteration, which a
// machine busy with other work disturbs less than wall time.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (!run.error_occurred && run.run_type == Run::RT_Iteration)
        times[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Made before any benchmark runs: the first one would otherwise time building the text as well.
  catalogText();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto parse = reporter.times.find("BM_CatalogParse");
  const auto check = reporter.times.find("BM_CatalogCheck");
  if (parse == reporter.times.end() || check == reporter.times.end() || parse->second <= 0) return 0;
  std::printf("catalog check / parse ratio: %.3f\n", check->second / parse->second);
  const auto direct = reporter.times.find("BM_CatalogReadText");
  if (direct != reporter.times.end()) {
    std::printf("catalog read from the text / (parse + check) ratio: %.3f\n",
                direct->second / (parse->second + check->second));
  }
  return 0;
}
