// The match log: for each of the last five rooms, a bounded journal of what the protocol v2 match
// client saw and did, kept in local storage for issue reports. The protocol v2 session writes it, the
// issue report page reads it. Every operation does nothing without storage and swallows every storage
// or parsing failure: a diagnostic journal never disturbs a match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/core/storage.h"
#include "client/core/value_checks.h"

namespace lumenfall::core {

inline constexpr std::string_view kMatchLogSettingsKey = "lumenfall.desktop-client.match-log-settings.v1";
inline constexpr std::string_view kMatchLogHistoryKey = "lumenfall.desktop-client.match-log-history.v1";
inline constexpr std::string_view kMatchLogKeyPrefix = "lumenfall.desktop-client.match-log.v1.";
inline constexpr std::size_t kMatchLogMaxRooms = 5;
inline constexpr std::size_t kMatchLogMaxEntries = 5000;
inline constexpr std::size_t kMatchLogMaxBytes = 1048576;
inline constexpr std::size_t kMatchLogMaxPayloadBytes = 65536;

// The kinds the protocol v2 session writes.
namespace match_log_kind {
inline constexpr std::string_view kStatus = "status";
inline constexpr std::string_view kCommand = "command";
inline constexpr std::string_view kReceipt = "receipt";
inline constexpr std::string_view kProjection = "projection";
inline constexpr std::string_view kEvent = "event";
inline constexpr std::string_view kError = "error";
}  // namespace match_log_kind

struct MatchLogAppend {
  std::string roomId;
  std::optional<std::string> matchId;         // kept from earlier entries when not given
  std::optional<std::string> viewerPlayerId;  // likewise
  std::string kind;
  std::optional<std::int64_t> stateVersion;
  std::optional<std::int64_t> eventSeq;
  std::optional<std::string> at;  // used when it is a date, else the time of appending
  Json payload = Json::object();  // sanitised before it is kept
};

// The storage key of a room's log: the prefix and the room id in URI component encoding.
std::string matchLogKey(std::string_view roomId);

// Appends one entry to the room's log (`nowMs` is the time of appending), bounds the log, makes the
// room the most recently written one and forgets the logs of rooms beyond the last five.
void appendMatchLog(Storage* storage, const MatchLogAppend& entry, double nowMs);

// The room whose match is running, as the session last said; null clears it.
void setActiveMatchRoom(Storage* storage, const std::optional<std::string>& roomId);
void clearActiveMatchRoom(Storage* storage);
std::optional<std::string> activeMatchRoom(Storage* storage);

// The room's log ({roomId, matchId, protocol, viewerPlayerId, capturedAt, entries}) with every payload
// sanitised again, or none when the room has no readable log.
std::optional<Json> readMatchLog(Storage* storage, std::string_view roomId);

}  // namespace lumenfall::core
