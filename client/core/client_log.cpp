/*
 * Turns log calls into redacted, length-limited entries, keeps them in memory and, while a storage
 * is attached and accepting writes, stores the whole list again after each call. The main state is
 * entryJson_, one compact JSON text per entry; the records in entries_ are made from it on demand
 * and, once entriesMade_ is set, must change in step with it. Attaching a storage to an empty log
 * loads its list, either by keeping canonical texts unchanged or by parsing, checking and
 * normalising each entry. After a failed storage write the log goes on in memory only.
 */
#include "client/core/client_log.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "client/core/client_log_text.h"
#include "client/core/compact_json.h"
#include "client/core/diagnostic_redaction.h"
#include "client/core/iso_time.h"
#include "client/core/json_access.h"

namespace lumenfall::core {
namespace {

// In the order of LogLevel: logLevelName indexes by the enum's value and logLevelFromName casts
// the index back. The names are also stored, so after a rename, entries kept under the old name
// fail their check on loading.
constexpr std::array<std::string_view, 4> kLevelNames = {"debug", "info", "warn", "error"};

double systemNow() {
  using namespace std::chrono;
  return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

LogEntry normalised(LogLevel level, std::string_view source, std::string_view message, const std::optional<Json>& data,
                    std::string at) {
  LogEntry entry;
  entry.at = std::move(at);
  entry.level = level;
  // Redaction can lengthen a text ("token=abc" has 9 units, "token=[redacted]" has 16), so the cut
  // comes last to hold the bound.
  entry.source = firstUtf16Units(redactText(source), kClientLogSourceUnits);
  entry.message = firstUtf16Units(redactText(message), kClientLogMessageUnits);
  // sanitizeData gives an empty record for data that is not an object, so data that is set is an
  // object, the one kind entryFromText restores.
  if (data) entry.data = sanitizeData(*data);
  return entry;
}

// An entry from the text it was kept as (which the log wrote, or read as it would have written it).
LogEntry entryFromText(std::string_view text) {
  const Json stored = Json::parse(text, nullptr, false);
  LogEntry entry;
  entry.at = std::string(textOf(member(stored, "at")));
  entry.level = logLevelFromName(textOf(member(stored, "level"))).value_or(LogLevel::Info);
  entry.source = std::string(textOf(member(stored, "source")));
  entry.message = std::string(textOf(member(stored, "message")));
  if (const Json& data = member(stored, "data"); data.is_object()) entry.data = data;
  return entry;
}

}  // namespace

std::string_view logLevelName(LogLevel level) {
  return kLevelNames[static_cast<std::size_t>(level)];
}

std::optional<LogLevel> logLevelFromName(std::string_view name) {
  for (std::size_t i = 0; i < kLevelNames.size(); ++i) {
    if (kLevelNames[i] == name) return static_cast<LogLevel>(i);
  }
  return std::nullopt;
}

Json LogEntry::toJson() const {
  // readCanonicalClientLog matches these fields by name in exactly this order, so a field added or
  // moved here needs the same change there, or stored logs take the slower full parse.
  Json out = {{"at", at}, {"level", logLevelName(level)}, {"source", source}, {"message", message}};
  if (data) out["data"] = *data;
  return out;
}

Json truncatedDataRecord(std::size_t originalBytes) {
  return {{"diagnosticDataTruncated", true}, {"originalBytes", originalBytes}};
}

namespace {

// Data whose JSON is over 8 KiB is replaced by the record of its size.
void boundData(LogEntry& entry) {
  if (!entry.data) return;
  const std::size_t bytes = compactJsonSize(*entry.data);
  if (bytes > kClientLogMaxDataBytes) entry.data = truncatedDataRecord(bytes);
}

}  // namespace

void boundClientLogEntries(std::vector<LogEntry>& entries) {
  // Cut by count first, so that entries which go anyway are not turned into JSON for measuring.
  if (entries.size() > kClientLogMaxEntries) {
    entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(kClientLogMaxEntries));
  }
  std::vector<std::size_t> sizes;
  sizes.reserve(entries.size());
  std::size_t total = 2;  // the brackets of the list
  for (auto& entry : entries) {
    boundData(entry);
    sizes.push_back(compactJsonSize(entry.toJson()));
    // Each entry but the first brings a comma: entries of 10 and 20 bytes make 2 + 10 + 1 + 20 =
    // 33.
    total += sizes.back() + (sizes.size() > 1 ? 1 : 0);
  }
  std::size_t drop = 0;
  while (total > kClientLogMaxBytes && drop < entries.size()) {
    // The oldest entry leaves with the comma after it, unless it is the last one: from 33,
    // dropping the 10 bytes leaves 22, which is the brackets and 20.
    total -= sizes[drop] + (entries.size() - drop > 1 ? 1 : 0);
    ++drop;
  }
  entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(drop));
}

std::vector<LogEntry> loadClientLogEntries(Storage& storage) {
  const StorageRead read = storage.read(kClientLogKey);
  if (!read.ok || !read.value) return {};
  return clientLogEntriesFromText(*read.value);
}

std::vector<LogEntry> clientLogEntriesFromText(std::string_view text) {
  std::vector<LogEntry> entries;
  // With exceptions off, malformed text parses to a discarded value, which is not an array and so
  // gives an empty list.
  const Json stored = Json::parse(text, nullptr, false);
  if (!stored.is_array()) return entries;
  for (const Json& item : stored) {
    if (!item.is_object()) continue;
    const Json& at = member(item, "at");
    const auto level = logLevelFromName(textOf(member(item, "level")));
    const Json& source = member(item, "source");
    const Json& message = member(item, "message");
    if (!at.is_string() || !parseIsoTime(textOf(at)) || !level || !source.is_string() || !message.is_string()) {
      continue;
    }
    const Json& data = member(item, "data");
    // Data that is not a record is passed as none; handed on as it is, it would become an empty
    // record.
    entries.push_back(normalised(*level, textOf(source), textOf(message),
                                 data.is_object() ? std::optional<Json>(data) : std::nullopt, std::string(textOf(at))));
  }
  boundClientLogEntries(entries);
  return entries;
}

