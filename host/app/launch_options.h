// The command line of the host.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "client/core/result.h"
#include "host/app/startup_probe.h"

namespace lumenfall::host {

struct LaunchOptions {
  // --version: print the product name and version and exit; --help: print the usage and exit.
  bool showVersion = false;
  bool showHelp = false;
  // --automation: a WebDriver session may drive the window; storage starts empty and is not kept.
  bool automation = false;
  // --startup-probe=app|empty: report the time to the first painted page and exit.
  std::optional<ProbeMode> startupProbe;
};

// The options, or why the command line was refused.
lumenfall::core::Result<LaunchOptions> readLaunchOptions(std::span<const std::string_view> arguments);

inline constexpr std::string_view kUsage =
    "usage: lumenfall-desktop [--automation] [--startup-probe=app|empty] [--version] [--help]";

}  // namespace lumenfall::host
