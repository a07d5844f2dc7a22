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
  Json value = Json::parse(*read.value, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::vector<std::string> lastRooms(std::vector<std::string> rooms) {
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

void appendMatchLog(Storage* storage, const MatchLogAppend& input, double nowMs) {
  if (!storage || input.roomId.empty()) return;
  const std::vector<std::string> oldHistory = readHistory(*storage);
  const std::string at = input.at && parseIsoTime(*input.at) ? *input.at : isoTime(nowMs);
  const std::optional<Json> existing = readRoomLog(*storage, input.roomId);

  Json payload = sanitizeData(input.payload);
  const std::size_t payloadBytes = compactJsonSize(payload);
  if (payloadBytes > kMatchLogMaxPayloadBytes) payload = {{"truncated", true}, {"originalBytes", payloadBytes}};
  Json entry = {{"at", at}, {"kind", input.kind}};
  if (input.stateVersion) entry["stateVersion"] = *input.stateVersion;
  if (input.eventSeq) entry["eventSeq"] = *input.eventSeq;
  entry["payload"] = std::move(payload);

  Json entries = existing ? member(*existing, "entries") : Json::array();
  entries.push_back(std::move(entry));
  if (entries.size() > kMatchLogMaxEntries) {
    entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(kMatchLogMaxEntries));
  }
  const Json& previous = existing ? *existing : absent();
  Json log = {{"roomId", input.roomId},
              {"matchId", textOrNull(input.matchId, member(previous, "matchId"))},
              {"protocol", "v2"},
              {"viewerPlayerId", textOrNull(input.viewerPlayerId, member(previous, "viewerPlayerId"))},
              {"capturedAt",
               existing && member(*existing, "capturedAt").is_string() ? member(*existing, "capturedAt") : Json(at)},
              {"updatedAt", at},
              {"entries", Json::array()}};
  // The log's size is its frame plus its entries and the commas between them; the oldest entries go
  // first until it fits.
  std::size_t total = compactJsonSize(log);
  std::vector<std::size_t> sizes;
  sizes.reserve(entries.size());
  for (const Json& kept : entries) {
    sizes.push_back(compactJsonSize(kept));
    total += sizes.back() + (sizes.size() > 1 ? 1 : 0);
  }
  std::size_t drop = 0;
  while (total > kMatchLogMaxBytes && drop < entries.size()) {
    total -= sizes[drop] + (entries.size() - drop > 1 ? 1 : 0);
    ++drop;
  }
  entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(drop));
  log["entries"] = std::move(entries);
  storage->write(matchLogKey(input.roomId), compactJson(log));

  std::vector<std::string> newHistory;
  for (const auto& room : oldHistory) {
    if (room != input.roomId) newHistory.push_back(room);
  }
  newHistory.push_back(input.roomId);
  newHistory = lastRooms(std::move(newHistory));
  for (const auto& room : oldHistory) {
    if (std::find(newHistory.begin(), newHistory.end(), room) == newHistory.end()) storage->remove(matchLogKey(room));
  }
  Json roomIds = Json::array();
  std::vector<std::string> seen;
  for (const auto& room : newHistory) {
    if (room.empty() || std::find(seen.begin(), seen.end(), room) != seen.end()) continue;
    seen.push_back(room);
    roomIds.push_back(room);
  }
  storage->write(kMatchLogHistoryKey, compactJson(Json{{"schemaVersion", 1}, {"roomIds", std::move(roomIds)}}));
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
  const auto log = readRoomLog(*storage, roomId);
  if (!log) return std::nullopt;
  Json entries = Json::array();
  for (const Json& entry : member(*log, "entries")) {
    if (!entry.is_object()) continue;
    Json clean = entry;
    clean["payload"] = sanitizeData(member(entry, "payload"));
    entries.push_back(std::move(clean));
  }
  return Json{
      {"roomId", member(*log, "roomId")},
      {"matchId", member(*log, "matchId").is_string() ? member(*log, "matchId") : Json(nullptr)},
      {"protocol", "v2"},
      {"viewerPlayerId", member(*log, "viewerPlayerId").is_string() ? member(*log, "viewerPlayerId") : Json(nullptr)},
      {"capturedAt", member(*log, "capturedAt").is_string() ? member(*log, "capturedAt") : Json(nullptr)},
      {"entries", std::move(entries)}};
}

}  // namespace lumenfall::core
