// A page for tests that reports problems when the test says so.
#pragma once

#include "client/platform/diagnostic_capture.h"

namespace lumenfall::platform {

class FakeDiagnosticCapture : public DiagnosticCapture {
 public:
  std::function<void()> install(std::function<void(const CapturedProblem&)> handler) override {
    handler_ = std::move(handler);
    ++installs;
    return [this] {
      handler_ = nullptr;
      ++removals;
    };
  }
  // False when no handler is installed (the problem is then lost, as on a page without capture).
  bool report(const CapturedProblem& problem) {
    if (!handler_) return false;
    handler_(problem);
    return true;
  }

  int installs = 0;
  int removals = 0;

 private:
  std::function<void(const CapturedProblem&)> handler_;
};

}  // namespace lumenfall::platform
