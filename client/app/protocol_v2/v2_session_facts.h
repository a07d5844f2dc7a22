// What the protocol v2 session reports as far as the shell needs it: the application controller
// navigates on their changes.
#pragma once

#include <optional>
#include <string>

namespace lumenfall::app {

struct V2SessionFacts {
  bool connected = false;
  std::optional<std::string> roomId;
  std::optional<std::string> roomStatus;
};

}  // namespace lumenfall::app
