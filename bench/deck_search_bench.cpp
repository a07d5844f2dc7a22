// What one keystroke in the deck builder's card search costs with a catalogue of 5,000 printings:
// filtering, building the search view and serialising it for the browser, next to rendering the
// unfiltered list once. Prints "keystroke / unfiltered render ratio: X.XXX" after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "client/app/decks/deck_builder_page.h"
#include "client/app/decks/deck_builder_view.h"
#include "client/cards/card_catalog_client.h"
#include "client/cards/deck_service.h"
#include "client/cards/ui_preferences.h"
#include "client/ui/renderer.h"

namespace {

using lumenfall::core::Json;
namespace app = lumenfall::app;
namespace cards = lumenfall::cards;
namespace platform = lumenfall::platform;
namespace ui = lumenfall::ui;

// Counts printings, not cards: at four printings a card this makes 5000 / 4 = 1,250 cards. The
// catalogue and the paging loop of the unwindowed benchmark both take their size from it.
constexpr int kPrintings = 5000;

// Four printings a card, every fourth an alternate; Chinese names and marked-up rules texts.
std::string catalogText() {
  // Indexed by card rather than by printing, so all four printings of a card share one type.
  // "unit" stands twice, which makes units about a third of the cards.
  static constexpr const char* kTypes[] = {"unit", "spell", "gear", "unit", "rune", "champion"};
  Json cards = Json::array();
  for (int i = 0; i < kPrintings; ++i) {
    // Integer division groups the printings: 0 to 3 belong to card 0, 4 to 7 to card 1. Printing
    // 7, for example, becomes "lf-7" of "card-1", a spell in set LF2 and, since 7 % 4 is 3, an
    // alternate.
    const std::string number = std::to_string(i / 4);
    Json card = {{"id", "lf-" + std::to_string(i)},
                 {"canonicalCardId", "card-" + number},
                 {"name", "Practice Card " + number},
                 {"fullName", "Practice Card " + number + ", the Example"},
                 {"cardType", kTypes[(i / 4) % 6]},
                 {"domains", Json::array({"Ember", "Tide"})},
                 {"tags", Json::array({"practice"})},
                 {"setCode", "LF" + std::to_string(i % 3 + 1)},
                 {"cardNumber", std::to_string(i)},
                 {"variant", i % 4 == 3 ? "alternate" : "standard"},
                 {"imageUrl", "https://images.example/cards/" + std::to_string(i) + ".png"},
                 {"energy", i % 7},
                 {"power", nullptr},
                 {"might", i % 9},
                 {"ability", "[Raid] When this enters, draw a card."},
                 {"localizedName", "练习卡" + number},
                 {"localizedAbilityStatus", "official-structured"},
                 {"localizedAbilityRulesText", "<p>[突袭]：登场时抽一张牌。:lm_might: +1</p>"}};
    cards.push_back(std::move(card));
  }
  return Json{{"schemaVersion", 1}, {"dataVersion", "bench"}, {"digest", "sha256:bench"}, {"cards", cards}}.dump();
}

class MemoryStorage : public platform::Storage {
 public:
  // A missing key still reads as ok, with the value left unset, so callers can tell "nothing
  // stored" from a failed read.
  platform::StorageRead read(std::string_view key) override {
    const auto found = values_.find(std::string(key));
    platform::StorageRead read;
    read.ok = true;
    if (found != values_.end()) read.value = found->second;
    return read;
  }
  bool write(std::string_view key, std::string_view value) override {
    values_[std::string(key)] = std::string(value);
    return true;
  }
  // True only if the key was present; removing an absent key changes nothing and answers false.
  bool remove(std::string_view key) override { return values_.erase(std::string(key)) > 0; }

 private:
  std::map<std::string, std::string> values_;
};

// Time stands still: the catalogue answer arrives at once, so no time-out ever fires.
class StillTimers : public platform::Timers {
 public:
  double now() override { return 0; }
  // The callback is dropped, not queued. Ids count up from 1, so each timer gets its own and
  // clearing one has nothing to undo.
  platform::TimerId setTimeout(double, std::function<void()>) override { return ++next_; }
  void clearTimeout(platform::TimerId) override {}

