// The issue report page: the form, the submission outcome and the panel of what goes with the report.
#pragma once

#include <functional>

#include "client/app/diagnostics/issue_report_page.h"
#include "client/ui/node.h"

namespace lumenfall::app {

// `rerender` runs after typing (the counters and the button follow the text).
ui::Node issueReportView(IssueReportPage& page, const IssueReportContext& context,
                         const std::function<void()>& rerender);

}  // namespace lumenfall::app
