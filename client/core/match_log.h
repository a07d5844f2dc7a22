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
#include <vector>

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

// The log of the room being written, held in memory between writes. The stored log is one JSON text of
// up to a mebibyte, so reading, parsing and rewriting it for every packet made a resumed match of a few
// hundred events freeze the page for half a minute: here an entry costs its own size, and the stored
// copy is rewritten by `flush()`, which the owner calls when a burst of packets is over. Until then the
// entries are not lost to readers: reading a match log first flushes every journal of that storage.
class MatchLogJournal {
 public:
  explicit MatchLogJournal(Storage* storage);
  ~MatchLogJournal();  // flushes
  MatchLogJournal(const MatchLogJournal&) = delete;
  MatchLogJournal& operator=(const MatchLogJournal&) = delete;

  // Adds one entry to the room's log (`nowMs` is the time of appending) and bounds it; an entry of
  // another room first writes out the one held.
  void append(const MatchLogAppend& entry, double nowMs);
  // Writes the held log, makes its room the most recently written one and forgets the logs of rooms
  // beyond the last five. Does nothing when nothing was appended since the last flush.
  void flush();
  bool unwritten() const { return unwritten_; }
  Storage* storage() const { return storage_; }

 private:
  void load(const std::string& roomId);

  Storage* storage_;
  std::optional<std::string> roomId_;
  Json header_;                       // the log without its entries
  std::vector<std::string> entries_;  // compact JSON, oldest first
  std::size_t entryBytes_ = 0;
  bool unwritten_ = false;
};

// Appends one entry and writes the room's log at once (a journal of one entry).
void appendMatchLog(Storage* storage, const MatchLogAppend& entry, double nowMs);

// The room whose match is running, as the session last said; null clears it.
void setActiveMatchRoom(Storage* storage, const std::optional<std::string>& roomId);
void clearActiveMatchRoom(Storage* storage);
std::optional<std::string> activeMatchRoom(Storage* storage);

// The room's log ({roomId, matchId, protocol, viewerPlayerId, capturedAt, entries}) with every payload
// sanitised again, or none when the room has no readable log.
std::optional<Json> readMatchLog(Storage* storage, std::string_view roomId);

}  // namespace lumenfall::core
