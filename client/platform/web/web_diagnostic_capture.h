#pragma once

#include <string>

#include "client/platform/diagnostic_capture.h"

namespace lumenfall::platform::web {

// The early capture script of index.html (window.lumenfallDiagnostics), reached through the glue.
class WebDiagnosticCapture : public DiagnosticCapture {
 public:
  ~WebDiagnosticCapture() override;
  std::function<void()> install(std::function<void(const CapturedProblem&)> handler) override;

  // Entry point for the glue: one problem as the JSON the capture script wrote.
  static void deliver(const std::string& problemJson);

 private:
  std::function<void(const CapturedProblem&)> handler_;
};

}  // namespace lumenfall::platform::web
