/*
 * Passes problems from the page's script to the handler of the installed capture. The script's
 * entry point is static, so install publishes the capture and its handler in two file-level
 * pointers, which deliver reads. They are set together and cleared together, by the returned
 * operation or by the destructor. Incoming JSON is turned into a typed problem before the handler
 * sees it.
 */
#include "client/platform/web/web_diagnostic_capture.h"

#include <optional>

#include <nlohmann/json.hpp>

#include "client/platform/web/glue.h"

namespace lumenfall::platform::web {
namespace {

// The one capture the script's problems go to (the page has one client).
WebDiagnosticCapture* installed = nullptr;
// Points at the installed capture's own handler_ member, so it must be cleared before that object
// goes away.
std::function<void(const CapturedProblem&)>* installedHandler = nullptr;

CapturedValue::Kind valueKind(const std::string& kind) {
  if (kind == "text") return CapturedValue::Kind::Text;
  if (kind == "json") return CapturedValue::Kind::Json;
  return CapturedValue::Kind::Unrepresentable;
}

// An unknown problem kind makes deliver drop the whole problem, whereas an unknown value kind only
// marks that value as unrepresentable.
std::optional<CapturedProblem::Kind> problemKind(const std::string& kind) {
  if (kind == "error") return CapturedProblem::Kind::WindowError;
  if (kind == "rejection") return CapturedProblem::Kind::UnhandledRejection;
  if (kind == "console-warn") return CapturedProblem::Kind::ConsoleWarning;
  if (kind == "console-error") return CapturedProblem::Kind::ConsoleError;
  return std::nullopt;
}

}  // namespace

WebDiagnosticCapture::~WebDiagnosticCapture() {
  // Destroying an older capture must not disconnect a newer one that has since been installed.
  if (installed == this) {
    installed = nullptr;
    installedHandler = nullptr;
  }
}

std::function<void()> WebDiagnosticCapture::install(std::function<void(const CapturedProblem&)> handler) {
  // The handler and both pointers must be in place before the attach call, because deliver drops
  // problems while no handler is set.
  handler_ = std::move(handler);
  installed = this;
  installedHandler = &handler_;
  // The script hands over what it collected before the client existed, inside this call.
  glue().call<void>("diagnosticsAttach");
  return [this] {
    // A second call, or a call after another capture took over, does nothing.
    if (installed != this) return;
    installed = nullptr;
    installedHandler = nullptr;
    glue().call<void>("diagnosticsDetach");
  };
}

void WebDiagnosticCapture::deliver(const std::string& problemJson) {
  if (!installedHandler || !*installedHandler) return;
  const auto parsed = nlohmann::json::parse(problemJson, nullptr, false);
  // Malformed JSON is parsed to a discarded value, which is not an object and so is dropped here
  // too.
  if (!parsed.is_object()) return;
  CapturedProblem problem;
  const auto kind = problemKind(parsed.value("kind", std::string()));
  if (!kind) return;
  problem.kind = *kind;
  if (const auto values = parsed.find("values"); values != parsed.end() && values->is_array()) {
    for (const auto& value : *values) {
      if (!value.is_object()) continue;
      const auto text = value.find("text");
      problem.values.push_back({valueKind(value.value("kind", std::string())),
                                text != value.end() && text->is_string() ? text->get<std::string>() : std::string()});
    }
  }
  // The arguments arrive as a string that itself holds JSON; it is passed on unparsed.
  if (const auto args = parsed.find("args"); args != parsed.end() && args->is_string()) {
    problem.argumentsJson = args->get<std::string>();
  }
  (*installedHandler)(problem);
}

}  // namespace lumenfall::platform::web
