/*
 * Assembles an issue report as JSON, cuts it down to the size limit, and derives the address,
 * platform name and id that go with it. buildIssueReport converts the logs through reportLogEntry
 * and reportMatchLog, which replace oversized data with a marker. clipIssueReport then works on
 * that finished document, so it has to run second and relies on its clientLog and matchLog
 * members. No state is kept between calls.
 */
#include "client/app/diagnostics/issue_report.h"

#include <algorithm>
#include <cctype>

#include "client/core/compact_json.h"
#include "client/core/diagnostic_redaction.h"
#include "client/core/json_access.h"
#include "client/core/match_log.h"
#include "client/core/service_address.h"

namespace lumenfall::app {
namespace {

using core::Json;

constexpr std::size_t kClientFieldUnits = 512;
constexpr std::size_t kAppVersionUnits = 64;
constexpr std::size_t kLocaleUnits = 32;
constexpr std::size_t kPlayerFieldUnits = 64;

// Redacts before cutting: a cut made first could split a sensitive value and leave a piece that
// redaction no longer recognises.
std::string bounded(std::string_view text, std::size_t units) {
  return core::firstUtf16Units(core::redactText(text), units);
}

bool containsIgnoringCase(std::string_view text, std::string_view word) {
  // The casts matter because tolower has undefined behaviour for a negative char, which bytes of
  // non-ASCII text can be.
  const auto it = std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
  return it != text.end();
}

Json reportLogEntry(const core::LogEntry& entry) {
  Json out = {{"at", entry.at},
              {"level", core::logLevelName(entry.level)},
              {"source", core::firstUtf16Units(entry.source, core::kClientLogSourceUnits)},
              {"message", bounded(entry.message, core::kClientLogMessageUnits)}};
  if (entry.data) {
    Json data = core::sanitizeData(*entry.data);
    // Measured after sanitizing, so originalBytes in the marker is the size of the sanitized data,
    // not of what was logged. Oversized data is replaced whole, since cutting JSON partway would
    // leave it invalid.
    const std::size_t bytes = core::compactJsonSize(data);
    if (bytes > core::kClientLogMaxDataBytes) data = {{"diagnosticDataTruncated", true}, {"originalBytes", bytes}};
    out["data"] = std::move(data);
  }
  return out;
}

Json reportMatchLog(const Json& log) {
  const auto& stored = core::itemsOf(core::member(log, "entries"));
  // Keeps the newest entries: a log three over the limit makes first 3 and skips the three oldest.
  // Entries that are not objects are dropped afterwards, so the result can hold fewer than the
  // limit.
  const std::size_t first = stored.size() > core::kMatchLogMaxEntries ? stored.size() - core::kMatchLogMaxEntries : 0;
  Json entries = Json::array();
  for (std::size_t i = first; i < stored.size(); ++i) {
    Json entry = stored[i];
    if (!entry.is_object()) continue;
    Json payload = core::sanitizeData(core::member(entry, "payload"));
    const std::size_t bytes = core::compactJsonSize(payload);
    if (bytes > core::kMatchLogMaxPayloadBytes) {
      payload = {{"diagnosticPayloadTruncated", true}, {"originalBytes", bytes}};
    }
    entry["payload"] = std::move(payload);
    entries.push_back(std::move(entry));
  }
  return {{"roomId", core::member(log, "roomId")},
          {"matchId", core::member(log, "matchId")},
          {"protocol", "v2"},
          {"viewerPlayerId", core::member(log, "viewerPlayerId")},
          {"capturedAt", core::member(log, "capturedAt")},
          {"entries", std::move(entries)}};
}

// Drops entries of `list` from the oldest while `total` (the report's size) exceeds the limit.
void dropOldest(Json& list, std::size_t& total) {
  // Sizes are measured once up front, so each drop is a subtraction rather than a new
  // serialization of the whole report.
  std::vector<std::size_t> sizes;
  sizes.reserve(list.size());
  for (const Json& entry : list) sizes.push_back(core::compactJsonSize(entry));
  std::size_t drop = 0;
  while (total > kReportMaxBytes && drop < list.size()) {
    // Each entry except the last takes its separating comma with it. For entries of 10, 20 and 30
    // bytes the drops subtract 11, 21 and 30, together the 62 bytes between the brackets.
    total -= sizes[drop] + (list.size() - drop > 1 ? 1 : 0);
    ++drop;
  }
  list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(drop));
}

}  // namespace

