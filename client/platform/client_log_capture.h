// Connects the page's captured problems to the client log.
#pragma once

#include <functional>

#include "client/core/client_log.h"
#include "client/platform/diagnostic_capture.h"

namespace lumenfall::platform {

inline constexpr std::string_view kWindowSource = "window";
inline constexpr std::string_view kConsoleSource = "console";

// Writes one captured problem to the log: window errors and unhandled failures as `error` from
// "window", console warnings and errors as `warn`/`error` from "console" with their arguments as data.
void writeCapturedProblem(core::ClientLog& log, const CapturedProblem& problem);

// Attaches `storage` to the log (loading what it holds) and starts the capture when there is one.
// The returned operation removes the capture again and detaches the storage.
std::function<void()> installClientLogCapture(core::ClientLog& log, DiagnosticCapture* capture, core::Storage* storage);

}  // namespace lumenfall::platform
