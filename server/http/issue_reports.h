#pragma once
// Issue reports kept in memory until they are collected, with the three refusals clients know: too large
// (413), too many in a short time (429) and no room left (503).
#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <unordered_set>
#include <vector>

#include "server/core/json_checks.h"

namespace lumenfall::server {

struct IssueReportLimits {
  std::size_t maxReportBytes = std::size_t{2} * 1024 * 1024;  // what a client sends at most
  std::size_t maxReports = 200;
  std::size_t maxStoredBytes = std::size_t{64} * 1024 * 1024;
  std::size_t maxPerWindow = 20;
  std::chrono::seconds window{60};
};

struct IssueReportAnswer {
  int status = 0;
  Json body;
  std::chrono::seconds retryAfter{0};  // set with 429
};

class IssueReportStore {
 public:
  using Clock = std::chrono::steady_clock;

  explicit IssueReportStore(IssueReportLimits limits) : limits_(limits) {}

  IssueReportAnswer submit(std::string_view body, Clock::time_point now);
  // Hands over every kept report and forgets them.
  std::vector<Json> collect();
  std::size_t size() const { return reports_.size(); }
  const IssueReportLimits& limits() const { return limits_; }

 private:
  struct Kept {
    std::string reportId;
    Json report;
    std::size_t bytes = 0;
  };

  IssueReportLimits limits_;
  std::deque<Kept> reports_;
  std::unordered_set<std::string> ids_;
  std::size_t storedBytes_ = 0;
  std::deque<Clock::time_point> recent_;
};

}  // namespace lumenfall::server
