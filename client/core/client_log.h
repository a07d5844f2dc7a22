// The client log: a bounded, redacted journal of errors and warnings kept in local storage and
// attached to issue reports. There is one log for the whole run (clientLog()); every layer may write
// to it, and nothing it does ever fails outwards.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/storage.h"
#include "client/core/value_checks.h"

namespace lumenfall::core {

inline constexpr std::string_view kClientLogKey = "lumenfall.desktop-client.client-log.v1";
inline constexpr std::size_t kClientLogMaxEntries = 2000;
inline constexpr std::size_t kClientLogMaxBytes = 524288;
inline constexpr std::size_t kClientLogMaxDataBytes = 8192;
inline constexpr std::size_t kClientLogSourceUnits = 64;
inline constexpr std::size_t kClientLogMessageUnits = 2000;
inline constexpr std::string_view kClientLogStorageSource = "client-log-storage";
inline constexpr std::string_view kClientLogStorageFailed = "客户端日志持久化失败，已停止本次会话的磁盘写入。";

enum class LogLevel { Debug, Info, Warn, Error };
std::string_view logLevelName(LogLevel level);
std::optional<LogLevel> logLevelFromName(std::string_view name);

struct LogEntry {
  std::string at;  // ISO 8601
  LogLevel level = LogLevel::Info;
  std::string source;
  std::string message;
  std::optional<Json> data;  // a sanitised record

  Json toJson() const;
};

class ClientLog {
 public:
  // Milliseconds since 1970; the system clock unless a test sets its own.
  using Clock = std::function<double()>;

  ClientLog();

  void setClock(Clock clock) { clock_ = std::move(clock); }
  // Attaches `storage` unless it is the one attached; an empty log then loads the stored entries.
  void attachStorage(Storage* storage);
  // Forgets `storage` when it is the attached one (it is going away); the entries stay in memory.
  void detachStorage(Storage* storage);
  // Normalises the entry (text forms, bounds, redaction, time), appends it, bounds the list and
  // persists it. `at` is kept when it is a date, otherwise the entry gets the time of writing.
  LogEntry write(LogLevel level, std::string_view source, std::string_view message,
                 const std::optional<Json>& data = std::nullopt, std::optional<std::string> at = std::nullopt);
  // The entries, oldest first. Entries loaded as their stored texts are read into records on the first
  // call (the issue report asks; a start does not).
  const std::vector<LogEntry>& entries() const;
  std::size_t entryCount() const { return entryJson_.size(); }
  // The last `count` entries, oldest first, without reading the others.
  std::vector<LogEntry> lastEntries(std::size_t count) const;
  bool writesDisabled() const { return writesDisabled_; }

 private:
  void load(Storage& storage);
  void append(LogEntry entry);
  void bound();
  void persist();

  Clock clock_;
  // The compact JSON of each entry: bounding and persisting cost no more than joining texts, however
  // often the log is written, and a log loaded as written needs nothing else.
  std::vector<std::string> entryJson_;
  // The same entries as records, when made (entriesMade_); kept in step with entryJson_ from then on.
  mutable std::vector<LogEntry> entries_;
  mutable bool entriesMade_ = true;
  Storage* storage_ = nullptr;
  bool writesDisabled_ = false;
  bool writeInProgress_ = false;
};

// The entries stored under the log's key: missing, unreadable or malformed text gives none; entries
// that fail their checks are left out; the rest are normalised and bounded.
std::vector<LogEntry> loadClientLogEntries(Storage& storage);
// The same for a stored text, read as a JSON document.
std::vector<LogEntry> clientLogEntriesFromText(std::string_view stored);
// Bounds a list in place: the last 2000 entries, data over 8 KiB replaced by the truncation record,
// then the oldest dropped while the list's JSON exceeds 512 KiB.
void boundClientLogEntries(std::vector<LogEntry>& entries);
// The truncation record that stands in for data of `originalBytes` bytes.
Json truncatedDataRecord(std::size_t originalBytes);

// The log of this run.
ClientLog& clientLog();
// Writes to the log of this run: the way code on any layer reports what went wrong.
void logWarning(std::string_view source, std::string_view message, const std::optional<Json>& data = std::nullopt);
void logError(std::string_view source, std::string_view message, const std::optional<Json>& data = std::nullopt);

}  // namespace lumenfall::core
