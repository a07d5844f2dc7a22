/*
 * Keeps a bounded diagnostic log per match room in key-value storage. An appended entry is
 * sanitised, turned into compact JSON and held in a journal; flushing joins the held entries into
 * one text, stores it and updates the list of recent rooms, which also removes logs that fall off
 * that list. Live journals register in a shared list, so that loading or reading a log can first
 * flush what others on the same storage still hold. The active room is a separate setting that the
 * journals do not touch.
 */
#include "client/core/match_log.h"

#include <algorithm>
#include <vector>

#include "client/core/compact_json.h"
#include "client/core/diagnostic_redaction.h"
#include "client/core/iso_time.h"
#include "client/core/json_access.h"
#include "client/core/url.h"

namespace lumenfall::core {
namespace {

std::optional<Json> readJson(Storage& storage, std::string_view key) {
  const StorageRead read = storage.read(key);
  if (!read.ok || !read.value) return std::nullopt;
  // With exceptions switched off, bad JSON comes back as a discarded value, which the next line
  // turns into none.
  Json value = Json::parse(*read.value, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::vector<std::string> lastRooms(std::vector<std::string> rooms) {
  // The newest room is at the end, so the surplus goes from the front: of seven rooms the first
  // two are dropped.
  if (rooms.size() > kMatchLogMaxRooms) rooms.erase(rooms.begin(), rooms.end() - kMatchLogMaxRooms);
  return rooms;
}

std::vector<std::string> readHistory(Storage& storage) {
  std::vector<std::string> rooms;
  const auto history = readJson(storage, kMatchLogHistoryKey);
  if (!history) return rooms;
  for (const Json& id : itemsOf(member(*history, "roomIds"))) {
    if (id.is_string()) rooms.push_back(id.get<std::string>());
  }
  return lastRooms(std::move(rooms));
}

// The stored log of the room when it is one: a record of this room, of protocol v2, with a list of
// entries.
std::optional<Json> readRoomLog(Storage& storage, std::string_view roomId) {
  auto log = readJson(storage, matchLogKey(roomId));
  if (!log || !log->is_object() || !textEquals(member(*log, "roomId"), roomId) ||
      !textEquals(member(*log, "protocol"), "v2") || !member(*log, "entries").is_array()) {
    return std::nullopt;
  }
  return log;
}

// A given id wins, then an existing string, else null; a stored value of another kind is not
// carried on.
Json textOrNull(const std::optional<std::string>& given, const Json& existing) {
  if (given) return *given;
  if (existing.is_string()) return existing;
  return nullptr;
}

void writeSettings(Storage& storage, const std::optional<std::string>& roomId) {
  Json settings = {{"schemaVersion", 1}, {"activeRoomId", nullptr}};
  if (roomId) settings["activeRoomId"] = *roomId;
  storage.write(kMatchLogSettingsKey, compactJson(settings));
}

}  // namespace

std::string matchLogKey(std::string_view roomId) {
  return std::string(kMatchLogKeyPrefix) + encodeUriComponent(roomId);
}

namespace {

// Journals with entries not yet written; a reader of their storage flushes them first. The client runs
// on one thread, so a plain list is enough.
std::vector<MatchLogJournal*>& openJournals() {
  // Journals stay listed from constructor to destructor, whether or not they hold something new;
  // flushJournals picks by unwritten().
  static std::vector<MatchLogJournal*> journals;
  return journals;
}

void flushJournals(Storage* storage, const MatchLogJournal* except = nullptr) {
  for (MatchLogJournal* journal : openJournals()) {
    if (journal != except && journal->storage() == storage && journal->unwritten()) journal->flush();
  }
}

// Moves the room to the end of the history. With a, b, c, d, e stored, writing f drops a and
// removes its log, while writing b gives a, c, d, e, b and removes nothing.
void rememberRoom(Storage& storage, const std::string& roomId) {
  const std::vector<std::string> oldHistory = readHistory(storage);
  std::vector<std::string> newHistory;
  for (const auto& room : oldHistory) {
    if (room != roomId) newHistory.push_back(room);
  }
  newHistory.push_back(roomId);
  newHistory = lastRooms(std::move(newHistory));
  for (const auto& room : oldHistory) {
    if (std::find(newHistory.begin(), newHistory.end(), room) == newHistory.end()) storage.remove(matchLogKey(room));
  }
  Json roomIds = Json::array();
  // A stored history may hold empty or repeated ids; they are left out of the new list.
  std::vector<std::string> seen;
  for (const auto& room : newHistory) {
    if (room.empty() || std::find(seen.begin(), seen.end(), room) != seen.end()) continue;
    seen.push_back(room);
    roomIds.push_back(room);
  }
  storage.write(kMatchLogHistoryKey, compactJson(Json{{"schemaVersion", 1}, {"roomIds", std::move(roomIds)}}));
}

}  // namespace

// The storage must outlive the journal, because the destructor may still write to it.
MatchLogJournal::MatchLogJournal(Storage* storage) : storage_(storage) {
  openJournals().push_back(this);
}

MatchLogJournal::~MatchLogJournal() {
  flush();
  auto& journals = openJournals();
  journals.erase(std::remove(journals.begin(), journals.end(), this), journals.end());
}

// Takes up the room's stored log, as another journal (an earlier session's) may have left it.
void MatchLogJournal::load(const std::string& roomId) {
  // Must come before roomId_ and entries_ change, since flush() writes them under the old room's
  // key. The other journals follow, so that the read below sees their entries.
  flush();
  flushJournals(storage_, this);
  roomId_ = roomId;
  entries_.clear();
  entryBytes_ = 0;
  const std::optional<Json> existing = readRoomLog(*storage_, roomId);
  // "entries" must stay the last member and empty: flush() cuts the frame's closing "]}" and puts
  // the held entries there.
  header_ = {
      {"roomId", roomId},
      {"matchId", existing ? textOrNull(std::nullopt, member(*existing, "matchId")) : Json(nullptr)},
      {"protocol", "v2"},
      {"viewerPlayerId", existing ? textOrNull(std::nullopt, member(*existing, "viewerPlayerId")) : Json(nullptr)},
      {"capturedAt",
       existing && member(*existing, "capturedAt").is_string() ? member(*existing, "capturedAt") : Json(nullptr)},
      {"updatedAt", nullptr},
      {"entries", Json::array()}};
  if (!existing) return;
  for (const Json& kept : member(*existing, "entries")) {
    entries_.push_back(compactJson(kept));
    // Counts the entries' own bytes without commas; flush() adds those.
    entryBytes_ += entries_.back().size();
  }
}

void MatchLogJournal::append(const MatchLogAppend& input, double nowMs) {
  if (!storage_ || input.roomId.empty()) return;
  // The first append also lands here, as roomId_ is still unset. Later entries of the same room do
  // not read storage again.
  if (roomId_ != input.roomId) load(input.roomId);
  const std::string at = input.at && parseIsoTime(*input.at) ? *input.at : isoTime(nowMs);

  Json payload = sanitizeData(input.payload);
  // Measured after sanitising, so the limit applies to what would be stored. A payload of 70000
  // bytes is replaced by {"truncated":true,"originalBytes":70000}, and the entry itself remains.
  const std::size_t payloadBytes = compactJsonSize(payload);
  if (payloadBytes > kMatchLogMaxPayloadBytes) payload = {{"truncated", true}, {"originalBytes", payloadBytes}};
  Json entry = {{"at", at}, {"kind", input.kind}};
  if (input.stateVersion) entry["stateVersion"] = *input.stateVersion;
  if (input.eventSeq) entry["eventSeq"] = *input.eventSeq;
  entry["payload"] = std::move(payload);
  entries_.push_back(compactJson(entry));
  entryBytes_ += entries_.back().size();

  header_["matchId"] = textOrNull(input.matchId, member(header_, "matchId"));
  header_["viewerPlayerId"] = textOrNull(input.viewerPlayerId, member(header_, "viewerPlayerId"));
  // Set once, by the first entry that finds no stored time, while updatedAt follows each entry.
  if (!member(header_, "capturedAt").is_string()) header_["capturedAt"] = at;
  header_["updatedAt"] = at;

  // The entries alone already past a bound: the oldest go now, so memory stays bounded between writes.
  std::size_t drop = entries_.size() > kMatchLogMaxEntries ? entries_.size() - kMatchLogMaxEntries : 0;
  // `drop` starts with the surplus by count, so 5002 entries lose two; the loop then drops more
  // while the bytes are over the limit. Frame and commas are not counted here, so flush() may
  // still have to drop some.
  std::size_t bytes = entryBytes_;
  for (std::size_t i = 0; i < drop; ++i) bytes -= entries_[i].size();
  while (bytes > kMatchLogMaxBytes && drop < entries_.size()) bytes -= entries_[drop++].size();
  entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(drop));
  entryBytes_ = bytes;
  unwritten_ = true;
}

void MatchLogJournal::flush() {
  if (!unwritten_ || !storage_ || !roomId_) return;
  unwritten_ = false;
  // The log's size is its frame plus its entries and the commas between them; the oldest entries go
  // first until it fits.
  const std::string frame = compactJson(header_);
  // A frame of 200 bytes with three entries of 100 makes 200 + 300 + 2 = 502.
  std::size_t total = frame.size() + entryBytes_ + (entries_.empty() ? 0 : entries_.size() - 1);
  std::size_t drop = 0;
  while (total > kMatchLogMaxBytes && drop < entries_.size()) {
    // An entry takes one comma with it unless it is the last one left: 502 - 101 = 401, which is
    // 200 + 200 + 1.
    total -= entries_[drop].size() + (entries_.size() - drop > 1 ? 1 : 0);
    entryBytes_ -= entries_[drop].size();
    ++drop;
  }
  entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(drop));
  // The frame ends in `"entries":[]}`: the entries go between the brackets.
  std::string text;
  text.reserve(total);
  // Leaves off the final "]}", which is added again after the entries. The held entries are kept
  // after the write, so the next flush writes the whole log, not just what is new.
  text.append(frame, 0, frame.size() - 2);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (i > 0) text += ',';
    text += entries_[i];
  }
  text += "]}";
  storage_->write(matchLogKey(*roomId_), text);
  rememberRoom(*storage_, *roomId_);
}

