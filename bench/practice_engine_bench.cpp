// The practice rules engine against the cost of showing it: seeded self-play throughput (both seats
// choose random enabled offered actions through the room adapter, reading each projection with the
// client's own reader, as the self-play tests do), and per command the engine step beside building and
// serialising both viewers' projections in each wire form.
//
// usage: practice_engine_bench [matches]
// Options of the benchmark runner (--benchmark_...) are accepted and ignored.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "client/duel/duel_projection.h"
#include "server/duel/duel_room_adapter.h"
#include "server/v2/v2_adapter.h"
#include "tests/native/server/duel_fixture.h"
#include "tests/native/server/duel_random_player.h"

namespace {

namespace rules = ::lumenfall::server::duel;
namespace cd = ::lumenfall::duel;
using Clock = std::chrono::steady_clock;
using lumenfall::server::Json;

const rules::DuelCatalogStamp kStamp{"practice-kvt-2025.1", "sha256:bench"};

struct Step {
  std::size_t seat;
  rules::DuelCommand command;
};

struct Match {
  std::uint64_t seed;
  std::vector<Step> steps;
  bool ended = false;
};

// One random match; the commands are kept so that the engine can be timed replaying them alone.
Match playRandomMatch(std::uint64_t seed) {
  Match match{seed, {}, false};
  rules::PracticeDuel duel("m-bench-" + std::to_string(seed), rules::DuelFixture::starterSeats(), seed);
  std::mt19937_64 random(seed * 7919);
  for (int n = 0; n < 4000 && !duel.ended(); ++n) {
    std::optional<std::size_t> actor;
    std::optional<cd::DuelProjection> view;
    for (std::size_t seat = 0; seat < 2 && !actor; ++seat) {
      auto read = cd::readDuelProjection(rules::duelProjectionFor(duel, seat, kStamp));
      if (read && std::any_of(read->actions.begin(), read->actions.end(), [](const auto& a) { return a.enabled; })) {
        actor = seat;
        view = std::move(read);
      }
    }
    if (!actor) break;
    const auto pick = lumenfall::server::testing::pickRandomCommand(*view, random);
    if (!pick || !pick->command) break;
    const auto command = rules::readRoomDuelCommand(cd::toJson(*pick->command), duel);
    if (!command || !duel.apply(*actor, *command).ok) break;
    match.steps.push_back({*actor, *command});
  }
  match.ended = duel.ended();
  return match;
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Replays every match `rounds` times; `show` runs after each step (nothing, or building views).
template <typename Show>
double replaySeconds(const std::vector<Match>& matches, int rounds, Show show) {
  std::size_t sink = 0;
  const auto start = Clock::now();
  for (int round = 0; round < rounds; ++round) {
    for (const Match& match : matches) {
      rules::PracticeDuel duel("m-bench-" + std::to_string(match.seed), rules::DuelFixture::starterSeats(), match.seed);
      for (const Step& step : match.steps) {
        duel.apply(step.seat, step.command);
        sink += show(duel);
      }
    }
  }
  const double seconds = secondsSince(start);
  if (sink == 42) std::puts("");  // keeps the views from being optimised away
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  int matchCount = 20;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--benchmark", 11) == 0) continue;
    matchCount = std::max(1, std::atoi(argv[i]));
  }

  const auto start = Clock::now();
  std::vector<Match> matches;
  std::size_t commands = 0;
  int ended = 0;
  for (int seed = 1; seed <= matchCount; ++seed) {
    matches.push_back(playRandomMatch(static_cast<std::uint64_t>(seed)));
    commands += matches.back().steps.size();
    ended += matches.back().ended ? 1 : 0;
  }
  const double selfPlay = secondsSince(start);
  std::printf("self-play through the room adapter: %.1f matches/s (%d matches, %d ended, %.0f commands each)\n",
              matchCount / selfPlay, matchCount, ended, static_cast<double>(commands) / matchCount);

  const int rounds = 3;
  const double perCommand = 1e6 / static_cast<double>(commands * rounds);
  const double engine = replaySeconds(matches, rounds, [](const rules::PracticeDuel&) { return std::size_t{0}; });
  const double room = replaySeconds(matches, rounds, [](const rules::PracticeDuel& duel) {
    return rules::duelProjectionFor(duel, 0, kStamp).dump().size() +
           rules::duelProjectionFor(duel, 1, kStamp).dump().size();
  });
  const double v2 = replaySeconds(matches, rounds, [](const rules::PracticeDuel& duel) {
    return lumenfall::server::v2::projectionFor(duel, 0).dump().size() +
           lumenfall::server::v2::projectionFor(duel, 1).dump().size();
  });
  std::printf("engine step: %.2f us/command\n", engine * perCommand);
  std::printf("step + both room-protocol projections built and serialised: %.2f us/command (views %.1fx the step)\n",
              room * perCommand, (room - engine) / engine);
  std::printf("step + both protocol v2 projections built and serialised: %.2f us/command (views %.1fx the step)\n",
              v2 * perCommand, (v2 - engine) / engine);
  return ended == matchCount ? 0 : 1;
}
