/*
 * Turns the state of an issue report page into the node tree the player sees. The view keeps
 * nothing itself: text, submission state and outcome come from the page, and typing goes back
 * through the page's setters before a rerender brings the counters and the button up to date.
 * Submitting hands the page the context this render was built with. The side panel asks the same
 * page which logs would go along and previews the tail of each. The input and submit handlers hold
 * the page by reference, so it has to outlive the tree.
 */
#include "client/app/diagnostics/issue_report_view.h"

#include <string>

#include "client/core/json_access.h"

namespace lumenfall::app {

using namespace ui;

namespace {

constexpr std::string_view kQueueNote = "报告先进入游戏服务器的内存队列；服务重启后，尚未拉取的报告会丢失。";
// Shared by both log previews; the counts in the attachment list are full totals and ignore it.
constexpr std::size_t kPreviewCount = 5;

std::string count(std::size_t n) {
  return std::to_string(n);
}

// Walks the returned entries from the back, so the last one is shown first: with five entries,
// shown 0 reads index 4 and shown 4 reads index 0. The keys are display positions, not identities
// of log entries.
Node clientLogPreview(const core::ClientLog& log) {
  const auto entries = log.lastEntries(kPreviewCount);
  std::vector<Node> items;
  for (std::size_t shown = 0; shown < entries.size(); ++shown) {
    const auto& entry = entries[entries.size() - 1 - shown];
    items.push_back(el("li", {key(count(shown))},
                       {el("span", {cls("log-level")}, {text(std::string(core::logLevelName(entry.level)))}), text(" "),
                        el("span", {cls("log-source")}, {text(entry.source)}), text(" "),
                        el("span", {cls("log-message")}, {text(entry.message)})}));
  }
  Node body = items.empty() ? el("p", {cls("empty")}, {text("暂无客户端日志")})
                            : el("ol", {cls("log-preview")}, std::move(items));
  return el("div", {cls("preview-group")}, {el("h4", {}, {text("客户端日志")}), std::move(body)});
}

// Gets the whole entry array, so the loop applies the preview limit itself. With 12 entries it
// reads indexes 11 down to 7. The check against the size also keeps the unsigned subtraction from
// wrapping when there are fewer than five.
Node matchLogPreview(const core::Json& log) {
  const auto& entries = core::itemsOf(core::member(log, "entries"));
  std::vector<Node> items;
  for (std::size_t shown = 0; shown < kPreviewCount && shown < entries.size(); ++shown) {
    const auto& entry = entries[entries.size() - 1 - shown];
    items.push_back(
        el("li", {key(count(shown))},
           {el("span", {cls("log-kind")}, {text(std::string(core::textOf(core::member(entry, "kind"))))}), text(" "),
            el("span", {cls("log-time")}, {text(std::string(core::textOf(core::member(entry, "at"))))})}));
  }
  Node body = items.empty() ? el("p", {cls("empty")}, {text("暂无对局日志")})
                            : el("ol", {cls("log-preview")}, std::move(items));
  return el("div", {cls("preview-group")}, {el("h4", {}, {text("对局日志")}), std::move(body)});
}

// Asks for the match log once and uses that one result for both the count line and the preview, so
// the two agree. Without a match log the line says so and the preview holds the client log alone.
Node attachmentsPanel(const IssueReportPage& page, const IssueReportContext& context) {
  const auto attached = page.attachedMatchLog(context);
  const std::string matchLine = attached ? "对局日志 " +
                                               count(core::itemsOf(core::member(attached->log, "entries")).size()) +
                                               " 条（房间 " + attached->roomId + "）"
                                         : std::string("当前未在对局中，不附带对局日志。");
  std::vector<Node> preview{el("summary", {}, {text("展开预览前几条")}), clientLogPreview(page.clientLog())};
  if (attached) preview.push_back(matchLogPreview(attached->log));
  return el("aside", {ariaLabel("随报告提交的日志"), cls("report-attachments")},
            {el("h3", {}, {text("将附带的内容")}),
             el("ul", {cls("attachment-facts")},
                {el("li", {}, {text("客户端日志 " + count(page.clientLog().entryCount()) + " 条")}),
                 el("li", {}, {text(matchLine)})}),
             el("details", {cls("attachment-preview")}, std::move(preview))});
}

// The id is the field id plus "-count", and the field's aria-describedby names that same string,
// so change both together. Live announcements are off because the number changes with the typing.
Node counter(const std::string& fieldId, std::size_t units, std::size_t max) {
  return el("span", {cls("counter"), id(fieldId + "-count"), attr("aria-live", "off")},
            {text(count(units) + "/" + count(max))});
}

}  // namespace

Node issueReportView(IssueReportPage& page, const IssueReportContext& context, const std::function<void()>& rerender) {
  const std::string address = IssueReportPage::displayedAddress(context.serverAddress);
  // The title is measured without its surrounding white space, the description exactly as typed: "
  // ab " counts 2 as a title and 5 as a description. Both count UTF-16 units, the unit the
  // maxlength attribute uses, so a character outside the basic plane counts 2.
  const auto titleUnits = core::utf16Length(core::trimWhiteSpace(page.title()));
  const auto descriptionUnits = core::utf16Length(page.description());

  std::vector<Node> actions{
      el("button", {attr("type", "submit"), cls("primary"), disabled(!page.canSubmit())},
         {text(page.submitting() ? "正在提交…" : "提交报告")}),
      el("span", {cls("report-target"), title(address)}, {text("提交到 " + address)}),
  };
  std::vector<Node> formChildren{
      el("div", {cls("field")},
         {el("label", {attr("for", "issue-title")},
             {text("标题"), el("span", {cls("required-mark"), attr("aria-hidden", "true")}, {text("*")})}),
          el("input", {id("issue-title"), attr("type", "text"), flag("required", true), attr("aria-required", "true"),
                       attr("maxlength", count(120)), attr("placeholder", "简要说明问题"), attr("autocomplete", "off"),
                       attr("aria-describedby", "issue-title-count"), value(page.title()),
                       onInput([&page, rerender](const Event& event) {
                         page.setTitle(event.value);
                         rerender();
                       })}),
          counter("issue-title", titleUnits, 120)}),
      el("div", {cls("field")},
         {el("label", {attr("for", "issue-description")}, {text("描述")}),
          el("textarea", {id("issue-description"), attr("rows", "8"), attr("maxlength", count(4000)),
                          attr("placeholder", "说明复现步骤、预期结果与实际结果"),
                          attr("aria-describedby", "issue-description-count"), value(page.description()),
                          onInput([&page, rerender](const Event& event) {
                            page.setDescription(event.value);
                            rerender();
                          })}),
          counter("issue-description", descriptionUnits, 4000)}),
      el("div", {cls("form-actions")}, std::move(actions)),
  };
  // Success is a polite status message, while a failure takes the alert role, which screen readers
  // announce at once. Before there is an outcome, no element is added.
  if (const auto& outcome = page.outcome()) {
    formChildren.push_back(
        outcome->success
            ? el("p", {role("status"), attr("aria-live", "polite"), cls("report-outcome")}, {text(outcome->text)})
            : el("p", {role("alert"), cls("alert report-outcome")}, {text(outcome->text)}));
  }

  // The submit handler owns a copy of the context, so a report uses the address and room of this
  // render. The novalidate attribute turns off the browser's own checks, which leaves the title
  // requirement to the page.
  return el("section", {ariaLabel("问题上报"), cls("issue-report-page")},
            {el("div", {cls("issue-report-main")},
                {el("header", {cls("issue-report-header")},
                    {el("h2", {}, {text("问题上报")}), el("p", {cls("lead")}, {text(std::string(kQueueNote))})}),
                 el("form",
                    {cls("issue-report-form"), ariaLabel("问题描述"), attr("novalidate", ""),
                     onSubmit([&page, context](const Event&) { page.submit(context); })},
                    std::move(formChildren))}),
             attachmentsPanel(page, context)});
}

}  // namespace lumenfall::app