// The journal's destructor does the writing when this function returns. With null storage both
// steps do nothing.
void appendMatchLog(Storage* storage, const MatchLogAppend& input, double nowMs) {
  MatchLogJournal journal(storage);
  journal.append(input, nowMs);
}

void setActiveMatchRoom(Storage* storage, const std::optional<std::string>& roomId) {
  if (storage) writeSettings(*storage, roomId);
}

void clearActiveMatchRoom(Storage* storage) {
  setActiveMatchRoom(storage, std::nullopt);
}

std::optional<std::string> activeMatchRoom(Storage* storage) {
  if (!storage) return std::nullopt;
  const auto settings = readJson(*storage, kMatchLogSettingsKey);
  if (!settings) return std::nullopt;
  const Json& room = member(*settings, "activeRoomId");
  if (!room.is_string()) return std::nullopt;
  return room.get<std::string>();
}

std::optional<Json> readMatchLog(Storage* storage, std::string_view roomId) {
  if (!storage) return std::nullopt;
  // Must come before the read, or entries still held in memory would be missing from the result.
  flushJournals(storage);
  const auto log = readRoomLog(*storage, roomId);
  if (!log) return std::nullopt;
  Json entries = Json::array();
  for (const Json& entry : member(*log, "entries")) {
    // Entries that are not records are skipped, as they have no payload member to sanitise.
    if (!entry.is_object()) continue;
    Json clean = entry;
    clean["payload"] = sanitizeData(member(entry, "payload"));
    entries.push_back(std::move(clean));
  }
  // readRoomLog has already checked roomId and protocol; the other header fields become null
  // unless they are strings. The stored updatedAt is not passed on.
  return Json{
      {"roomId", member(*log, "roomId")},
      {"matchId", member(*log, "matchId").is_string() ? member(*log, "matchId") : Json(nullptr)},
      {"protocol", "v2"},
      {"viewerPlayerId", member(*log, "viewerPlayerId").is_string() ? member(*log, "viewerPlayerId") : Json(nullptr)},
      {"capturedAt", member(*log, "capturedAt").is_string() ? member(*log, "capturedAt") : Json(nullptr)},
      {"entries", std::move(entries)}};
}

}  // namespace lumenfall::core
