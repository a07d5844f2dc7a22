/*
 * Connects the client to the native host through the browser glue. Callbacks stay on this side,
 * stored under integer tokens, and only the token goes to the script with the command or event
 * name. Answers and events come back through the free functions at the end, which find the shared
 * bridge and then the callback by its token. Tokens that are not on record are ignored.
 */
#include "client/platform/web/web_host_bridge.h"

#include "client/platform/web/glue.h"

namespace lumenfall::platform::web {

using emscripten::val;

namespace {

class WebHostBridge : public HostBridge {
 public:
  void invoke(std::string command, core::Json args, std::function<void(BridgeResult)> done) override {
    const int token = nextToken_++;
    // Stored before the glue is called, so that an answer finds its callback however early it
    // comes.
    pendingCalls_[token] = std::move(done);
    // Invalid UTF-8 is replaced in the output; the default error handling of dump would throw
    // instead.
    glue().call<void>("bridgeInvoke", token, command, args.dump(-1, ' ', false, core::Json::error_handler_t::replace));
  }

  std::string schemeUrl(std::string_view path, std::string_view scheme) override {
    return glue().call<std::string>("bridgeSchemeUrl", std::string(path), std::string(scheme));
  }

  void listen(std::string event, std::function<void(const core::Json&)> handler,
              std::function<void(Unlisten)> registered) override {
    const int token = nextToken_++;
    listeners_[token] = {std::move(handler), std::move(registered)};
    glue().call<void>("bridgeListen", token, event);
  }

  void settle(int token, bool ok, const std::string& text) {
    const auto found = pendingCalls_.find(token);
    if (found == pendingCalls_.end()) return;
    auto done = std::move(found->second);
    // Removed before done runs, so a repeated answer for this token is ignored and done can start
    // new calls.
    pendingCalls_.erase(found);
    BridgeResult result;
    result.ok = ok;
    if (ok) {
      result.value = core::Json::parse(text, nullptr, false);
      // A successful answer whose text is not JSON still counts as ok, with null as its value.
      if (result.value.is_discarded()) result.value = nullptr;
    } else {
      result.error = text;
    }
    done(std::move(result));
  }

  void deliver(int token, const std::string& payloadJson) {
    const auto found = listeners_.find(token);
    if (found == listeners_.end()) return;
    const auto payload = core::Json::parse(payloadJson, nullptr, false);
    // Host events are outside data: a payload that is not JSON is dropped, readers check the rest.
    if (payload.is_discarded()) return;
    found->second.handler(payload);
  }

  void registered(int token) {
    const auto found = listeners_.find(token);
    if (found == listeners_.end() || !found->second.registered) return;
    auto registered = std::move(found->second.registered);
    registered([this, token] {
      // The handler goes first, so an event the script still sends for this token finds nothing.
      listeners_.erase(token);
      glue().call<void>("bridgeUnlisten", token);
    });
  }

 private:
  struct Listening {
    std::function<void(const core::Json&)> handler;
    std::function<void(Unlisten)> registered;
  };
  // Calls and listeners share this counter, so a token never stands for both.
  int nextToken_ = 1;
  std::map<int, std::function<void(BridgeResult)>> pendingCalls_;
  std::map<int, Listening> listeners_;
};

// The static pointer keeps the bridge alive after callers release theirs; the unlisten operations
// rely on that, since they capture the bridge's address.
std::shared_ptr<WebHostBridge>& instance() {
  static std::shared_ptr<WebHostBridge> bridge;
  return bridge;
}

}  // namespace

std::shared_ptr<HostBridge> detectHostBridge() {
  if (!glue().call<bool>("bridgePresent")) return nullptr;
  // Created at most once, so detecting again returns the same bridge with its pending calls and
  // listeners intact.
  if (!instance()) instance() = std::make_shared<WebHostBridge>();
  return instance();
}

void settleBridgeCall(int token, bool ok, const std::string& text) {
  // Without a detected bridge there is no instance, and the answer is dropped.
  if (instance()) instance()->settle(token, ok, text);
}

void deliverHostEvent(int token, const std::string& payloadJson) {
  if (instance()) instance()->deliver(token, payloadJson);
}

void listenRegistered(int token) {
  if (instance()) instance()->registered(token);
}

}  // namespace lumenfall::platform::web
