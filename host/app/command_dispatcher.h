// Connects the bridge to the command table: commands run on the one command thread and their
// answers go back to the page from the UI loop.
#pragma once

#include <string_view>
#include <vector>

#include "host/app/command_worker.h"
#include "host/app/host_commands.h"
#include "host/platform/web_host.h"

namespace lumenfall::host {

class CommandDispatcher {
 public:
  explicit CommandDispatcher(std::vector<Command> commands);

  // Installs the dispatcher as the host's command handler; the host must outlive the dispatcher's use.
  void attach(platform::WebHost& host);

  // The answer of one invocation; an unknown name is rejected with "unknown command: NAME".
  platform::CommandAnswer answer(std::string_view name, const Json& args) const;

 private:
  std::vector<Command> commands_;
  CommandWorker worker_;
};

}  // namespace lumenfall::host
