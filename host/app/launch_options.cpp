/*
 * Reads the arguments from left to right into the options and refuses the whole command line at
 * the first one it does not recognise.
 */
#include "host/app/launch_options.h"

namespace lumenfall::host {

// Expects the arguments without the program name, which would itself be refused as an unknown
// option.
lumenfall::core::Result<LaunchOptions> readLaunchOptions(std::span<const std::string_view> arguments) {
  constexpr std::string_view kProbeFlag = "--startup-probe=";
  LaunchOptions options;
  for (std::string_view argument : arguments) {
    if (argument == "--automation") {
      options.automation = true;
    } else if (argument == "--version") {
      options.showVersion = true;
    } else if (argument == "--help") {
      options.showHelp = true;
    } else if (argument.starts_with(kProbeFlag)) {
      std::optional<ProbeMode> mode = probeModeNamed(argument.substr(kProbeFlag.size()));
      if (!mode)
        return lumenfall::core::fail("unknown startup probe mode: " + std::string(argument.substr(kProbeFlag.size())));
      // When the flag is repeated, the last valid mode wins.
      options.startupProbe = mode;
    } else {
      return lumenfall::core::fail("unknown option: " + std::string(argument));
    }
  }
  return options;
}

}  // namespace lumenfall::host
