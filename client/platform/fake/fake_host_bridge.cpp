/*
 * Plays the native host by holding commands and event handlers until a test triggers them.
 * Commands join the back of a queue and are answered from its front, and the listeners sit in a
 * multimap so that one event can have several handlers.
 */
#include "client/platform/fake/fake_host_bridge.h"

namespace lumenfall::platform {

void FakeHostBridge::invoke(std::string command, core::Json args, std::function<void(BridgeResult)> done) {
  invoked.push_back(command);
  pending.push_back({std::move(command), std::move(args), std::move(done)});
}

std::string FakeHostBridge::schemeUrl(std::string_view path, std::string_view scheme) {
  return std::string(scheme) + "://localhost/" + std::string(path);
}

void FakeHostBridge::listen(std::string event, std::function<void(const core::Json&)> handler,
                            std::function<void(Unlisten)> registered) {
  const int id = nextListenerId++;
  listeners.emplace(event, std::make_pair(id, std::move(handler)));
  // This runs before listen returns. The id singles out one handler among those sharing an event
  // name, and a second removal finds nothing.
  registered([this, event, id] {
    for (auto it = listeners.lower_bound(event); it != listeners.upper_bound(event); ++it) {
      if (it->second.first == id) {
        listeners.erase(it);
        return;
      }
    }
  });
}

void FakeHostBridge::answerNext(BridgeResult result) {
  if (pending.empty()) return;
  // The call leaves the queue before done runs, so done can invoke another command.
  Call call = std::move(pending.front());
  pending.pop_front();
  call.done(std::move(result));
}

void FakeHostBridge::emit(const std::string& event, const core::Json& payload) {
  for (auto it = listeners.lower_bound(event); it != listeners.upper_bound(event); ++it) it->second.second(payload);
}

}  // namespace lumenfall::platform