Json buildIssueReport(const IssueReportContent& content) {
  Json player = Json::object();
  const auto addPlayerField = [&player](std::string_view name, const std::optional<std::string>& value) {
    // Missing and blank values leave the key out of player altogether; a value that is kept is not
    // trimmed here.
    if (value && !core::trimWhiteSpace(*value).empty()) player[std::string(name)] = bounded(*value, kPlayerFieldUnits);
  };
  addPlayerField("name", content.playerName);
  addPlayerField("roomId", content.roomId);
  addPlayerField("playerId", content.playerId);

  Json clientLog = Json::array();
  const std::size_t first =
      content.clientLog.size() > core::kClientLogMaxEntries ? content.clientLog.size() - core::kClientLogMaxEntries : 0;
  for (std::size_t i = first; i < content.clientLog.size(); ++i)
    clientLog.push_back(reportLogEntry(content.clientLog[i]));

  return {{"schemaVersion", 1},
          {"reportId", content.reportId},
          {"createdAt", content.createdAt},
          {"title", core::firstUtf16Units(core::trimWhiteSpace(core::redactText(content.title)), kReportTitleUnits)},
          {"description", bounded(content.description, kReportDescriptionUnits)},
          {"client",
           {{"appVersion", core::firstUtf16Units(kAppVersion, kAppVersionUnits)},
            {"platform", content.platform},
            {"userAgent", bounded(content.userAgent, kClientFieldUnits)},
            {"serverUrl", bounded(content.serverUrl, kClientFieldUnits)},
            {"locale", bounded(content.locale, kLocaleUnits)}}},
          {"player", std::move(player)},
          {"clientLog", std::move(clientLog)},
          {"matchLog", content.matchLog ? reportMatchLog(*content.matchLog) : Json(nullptr)}};
}

bool clipIssueReport(Json& report) {
  std::size_t total = core::compactJsonSize(report);
  if (total <= kReportMaxBytes) return true;
  dropOldest(report["clientLog"], total);
  // The match log is touched only when emptying the client log has not freed enough. is_object is
  // tested first because a report without a match log carries null there, and indexing null by key
  // would turn it into an object.
  if (total > kReportMaxBytes && report["matchLog"].is_object()) dropOldest(report["matchLog"]["entries"], total);
  return total <= kReportMaxBytes;
}

std::optional<std::string> issueReportBase(std::string_view address) {
  if (core::trimWhiteSpace(address).empty()) return std::nullopt;
  auto service = core::ServiceAddress::parse(address, "http");
  if (!service) return std::nullopt;
  return service->httpBase();
}

// The tests run in order and the first match wins. A platform of "MacIntel" gives desktop-macos
// and "Win32" gives desktop-windows; inside the host, words that match no test give web.
std::string reportPlatform(bool insideHost, std::string_view userAgent, std::string_view platform) {
  if (!insideHost) return "web";
  if (containsIgnoringCase(platform, "mac") || containsIgnoringCase(userAgent, "Macintosh") ||
      containsIgnoringCase(userAgent, "Mac OS X")) {
    return "desktop-macos";
  }
  if (containsIgnoringCase(platform, "win") || containsIgnoringCase(userAgent, "Windows")) return "desktop-windows";
  if (containsIgnoringCase(platform, "linux") || containsIgnoringCase(userAgent, "Linux")) return "desktop-linux";
  return "web";
}

std::string uuidFromBytes(std::array<std::uint8_t, 16> bytes) {
  // Byte 6 keeps its low four bits and byte 8 its low six, so 0xFF becomes 0x4F and 0xBF. The
  // other 122 bits pass through unchanged.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before these bytes give the 8-4-4-4-12 layout, 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0x0F];
  }
  return out;
}

}  // namespace lumenfall::app