 private:
  platform::TimerId next_ = 0;
};

class CatalogHttp : public platform::HttpClient {
 public:
  // Answers before returning, whatever the request asks for, so a caller must be ready for its
  // callback to run inside fetch.
  void fetch(platform::HttpRequest, std::function<void(platform::HttpResponse)> done) override {
    // Built on the first fetch and shared by all later pages; each response gets its own copy of
    // the text.
    static const std::string body = catalogText();
    platform::HttpResponse response;
    response.received = true;
    response.status = 200;
    response.body = body;
    done(std::move(response));
  }
};

// Constant answers keep runs comparable, but every id drawn from here is the same one.
class FixedRandom : public platform::RandomSource {
 public:
  std::string randomUuid() override { return "00000000-0000-4000-8000-000000000000"; }
  double random() override { return 0.5; }
};

// The deck builder page over a loaded catalogue, as the application controller holds it.
struct BuilderPage {
  // Member order matters: the later members are constructed from the earlier ones, so storage,
  // timers and http must come first. Destruction runs in reverse, so they also outlive what was
  // built on them.
  MemoryStorage storage;
  StillTimers timers;
  CatalogHttp http;
  FixedRandom random;
  cards::CardCatalogClient client{http, timers};
  cards::DeckService service{&storage, timers, client, cards::DeckServiceOptions{"http://127.0.0.1:8080"}};
  cards::DeckLibraryPanel library;
  cards::UiPreferences preferences;
  app::DeckBuilderPage page{app::DeckBuilderServices{storage, timers, random, nullptr},
                            service,
                            library,
                            preferences,
                            "http://127.0.0.1:8080",
                            [] {}};
};

// Builds the panel's tree and serialises it with a fresh handler list, so no call inherits
// handlers from the one before. The returned size gives the benchmarks a result to keep alive.
std::size_t renderSearch(app::DeckBuilderPage& page, std::uint32_t generation) {
  std::vector<ui::Handler> handlers;
  const ui::Node tree = app::deckSearchPanel(page);
  return ui::serialiseTree(tree, generation, handlers).size();
}

void BM_RenderUnfilteredList(benchmark::State& state) {
  BuilderPage builder;
  // Nothing here waits for loading, so the catalogue has to be ready as soon as the page is
  // constructed. Otherwise the run is marked as an error and the reporter leaves it out of the
  // ratio.
  if (builder.service.catalogStatus() != cards::CatalogStatus::Ready) state.SkipWithError("catalogue not loaded");
  std::uint32_t generation = 0;
  for (auto _ : state) benchmark::DoNotOptimize(renderSearch(builder.page, ++generation));
}
BENCHMARK(BM_RenderUnfilteredList)->Unit(benchmark::kMillisecond);

// Types "练习卡12" and then clears it again: every keystroke filters, expands, builds and serialises.
void BM_TypeQueryKeystroke(benchmark::State& state) {
  BuilderPage builder;
  if (builder.service.catalogStatus() != cards::CatalogStatus::Ready) state.SkipWithError("catalogue not loaded");
  // Ten queries, five growing and five shrinking to the empty one, so the mean mixes broad and
  // narrow searches.
  const std::vector<std::string> steps = {"练",      "练习",   "练习卡", "练习卡1", "练习卡12",
                                          "练习卡1", "练习卡", "练习",   "练",      ""};
  std::uint32_t generation = 0;
  std::size_t step = 0;
  for (auto _ : state) {
    // The page keeps its query between iterations, and the modulo wraps from the empty query back
    // to the first character, so every iteration really changes the query.
    builder.page.editQuery(steps[step++ % steps.size()]);
    benchmark::DoNotOptimize(renderSearch(builder.page, ++generation));
  }
}
BENCHMARK(BM_TypeQueryKeystroke)->Unit(benchmark::kMillisecond);

// For comparison only: the list without its window, every one of the 1,250 cards built at once.
void BM_RenderWholeListUnwindowed(benchmark::State& state) {
  BuilderPage builder;
  // Runs before timing starts. The bound is in printings while the step is in groups, so the pages
  // asked for add up to at least 5,000 groups, well past the 1,250 cards.
  for (int i = 0; i < kPrintings; i += static_cast<int>(app::DeckBuilderPage::kGroupsPerPage)) {
    builder.page.showMoreGroups();
  }
  std::uint32_t generation = 0;
  for (auto _ : state) benchmark::DoNotOptimize(renderSearch(builder.page, ++generation));
}
BENCHMARK(BM_RenderWholeListUnwindowed)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      // Failed runs and aggregates such as means over repetitions are skipped; a later run of the
      // same name replaces the earlier time. Times come in each benchmark's own unit, so two can
      // be divided only while both use milliseconds.
      if (!run.error_occurred && run.run_type == Run::RT_Iteration)
        times[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  // Takes the library's own flags out of argv first, so that only unknown arguments are left for
  // the next check to reject.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // These names must match the registered functions exactly, or the ratio silently disappears from
  // the output.
  const auto unfiltered = reporter.times.find("BM_RenderUnfilteredList");
  const auto keystroke = reporter.times.find("BM_TypeQueryKeystroke");
  // A command-line filter or a failed run can leave either time out. The table has been printed by
  // then, so this ends normally without a ratio; the last test keeps the division from dividing by
  // zero.
  if (unfiltered == reporter.times.end() || keystroke == reporter.times.end() || unfiltered->second <= 0) return 0;
  // With 3 ms a keystroke and 2 ms an unfiltered render this prints 1.500; below 1 a keystroke is
  // the cheaper of the two.
  std::printf("keystroke / unfiltered render ratio: %.3f\n", keystroke->second / unfiltered->second);
  return 0;
}
