// Reading the replay library, once per run when the replay page first needs it: every frame of every
// recording is checked. A practice match keeps 130 to 300 KB; ten of them are what a player who keeps
// replays has.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "client/core/compact_json.h"
#include "client/platform/fake/memory_storage.h"
#include "client/v2/replay_library.h"
#include "tests/native/v2/base_projection.h"

namespace {

namespace core = lumenfall::core;
namespace v2 = lumenfall::v2;
using core::Json;

std::string libraryText(int framesPerRecording) {
  Json recordings = Json::array();
  for (int r = 0; r < 10; ++r) {
    Json frames = Json::array();
    for (int f = 0; f < framesPerRecording; ++f) {
      Json frame = Json::parse(v2::testing::kBaseProjectionText);
      frame["matchId"] = "match-" + std::to_string(r);
      frame["stateVersion"] = 7 + f;
      frame["eventSeq"] = 5 + f;
      frame["pendingChoice"]["stateVersion"] = 7 + f;
      frame["events"] = Json::array();
      frames.push_back(std::move(frame));
    }
    recordings.push_back({{"id", "v2:room-1:match-" + std::to_string(r) + ":p1"},
                          {"roomId", "room-1"},
                          {"title", "晨星 vs 暮影"},
                          {"savedAt", "2026-12-01T08:00:00.000Z"},
                          {"frames", Json::array()},
                          {"v2Frames", std::move(frames)}});
  }
  return core::compactJson(Json{{"schemaVersion", 1}, {"recordings", std::move(recordings)}});
}

void BM_LoadReplayLibrary(benchmark::State& state) {
  const std::string text = libraryText(static_cast<int>(state.range(0)));
  std::size_t kept = 0;
  for (auto _ : state) {
    lumenfall::platform::MemoryStorage storage;
    storage.entries[std::string(v2::kReplayLibraryKey)] = text;
    kept = v2::loadReplayLibrary(&storage).recordings.size();
    benchmark::DoNotOptimize(kept);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
  state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_LoadReplayLibrary)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// Saving one more match into a full library as the replay page does when the player keeps a replay: the
// ten recordings checked and written, none of them copied.
void BM_SaveReplayIntoFullLibrary(benchmark::State& state) {
  const std::string text = libraryText(static_cast<int>(state.range(0)));
  lumenfall::platform::MemoryStorage loaded;
  loaded.entries[std::string(v2::kReplayLibraryKey)] = text;
  const v2::ReplayLibrary library = v2::loadReplayLibrary(&loaded);
  v2::ReplayRecording recording = library.recordings.front();
  recording.id = "v2:room-1:match-new:p1";
  bool saved = false;
  for (auto _ : state) {
    lumenfall::platform::MemoryStorage storage;
    std::vector<const v2::ReplayRecording*> next{&recording};
    for (const v2::ReplayRecording& kept : library.recordings) {
      if (next.size() < v2::kMaxRecordings) next.push_back(&kept);
    }
    saved = v2::saveReplayRecordings(&storage, next);
    benchmark::DoNotOptimize(saved);
  }
  state.counters["saved"] = saved ? 1 : 0;
}
BENCHMARK(BM_SaveReplayIntoFullLibrary)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
