// A host bridge for tests: records invocations and answers them when the test says so.
#pragma once

#include <deque>
#include <map>
#include <vector>

#include "client/platform/host_bridge.h"

namespace lumenfall::platform {

class FakeHostBridge : public HostBridge {
 public:
  struct Call {
    std::string command;
    core::Json args;
    std::function<void(BridgeResult)> done;
  };

  void invoke(std::string command, core::Json args, std::function<void(BridgeResult)> done) override;
  std::string schemeUrl(std::string_view path, std::string_view scheme) override;
  void listen(std::string event, std::function<void(const core::Json& payload)> handler,
              std::function<void(Unlisten)> registered) override;

  // Answers the oldest unanswered call.
  void answerNext(BridgeResult result);
  // Delivers a host event to the handlers registered for it.
  void emit(const std::string& event, const core::Json& payload);

  std::deque<Call> pending;
  std::vector<std::string> invoked;  // every command name, in order
  std::multimap<std::string, std::pair<int, std::function<void(const core::Json&)>>> listeners;
  int nextListenerId = 0;
};

}  // namespace lumenfall::platform
