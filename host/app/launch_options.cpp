#include "host/app/launch_options.h"

namespace lumenfall::host {

std::variant<LaunchOptions, std::string> readLaunchOptions(std::span<const std::string_view> arguments) {
  constexpr std::string_view kProbeFlag = "--startup-probe=";
  LaunchOptions options;
  for (std::string_view argument : arguments) {
    if (argument == "--automation") {
      options.automation = true;
    } else if (argument.starts_with(kProbeFlag)) {
      std::optional<ProbeMode> mode = probeModeNamed(argument.substr(kProbeFlag.size()));
      if (!mode) return "unknown startup probe mode: " + std::string(argument.substr(kProbeFlag.size()));
      options.startupProbe = mode;
    } else {
      return "unknown option: " + std::string(argument);
    }
  }
  return options;
}

}  // namespace lumenfall::host
