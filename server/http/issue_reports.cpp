/*
 * Checks reports, keeps them in memory and hands them over in one go. submit tests size, form, id,
 * duplicates, rate and room in that order, and only a report that passes them all changes the
 * counts. An id is remembered until collect runs, so the same report is accepted anew after that.
 */
#include "server/http/issue_reports.h"

namespace lumenfall::server {
namespace {

IssueReportAnswer refusal(int status, std::string error) {
  return {status, {{"error", std::move(error)}}, {}};
}

}  // namespace

IssueReportAnswer IssueReportStore::submit(std::string_view body, Clock::time_point now) {
  if (body.size() > limits_.maxReportBytes) return refusal(413, "report too large");
  Json report = Json::parse(body, nullptr, false);
  if (report.is_discarded() || !report.is_object()) return refusal(400, "report must be a JSON object");
  const auto id = report.find("reportId");
  if (id == report.end() || !id->is_string() || !isUuidText(id->get_ref<const std::string&>())) {
    return refusal(400, "reportId must be a lower-case UUID");
  }
  const std::string reportId = id->get<std::string>();
  // A retry of a report already kept succeeds without counting against the limits.
  if (ids_.contains(reportId)) return {200, {{"reportId", reportId}, {"duplicate", true}}, {}};

  while (!recent_.empty() && now - recent_.front() >= limits_.window) recent_.pop_front();
  if (recent_.size() >= limits_.maxPerWindow) {
    // Rounded up so that a client does not come back too early: with a 60 s window and the oldest
    // entry 12.3 s old, 47.7 s becomes 48.
    const auto wait = std::chrono::ceil<std::chrono::seconds>(limits_.window - (now - recent_.front()));
    IssueReportAnswer answer = refusal(429, "too many reports");
    answer.retryAfter = std::max(wait, std::chrono::seconds(1));
    return answer;
  }
  if (reports_.size() >= limits_.maxReports || storedBytes_ + body.size() > limits_.maxStoredBytes) {
    return refusal(503, "report queue is full");
  }
  recent_.push_back(now);
  storedBytes_ += body.size();
  ids_.insert(reportId);
  reports_.push_back({reportId, std::move(report), body.size()});
  return {201, {{"reportId", reportId}, {"duplicate", false}}, {}};
}

std::vector<Json> IssueReportStore::collect() {
  std::vector<Json> out;
  out.reserve(reports_.size());
  for (auto& kept : reports_) out.push_back(std::move(kept.report));
  // The recent submission times are left alone, so collecting frees room but does not reset the
  // rate limit.
  reports_.clear();
  ids_.clear();
  storedBytes_ = 0;
  return out;
}

}  // namespace lumenfall::server
