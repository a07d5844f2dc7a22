// The issue report a player sends from the issue report page: built from the typed text and the
// diagnostic logs, redacted, bounded field by field and clipped to 2 MiB as a whole.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/client_log.h"
#include "client/core/value_checks.h"
#include "lumenfall_version.h"

namespace lumenfall::app {

inline constexpr std::string_view kAppVersion = lumenfall::kVersion;
inline constexpr std::size_t kReportMaxBytes = 2097152;
inline constexpr std::size_t kReportTitleUnits = 120;
inline constexpr std::size_t kReportDescriptionUnits = 4000;
inline constexpr std::string_view kReportDefaultLocale = "zh-CN";
inline constexpr std::string_view kIssueReportsPath = "/api/issue-reports";

struct IssueReportContent {
  std::string reportId;
  std::string createdAt;
  std::string title;        // as typed; trimmed and bounded when built
  std::string description;  // as typed
  std::string platform;     // desktop-windows, desktop-macos, desktop-linux or web
  std::string userAgent;
  std::string serverUrl;  // the submission address as displayed
  std::string locale;
  std::optional<std::string> playerName;
  std::optional<std::string> roomId;
  std::optional<std::string> playerId;
  std::vector<core::LogEntry> clientLog;
  std::optional<core::Json> matchLog;  // as read from the match log
};

// The report document, every field redacted and bounded.
core::Json buildIssueReport(const IssueReportContent& content);
// Drops client log entries from the oldest, then match log entries, while the report's JSON exceeds
// 2 MiB. False when it still does with both lists empty.
bool clipIssueReport(core::Json& report);

// The room service base the report goes to: `ws:`/`wss:` become `http:`/`https:`, a final `/ws` or
// `/api/cards` segment, the query, the fragment and a trailing slash are dropped. None when the address
// is blank or not an http(s) address.
std::optional<std::string> issueReportBase(std::string_view address);

// Which desktop the client runs on, from the browser's own words; always `web` outside the host.
std::string reportPlatform(bool insideHost, std::string_view userAgent, std::string_view platform);

// A version 4 UUID written from 16 random bytes (version and variant bits set).
std::string uuidFromBytes(std::array<std::uint8_t, 16> bytes);

}  // namespace lumenfall::app