ClientLog::ClientLog() : clock_(systemNow) {}

void ClientLog::attachStorage(Storage* storage) {
  if (storage == storage_) return;
  storage_ = storage;
  // A log that already has entries does not read the storage; its next successful write replaces
  // the list stored there.
  if (storage_ && entryJson_.empty()) load(*storage_);
}

void ClientLog::load(Storage& storage) {
  const StorageRead read = storage.read(kClientLogKey);
  if (!read.ok || !read.value) return;
  // What this client wrote is kept as written; anything else is read, checked and normalised.
  if (const auto texts = readCanonicalClientLog(*read.value)) {
    // The texts are views into the value just read, which ends with this call, so they are copied.
    entryJson_.assign(texts->begin(), texts->end());
    entries_.clear();
    entriesMade_ = false;
    // The canonical reader checks each entry but not the number of entries or their total size, so
    // the list is bounded here.
    bound();
    return;
  }
  entries_ = clientLogEntriesFromText(*read.value);
  entriesMade_ = true;
  entryJson_.clear();
  for (const auto& entry : entries_) entryJson_.push_back(compactJson(entry.toJson()));
}

void ClientLog::detachStorage(Storage* storage) {
  // The comparison keeps a late detach of an earlier storage from dropping the one attached since.
  if (storage == storage_) storage_ = nullptr;
}

const std::vector<LogEntry>& ClientLog::entries() const {
  if (entriesMade_) return entries_;
  entries_.clear();
  entries_.reserve(entryJson_.size());
  for (const std::string& text : entryJson_) entries_.push_back(entryFromText(text));
  entriesMade_ = true;
  return entries_;
}

std::vector<LogEntry> ClientLog::lastEntries(std::size_t count) const {
  // The min keeps the unsigned subtraction from wrapping: asking for 50 of 3 entries gives first =
  // 0, asking for 2 of 5 gives 3.
  const std::size_t first = entryJson_.size() - std::min(count, entryJson_.size());
  if (entriesMade_) return {entries_.begin() + static_cast<std::ptrdiff_t>(first), entries_.end()};
  std::vector<LogEntry> last;
  for (std::size_t i = first; i < entryJson_.size(); ++i) last.push_back(entryFromText(entryJson_[i]));
  return last;
}

LogEntry ClientLog::write(LogLevel level, std::string_view source, std::string_view message,
                          const std::optional<Json>& data, std::optional<std::string> at) {
  std::string time = at && parseIsoTime(*at) ? std::move(*at) : isoTime(clock_());
  LogEntry entry = normalised(level, source, message, data, std::move(time));
  // Must come before append, which bounds the list only by dropping whole entries and never
  // shortens one.
  boundData(entry);
  append(entry);
  if (!writesDisabled_) persist();
  return entry;
}

// Appends one normalised entry whose data is within its bound, and bounds the list.
void ClientLog::append(LogEntry entry) {
  // The text is made before the entry is moved from on the next line.
  entryJson_.push_back(compactJson(entry.toJson()));
  if (entriesMade_) entries_.push_back(std::move(entry));
  bound();
}

// Bounds the list as boundClientLogEntries does, on the kept texts.
void ClientLog::bound() {
  // With 2003 entries drop starts at 3, and the total below counts only the entries from there on.
  std::size_t drop = entryJson_.size() > kClientLogMaxEntries ? entryJson_.size() - kClientLogMaxEntries : 0;
  std::size_t total = 2;
  for (std::size_t i = drop; i < entryJson_.size(); ++i) total += entryJson_[i].size() + (i > drop ? 1 : 0);
  while (total > kClientLogMaxBytes && drop < entryJson_.size()) {
    total -= entryJson_[drop].size() + (entryJson_.size() - drop > 1 ? 1 : 0);
    ++drop;
  }
  if (drop == 0) return;
  entryJson_.erase(entryJson_.begin(), entryJson_.begin() + static_cast<std::ptrdiff_t>(drop));
  if (entriesMade_) entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(drop));
}

void ClientLog::persist() {
  // If the storage logs here while it is writing, the nested entry is appended in memory but
  // starts no second write; it reaches the storage with the next one.
  if (!storage_ || writesDisabled_ || writeInProgress_) return;
  writeInProgress_ = true;
  std::string list = "[";
  for (const auto& json : entryJson_) {
    if (list.size() > 1) list += ',';
    list += json;
  }
  list += ']';
  const bool stored = storage_->write(kClientLogKey, list);
  writeInProgress_ = false;
  if (stored) return;
  // Kept in memory only: the storage that just failed is not asked again this run.
  writesDisabled_ = true;
  // Uses append rather than write, so reporting the failure does not lead back into persist.
  append(normalised(LogLevel::Warn, kClientLogStorageSource, kClientLogStorageFailed, std::nullopt, isoTime(clock_())));
}

ClientLog& clientLog() {
  static ClientLog log;
  return log;
}

void logWarning(std::string_view source, std::string_view message, const std::optional<Json>& data) {
  clientLog().write(LogLevel::Warn, source, message, data);
}

void logError(std::string_view source, std::string_view message, const std::optional<Json>& data) {
  clientLog().write(LogLevel::Error, source, message, data);
}

}  // namespace lumenfall::core
