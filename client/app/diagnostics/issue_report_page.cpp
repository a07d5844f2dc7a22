/*
 * Runs the issue report page: it holds the typed text, gathers logs and context into a report,
 * posts it and keeps the outcome for display. submit makes its checks first and then marks the
 * page as submitting; the response or the timeout ends in finish, which clears that mark. One
 * report id is kept across failed attempts and dropped after a success. alive_ is shared with the
 * pending callback, so a response that arrives after the page is destroyed is ignored.
 */
#include "client/app/diagnostics/issue_report_page.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include "client/app/diagnostics/issue_report.h"
#include "client/cards/timeout_race.h"
#include "client/core/compact_json.h"
#include "client/core/iso_time.h"
#include "client/core/match_log.h"

namespace lumenfall::app {
namespace {

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string newReportId(platform::RandomSource& random) {
  std::string uuid = lowerCase(random.randomUuid());
  // An empty result from the random source falls back to an id made from sixteen drawn bytes.
  if (!uuid.empty()) return uuid;
  std::array<std::uint8_t, 16> bytes{};
  // A draw of 0.5 gives byte 128. The clamp keeps a draw of exactly 1.0, which would give 256,
  // within a byte.
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(std::clamp(std::floor(random.random() * 256), 0.0, 255.0));
  return uuidFromBytes(bytes);
}

// Returns the text as it was, untrimmed; trimming serves only the blank test.
std::optional<std::string> nonBlank(const std::optional<std::string>& text) {
  if (!text || core::trimWhiteSpace(*text).empty()) return std::nullopt;
  return text;
}

}  // namespace

std::string reportStatusMessage(int status) {
  switch (status) {
    case 413:
      return std::string(kReportTooLarge);
    case 429:
      return std::string(kReportTooMany);
    case 503:
      return std::string(kReportUnavailable);
    default:
      return "服务器未能接收报告（HTTP " + std::to_string(status) + "），请稍后重试。";
  }
}

IssueReportPage::IssueReportPage(IssueReportServices services, std::function<void()> onChange)
    : services_(std::move(services)), onChange_(std::move(onChange)) {}

// Tells a callback still waiting for its response to stop before it touches this object.
IssueReportPage::~IssueReportPage() {
  *alive_ = false;
}

void IssueReportPage::setTitle(std::string title) {
  title_ = std::move(title);
}

void IssueReportPage::setDescription(std::string description) {
  description_ = std::move(description);
}

// Also the guard at the top of submit, so a second call while a request is pending does nothing.
bool IssueReportPage::canSubmit() const {
  return !submitting_ && !core::trimWhiteSpace(title_).empty();
}

std::optional<AttachedMatchLog> IssueReportPage::attachedMatchLog(const IssueReportContext& context) const {
  if (!context.inMatch) return std::nullopt;
  // A room named in the context wins over the stored active match. If the chosen room has no log,
  // nothing is attached and no other room is tried.
  std::optional<std::string> room;
  if (context.roomId && !core::trimWhiteSpace(*context.roomId).empty()) {
    room = std::string(core::trimWhiteSpace(*context.roomId));
  } else {
    room = core::activeMatchRoom(services_.storage);
  }
  if (!room) return std::nullopt;
  auto log = core::readMatchLog(services_.storage, *room);
  if (!log) return std::nullopt;
  return AttachedMatchLog{*room, std::move(*log)};
}

std::string IssueReportPage::displayedAddress(std::string_view serverAddress) {
  return issueReportBase(serverAddress).value_or(std::string(serverAddress));
}

void IssueReportPage::submit(const IssueReportContext& context) {
  if (!canSubmit()) return;
  // Made once and reused on a retry, so repeated attempts at one report carry the same id.
  if (!reportId_) reportId_ = newReportId(services_.random);
  const auto base = issueReportBase(context.serverAddress);
  // This failure returns before submitting_ is set, so the page can be submitted again at once.
  if (!base) {
    outcome_ = Outcome{false, std::string(kReportInvalidAddress) + std::string(kReportRetrySuffix)};
    if (onChange_) onChange_();
    return;
  }

  IssueReportContent content;
  content.reportId = *reportId_;
  content.createdAt = core::isoTime(services_.timers.now());
  content.title = std::string(core::trimWhiteSpace(title_));
  content.description = description_;
  content.platform =
      reportPlatform(services_.insideHost, services_.environment.userAgent, services_.environment.platform);
  content.userAgent = services_.environment.userAgent;
  content.serverUrl = displayedAddress(context.serverAddress);
  content.locale =
      services_.environment.language.empty() ? std::string(kReportDefaultLocale) : services_.environment.language;
  content.playerName = nonBlank(context.playerName);
  const auto attached = attachedMatchLog(context);
  // The attached log's room takes precedence, so the report names the room its log was read for
  // even when the context names none.
  content.roomId = nonBlank(attached ? std::optional<std::string>(attached->roomId) : context.roomId);
  content.playerId = nonBlank(context.playerId);
  content.clientLog = services_.log.entries();
  if (attached) content.matchLog = attached->log;

  core::Json report = buildIssueReport(content);
  if (!clipIssueReport(report)) {
    outcome_ = Outcome{false, std::string(kReportTooLargeLocally) + std::string(kReportRetrySuffix)};
    if (onChange_) onChange_();
    return;
  }

  // Set before onChange_ and fetch, so the view can show the pending state and a response
  // delivered while fetch is still running is not overwritten by a late flag.
  submitting_ = true;
  outcome_.reset();
  if (onChange_) onChange_();
  platform::HttpRequest request;
  request.method = "POST";
  request.url = *base + std::string(kIssueReportsPath);
  request.headers = {{"content-type", "application/json"}};
  request.body = core::compactJson(report);
  platform::HttpResponse timedOut;
  timedOut.failure = "timed out";
  std::weak_ptr<bool> alive = alive_;
  // Copied now because a success clears reportId_ before the message is built.
  const std::string shownId = reportId_->substr(0, 8);
  services_.http.fetch(std::move(request), cards::raceAgainstTimeout<platform::HttpResponse>(
                                               services_.timers, kIssueReportTimeoutMs, timedOut,
                                               [this, alive, shownId](platform::HttpResponse response) {
                                                 const auto still = alive.lock();
                                                 if (!still || !*still) return;
                                                 if (response.isSuccess()) {
                                                   // Cleared before finish, so a submit made from
                                                   // onChange_ already gets a new id.
                                                   reportId_.reset();
                                                   finish({true, "已提交，编号 " + shownId});
                                                   return;
                                                 }
                                                 // Without a received response there is no HTTP
                                                 // status to explain, so a general network message is
                                                 // used instead.
                                                 const std::string message = response.received
                                                                                 ? reportStatusMessage(response.status)
                                                                                 : std::string(kReportNetworkFailure);
                                                 finish({false, message + std::string(kReportRetrySuffix)});
                                               }));
}

void IssueReportPage::finish(Outcome outcome) {
  // Cleared before onChange_ runs, so a view that asks canSubmit there is no longer held back by
  // this request.
  submitting_ = false;
  outcome_ = std::move(outcome);
  if (onChange_) onChange_();
}

}  // namespace lumenfall::app
