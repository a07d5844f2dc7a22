// Starting with a full client log: every start attaches the stored log, and a player who has used the
// client for a while has the full 2000 entries (about 470 KB) stored. Also one write to a full log,
// which re-serialises and stores the whole list.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "client/core/client_log.h"
#include "client/core/compact_json.h"
#include "client/platform/fake/memory_storage.h"

namespace {

namespace core = lumenfall::core;
using lumenfall::core::Json;

// Entries like those the protocol v2 session writes on every change of its connection.
std::string fullLogText() {
  Json entries = Json::array();
  for (int i = 0; i < 2000; ++i) {
    const int second = i % 60;
    const int minute = i / 60 % 60;
    char at[32];
    std::snprintf(at, sizeof at, "2026-12-01T%02d:%02d:%02d.000Z", i / 3600, minute, second);
    entries.push_back({{"at", at},
                       {"level", i % 3 ? "info" : "warn"},
                       {"source", "v2-session"},
                       {"message", "V2 会话连接状态：已连接（第 " + std::to_string(i) + " 次）"},
                       {"data",
                        {{"url", "ws://127.0.0.1:8787/v2"},
                         {"attempt", i % 5},
                         {"status", "connected"},
                         {"detail", {{"code", 1000 + i % 7}, {"reason", ""}}}}}});
  }
  return core::compactJson(entries);
}

// A fresh log attached to storage that holds a full log, then asked `ask`, as a start attaches the log.
template <typename Ask>
void attachFullLog(benchmark::State& state, Ask ask) {
  const std::string text = fullLogText();
  for (auto _ : state) {
    lumenfall::platform::MemoryStorage storage;
    storage.entries[std::string(core::kClientLogKey)] = text;
    core::ClientLog log;
    log.attachStorage(&storage);
    benchmark::DoNotOptimize(ask(log));
    log.detachStorage(&storage);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}

// What a start pays: the log attached, nothing read into records.
void BM_AttachFullLog(benchmark::State& state) {
  attachFullLog(state, [](const core::ClientLog& log) { return log.entryCount(); });
}
BENCHMARK(BM_AttachFullLog)->Unit(benchmark::kMillisecond);

// What the issue report's submission asks for: every entry as a record.
void BM_FullLogEntries(benchmark::State& state) {
  attachFullLog(state, [](const core::ClientLog& log) { return log.entries().size(); });
}
BENCHMARK(BM_FullLogEntries)->Unit(benchmark::kMillisecond);

void BM_ParseFullLogOnly(benchmark::State& state) {
  const std::string text = fullLogText();
  for (auto _ : state) benchmark::DoNotOptimize(Json::parse(text, nullptr, false).size());
}
BENCHMARK(BM_ParseFullLogOnly)->Unit(benchmark::kMillisecond);

void BM_WriteToFullLog(benchmark::State& state) {
  const std::string text = fullLogText();
  lumenfall::platform::MemoryStorage storage;
  storage.entries[std::string(core::kClientLogKey)] = text;
  core::ClientLog log;
  log.attachStorage(&storage);
  for (auto _ : state) log.write(core::LogLevel::Info, "v2-session", "V2 会话连接状态：connected");
  log.detachStorage(&storage);
}
BENCHMARK(BM_WriteToFullLog)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
