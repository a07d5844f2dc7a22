// Strength and speed of the practice opponent: seeded duels against a player that picks random enabled
// offers, the opponent taking either seat in turn. Prints the win rate and the median and 99th
// percentile time of its decisions (every search it runs, paying steps included).
//
// usage: practice_opponent_bench [matches] [budget-ms]
// Options of the benchmark runner (--benchmark_...) are accepted and ignored.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "server/catalog/starter_decks.h"
#include "server/opponent/duel_opponent.h"

namespace {

namespace duel = lumenfall::server::duel;
namespace opponent = lumenfall::server::opponent;
using Clock = std::chrono::steady_clock;

std::array<duel::DuelSeatInput, 2> starterSeats() {
  using namespace lumenfall::server;
  const auto& catalog = DemoCatalog::instance();
  const auto decks = starterDecks(catalog);
  return {duel::DuelSeatInput{"p-a", "A", starterDeckPrintings(decks[0], catalog)},
          duel::DuelSeatInput{"p-b", "B", starterDeckPrintings(decks[1], catalog)}};
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]).rfind("--benchmark", 0) != 0) args.emplace_back(argv[i]);
  }
  const int matches = args.size() > 0 ? std::atoi(args[0].c_str()) : 200;
  opponent::SearchSettings settings;
  if (args.size() > 1) settings.budget = std::chrono::milliseconds(std::atoi(args[1].c_str()));
  constexpr int kMaxCommands = 6000;
  int wins = 0, losses = 0, draws = 0, stalls = 0;
  std::vector<double> times;
  std::vector<double> searched;  // decisions between two or more candidates, the ones that play out
  const auto seats = starterSeats();
  for (int m = 0; m < matches; ++m) {
    const std::uint64_t seed = 1000 + static_cast<std::uint64_t>(m);
    const std::size_t me = static_cast<std::size_t>(m % 2);
    duel::PracticeDuel match("bench-" + std::to_string(m), seats, seed);
    std::mt19937_64 random(seed * 7919);
    int commands = 0;
    for (; !match.ended() && commands < kMaxCommands; ++commands) {
      std::optional<duel::DuelCommand> command;
      std::size_t actor = me;
      if (!match.offersFor(me).empty()) {
        const auto start = Clock::now();
        opponent::SearchReport report;
        command =
            opponent::chooseDuelCommand(match, me, settings, seed ^ static_cast<std::uint64_t>(commands), &report);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        times.push_back(ms);
        if (report.playouts > 0) searched.push_back(ms);
      }
      if (!command) {
        actor = 1 - me;
        command = opponent::randomCommand(match, actor, random);
      }
      if (!command || !match.apply(actor, *command).ok) {
        ++stalls;
        std::fprintf(stderr, "match %d: seat %zu could not act at command %d\n", m, actor, commands);
        break;
      }
    }
    if (!match.ended()) {
      ++stalls;
    } else if (!match.winner()) {
      ++draws;
    } else if (*match.winner() == me) {
      ++wins;
    } else {
      ++losses;
    }
  }
  std::printf("practice opponent vs random: %d matches, %d won, %d lost, %d drawn, %d unfinished\n", matches, wins,
              losses, draws, stalls);
  std::printf("win rate: %.1f %%\n", matches ? 100.0 * wins / matches : 0.0);
  std::printf("decisions: %zu, median %.2f ms, p99 %.2f ms, max %.2f ms (budget %lld ms)\n", times.size(),
              percentile(times, 0.5), percentile(times, 0.99),
              times.empty() ? 0.0 : *std::max_element(times.begin(), times.end()),
              static_cast<long long>(settings.budget.count()));
  std::printf("searched decisions: %zu, median %.2f ms, p99 %.2f ms\n", searched.size(), percentile(searched, 0.5),
              percentile(searched, 0.99));
  return stalls == 0 ? 0 : 1;
}
