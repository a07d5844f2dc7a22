/*
 * Turns problems captured from the page into client log entries and ties the capture to the log's
 * storage. Captured values are first reduced to text; window problems log only the first value,
 * while console problems join them all and add the parsed arguments as data. Installation attaches
 * the storage and then starts the capture, and the returned operation undoes both in reverse
 * order.
 */
#include "client/platform/client_log_capture.h"

#include "client/core/diagnostic_redaction.h"

namespace lumenfall::platform {
namespace {

std::string textFormOf(const CapturedValue& value) {
  switch (value.kind) {
    case CapturedValue::Kind::Text:
      return core::redactText(value.text);
    case CapturedValue::Kind::Json: {
      const core::Json parsed = core::Json::parse(value.text, nullptr, false);
      // Parsing is told not to throw, so malformed JSON arrives as a discarded value and ends in
      // the unknown-error text below.
      if (parsed.is_discarded()) break;
      return core::textForm(parsed);
    }
    case CapturedValue::Kind::Unrepresentable:
      break;
  }
  return std::string(core::kUnknownError);
}

}  // namespace

void writeCapturedProblem(core::ClientLog& log, const CapturedProblem& problem) {
  switch (problem.kind) {
    case CapturedProblem::Kind::WindowError:
    case CapturedProblem::Kind::UnhandledRejection: {
      const std::string message =
          problem.values.empty() ? std::string(core::kUnknownError) : textFormOf(problem.values.front());
      log.write(core::LogLevel::Error, kWindowSource, message);
      return;
    }
    case CapturedProblem::Kind::ConsoleWarning:
    case CapturedProblem::Kind::ConsoleError: {
      std::string message;
      for (const auto& value : problem.values) {
        // Comparing addresses recognises the first value, so texts "a" and "b" become "a b"
        // without a leading space.
        if (&value != &problem.values.front()) message += ' ';
        message += textFormOf(value);
      }
      core::Json data = core::Json::object();
      if (problem.argumentsJson) {
        core::Json arguments = core::Json::parse(*problem.argumentsJson, nullptr, false);
        // The nested braces build an object with the single key args; without a parsed array, data
        // stays an empty object.
        if (arguments.is_array()) data = {{"args", std::move(arguments)}};
      }
      const auto level =
          problem.kind == CapturedProblem::Kind::ConsoleWarning ? core::LogLevel::Warn : core::LogLevel::Error;
      log.write(level, kConsoleSource, message, data);
      return;
    }
  }
}

std::function<void()> installClientLogCapture(core::ClientLog& log, DiagnosticCapture* capture,
                                              core::Storage* storage) {
  // This comes before the install, which may hand over already collected problems at once.
  log.attachStorage(storage);
  std::function<void()> removeCapture;
  if (capture)
    removeCapture = capture->install([&log](const CapturedProblem& problem) { writeCapturedProblem(log, problem); });
  // The storage belongs to whoever installed the capture and may not outlive it.
  return [&log, storage, removeCapture] {
    if (removeCapture) removeCapture();
    log.detachStorage(storage);
  };
}

}  // namespace lumenfall::platform
