// Start-up measurement for the benchmark: time from the start of main() to the first painted page.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "host/app/host_commands.h"
#include "host/platform/web_host.h"

namespace lumenfall::host {

// `App` loads the client application; `Empty` loads an empty document in the same web view set-up,
// as the baseline the client's own start-up is compared with.
enum class ProbeMode { App, Empty };

std::optional<ProbeMode> probeModeNamed(std::string_view name);
std::string_view probeModeName(ProbeMode mode);

// Injected only in probe mode: reports through the bridge once the page counts as painted.
std::string probeUserScript(ProbeMode mode);

// The command the probe script invokes: prints "startup-probe <mode> <milliseconds>" and ends the
// application with exit code 0.
Command probeCommand(ProbeMode mode, std::chrono::steady_clock::time_point mainStarted, platform::WebHost& app);

// Serves the empty document at the start page, with the same policy as the client's pages.
platform::SchemeHandler emptyPageHandler(std::string contentSecurityPolicy);

}  // namespace lumenfall::host
