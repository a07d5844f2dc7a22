// Strength and speed of the practice opponent: seeded duels against the greedy yardstick
// (greedy_duel_player.h) and against a player of random enabled offers, the opponent taking either seat in
// turn. Prints each win rate beside its goal, how the opponent's wins end (reaching the victory score or
// leading at the turn limit, and after how many turns), and the median and 99th percentile time of its
// decisions (every one it makes, paying steps included) beside its budget.
//
// usage: practice_opponent_bench [matches] [budget-ms] [samples]
// (samples: guessed copies each candidate is played out in; 0 plays the quick judgement alone)
// Options of the benchmark runner (--benchmark_...) are accepted and ignored.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/greedy_duel_player.h"
#include "server/catalog/starter_decks.h"
#include "server/opponent/duel_opponent.h"

namespace {

namespace duel = lumenfall::server::duel;
namespace opponent = lumenfall::server::opponent;
using Clock = std::chrono::steady_clock;
// The other seat's player; `random` is seeded for each duel.
using Player =
    std::function<std::optional<duel::DuelCommand>(const duel::PracticeDuel&, std::size_t, std::mt19937_64& random)>;

constexpr double kGreedyGoal = 75.0;  // per cent of duels the opponent wins against the greedy player
constexpr double kRandomGoal = 100.0;
constexpr int kMaxCommands = 6000;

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

struct Series {
  int wins = 0, losses = 0, draws = 0, stalls = 0;
  int winsOnPoints = 0, winsAtTurnLimit = 0;
  long winTurns = 0, winPoints = 0, lossPoints = 0;
  double seconds = 0;
};

Series playSeries(const char* name, int matches, std::uint64_t firstSeed, const opponent::SearchSettings& settings,
                  const Player& other, std::vector<double>& times) {
  Series out;
  const auto seats = starterSeats();
  const auto started = Clock::now();
  for (int m = 0; m < matches; ++m) {
    const std::uint64_t seed = firstSeed + static_cast<std::uint64_t>(m);
    const std::size_t me = static_cast<std::size_t>(m % 2);
    duel::PracticeDuel match(std::string(name) + "-" + std::to_string(m), seats, seed);
    std::mt19937_64 random(seed * 7919);
    int commands = 0;
    for (; !match.ended() && commands < kMaxCommands; ++commands) {
      std::optional<duel::DuelCommand> command;
      std::size_t actor = me;
      if (!match.offersFor(me).empty()) {
        const auto start = Clock::now();
        command = opponent::chooseDuelCommand(match, me, settings, seed ^ static_cast<std::uint64_t>(commands));
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      }
      if (!command) {
        actor = 1 - me;
        command = other(match, actor, random);
      }
      if (!command || !match.apply(actor, *command).ok) {
        std::fprintf(stderr, "%s match %d: seat %zu could not act at command %d\n", name, m, actor, commands);
        break;
      }
    }
    if (!match.ended()) {
      ++out.stalls;
    } else if (!match.winner()) {
      ++out.draws;
    } else if (*match.winner() == me) {
      ++out.wins;
      const int points = match.seat(me).points;
      (points >= match.victoryScore() ? out.winsOnPoints : out.winsAtTurnLimit) += 1;
      out.winTurns += match.turnNumber();
      out.winPoints += points;
      out.lossPoints += match.seat(1 - me).points;
    } else {
      ++out.losses;
    }
  }
  out.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  return out;
}

void report(const char* against, int matches, double goal, const Series& s) {
  const double rate = matches ? 100.0 * s.wins / matches : 0.0;
  std::printf("practice opponent vs %s: %d duels, %d won, %d lost, %d drawn, %d unfinished (%.1f s)\n", against,
              matches, s.wins, s.losses, s.draws, s.stalls, s.seconds);
  std::printf("  win rate: %.1f %% (goal: at least %.0f %%) %s\n", rate, goal, rate >= goal ? "met" : "NOT MET");
  if (s.wins > 0) {
    std::printf(
        "  its wins: %d reaching the victory score, %d leading at the turn limit; average %.1f turns, "
        "average score %.1f:%.1f\n",
        s.winsOnPoints, s.winsAtTurnLimit, static_cast<double>(s.winTurns) / s.wins,
        static_cast<double>(s.winPoints) / s.wins, static_cast<double>(s.lossPoints) / s.wins);
  }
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
  if (args.size() > 2) settings.samplesPerCandidate = std::atoi(args[2].c_str());
  std::vector<double> times;
  const Series greedy = playSeries(
      "greedy", matches, 1000, settings,
      [](const duel::PracticeDuel& match, std::size_t seat, std::mt19937_64&) {
        return lumenfall::bench::greedyCommand(match, seat);
      },
      times);
  const Series randomPlay = playSeries("random", matches, 5000, settings, opponent::randomCommand, times);
  report("the greedy player", matches, kGreedyGoal, greedy);
  report("random play", matches, kRandomGoal, randomPlay);
  const double p99 = percentile(times, 0.99);
  const auto budget = static_cast<double>(settings.budget.count());
  std::printf("decisions: %zu, median %.2f ms, p99 %.2f ms (goal: within the budget of %.0f ms) %s, max %.2f ms\n",
              times.size(), percentile(times, 0.5), p99, budget, p99 <= budget ? "met" : "NOT MET",
              times.empty() ? 0.0 : *std::max_element(times.begin(), times.end()));
  // Figures, not a test: only a duel that could not go on (an engine fault) fails the program.
  return greedy.stalls + randomPlay.stalls == 0 ? 0 : 1;
}
