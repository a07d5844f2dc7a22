// The state of the issue report page: the typed title and description, the submission in flight, its
// outcome and the report id kept across retries until one succeeds.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "client/core/client_log.h"
#include "client/core/storage.h"
#include "client/core/value_checks.h"
#include "client/platform/http.h"
#include "client/platform/platform.h"
#include "client/platform/random_source.h"
#include "client/platform/timers.h"

namespace lumenfall::app {

inline constexpr double kIssueReportTimeoutMs = 15000;

inline constexpr std::string_view kReportInvalidAddress = "当前服务地址无效，无法提交报告。";
inline constexpr std::string_view kReportTooLargeLocally = "报告超出 2 MiB 上限，请缩短描述后重试。";
inline constexpr std::string_view kReportTooLarge = "报告超过服务器允许的大小，请缩短描述后重试。";
inline constexpr std::string_view kReportTooMany = "提交过于频繁，请稍后再试。";
inline constexpr std::string_view kReportUnavailable = "问题上报服务暂不可用，请稍后重试。";
inline constexpr std::string_view kReportNetworkFailure = "网络错误，无法连接当前游戏服务器，请检查网络后重试。";
// "{message} 可保留内容后重试。"
inline constexpr std::string_view kReportRetrySuffix = " 可保留内容后重试。";

// The failure message of a service answer that is not a success.
std::string reportStatusMessage(int status);

// What the controller hands the page.
struct IssueReportContext {
  std::string serverAddress;  // as the client uses it (may be a ws: address)
  std::string playerName;
  std::optional<std::string> roomId;
  std::optional<std::string> playerId;
  bool inMatch = false;
};

struct IssueReportServices {
  core::Storage* storage;  // local storage, for the match log
  platform::HttpClient& http;
  platform::Timers& timers;
  platform::RandomSource& random;
  const core::ClientLog& log;
  platform::ClientEnvironment environment;
  bool insideHost = false;
};

// The match log the report would carry, and the room it belongs to.
struct AttachedMatchLog {
  std::string roomId;
  core::Json log;
};

class IssueReportPage {
 public:
  struct Outcome {
    bool success = false;
    std::string text;  // the status line or the alert, as shown
  };

  IssueReportPage(IssueReportServices services, std::function<void()> onChange);
  ~IssueReportPage();
  IssueReportPage(const IssueReportPage&) = delete;
  IssueReportPage& operator=(const IssueReportPage&) = delete;

  const std::string& title() const { return title_; }
  const std::string& description() const { return description_; }
  void setTitle(std::string title);
  void setDescription(std::string description);
  bool submitting() const { return submitting_; }
  bool canSubmit() const;
  const std::optional<Outcome>& outcome() const { return outcome_; }
  const std::optional<std::string>& rememberedReportId() const { return reportId_; }

  const core::ClientLog& clientLog() const { return services_.log; }
  // The room chosen for the report (given room, else the active one) when a match is involved.
  std::optional<AttachedMatchLog> attachedMatchLog(const IssueReportContext& context) const;
  // The address shown beside the button: the normalised base, or the raw text when it has none.
  static std::string displayedAddress(std::string_view serverAddress);

  // Builds and posts the report once; nothing happens while one is in flight or without a title.
  void submit(const IssueReportContext& context);

 private:
  void finish(Outcome outcome);

  IssueReportServices services_;
  std::function<void()> onChange_;
  std::string title_;
  std::string description_;
  bool submitting_ = false;
  std::optional<Outcome> outcome_;
  std::optional<std::string> reportId_;
  // Answers that arrive after the page is gone are dropped.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumenfall::app
