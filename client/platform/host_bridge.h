// The client's way to the native host: commands, scheme addresses and host events.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "client/core/value_checks.h"

namespace lumenfall::platform {

struct BridgeResult {
  bool ok = false;
  core::Json value;   // the command's result when ok
  std::string error;  // the command's error text otherwise
};

using Unlisten = std::function<void()>;

class HostBridge {
 public:
  virtual ~HostBridge() = default;
  // Sends a command with its named arguments; `done` runs once, later, on the event thread.
  virtual void invoke(std::string command, core::Json args, std::function<void(BridgeResult)> done) = 0;
  // An address the web view loads through the host's custom scheme; the path is percent-encoded.
  virtual std::string schemeUrl(std::string_view path, std::string_view scheme) = 0;
  // Registers a handler for a host event; `registered` receives the operation that removes it.
  virtual void listen(std::string event, std::function<void(const core::Json& payload)> handler,
                      std::function<void(Unlisten)> registered) = 0;
};

enum class ExitRequest { NoBridge, Requested, Failed };

// Asks the host to close the program. Without a bridge it answers NoBridge at once and sends nothing;
// otherwise `done` receives Requested once the host accepted, or Failed with the command's error text.
void requestClientExit(HostBridge* bridge, std::function<void(ExitRequest, const std::string& error)> done);

}  // namespace lumenfall::platform
