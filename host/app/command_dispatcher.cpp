/*
 * Finds commands by name and runs them off the UI thread, carrying each invocation from the host's
 * handler through the worker queue and its answer back through the host's dispatch.
 */
#include "host/app/command_dispatcher.h"

#include <exception>

namespace lumenfall::host {

CommandDispatcher::CommandDispatcher(std::vector<Command> commands) : commands_(std::move(commands)) {}

platform::CommandAnswer CommandDispatcher::answer(std::string_view name, const Json& args) const {
  for (const Command& command : commands_) {
    if (command.name != name) continue;
    // The command thread serves every later invocation, so no failure may escape it.
    try {
      return command.run(args);
    } catch (const std::exception& error) {
      return platform::CommandAnswer::failure(std::string(name) + " failed: " + error.what());
    }
  }
  return platform::CommandAnswer::failure("unknown command: " + std::string(name));
}

void CommandDispatcher::attach(platform::WebHost& host) {
  host.setCommandHandler([this, &host](std::string name, Json args, platform::CommandReply reply) {
    worker_.post([this, &host, name = std::move(name), args = std::move(args), reply = std::move(reply)] {
      // The capture initialiser calls `answer` here, on the worker thread; the dispatched closure
      // only delivers the finished result, so a slow command does not hold up the UI loop.
      host.dispatch([reply, result = answer(name, args)] { reply(result); });
    });
  });
}

}  // namespace lumenfall::host
