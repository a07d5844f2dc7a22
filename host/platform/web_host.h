// The window and web view layer: the one place that knows which desktop toolkit hosts the client.
//
// Everything the rest of the host needs from the platform is declared here; each backend is one source
// file (gtk_webkit.cpp on Linux). All members except `dispatch` and `SchemeResponder::respond` belong
// to the UI thread. Work done on any other thread reaches the UI only through `dispatch`.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/core/result.h"
#include "host/platform/file_body.h"

namespace lumenfall::host::platform {

using Json = nlohmann::ordered_json;

struct SchemeResponse {
  int status = 200;
  std::string contentType;
  // Bytes in memory, shared so that large embedded files reach the web view without a copy; or an open
  // file the web view reads as it sends it.
  std::variant<std::shared_ptr<const std::string>, FileBody> body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Answers one custom-scheme request exactly once, from any thread. A responder dropped without an
// answer answers 500, so the page never waits forever.
class SchemeResponder {
 public:
  class Sink;
  explicit SchemeResponder(std::shared_ptr<Sink> sink);
  SchemeResponder(SchemeResponder&&) noexcept;
  SchemeResponder& operator=(SchemeResponder&&) noexcept;
  ~SchemeResponder();

  void respond(SchemeResponse response);

 private:
  std::shared_ptr<Sink> sink_;
};

// Runs on the UI thread and must return at once; heavy work moves the responder to another thread.
using SchemeHandler = std::function<void(std::string uri, SchemeResponder responder)>;

struct SchemeAccess {
  bool secure = false;       // counts as a secure context, so mixed-content rules never block it
  bool corsEnabled = false;  // fetch and module scripts may load from it
};

// A command's answer: its JSON result, or the error text the page's promise rejects with.
struct CommandAnswer {
  lumenfall::core::Result<Json> outcome;
  // Runs on the UI thread right after the answer went to the page.
  std::function<void()> afterAnswer;

  static CommandAnswer result(Json value) { return {std::move(value), {}}; }
  static CommandAnswer failure(std::string error) { return {lumenfall::core::fail(std::move(error)), {}}; }
};

// Must be called exactly once, on the UI thread.
using CommandReply = std::function<void(CommandAnswer)>;
// Runs on the UI thread; `args` is always a JSON object.
using CommandHandler = std::function<void(std::string command, Json args, CommandReply reply)>;

struct WindowSpec {
  std::string label;
  std::string title;
  int width = 0;
  int height = 0;
  int minWidth = 0;
  int minHeight = 0;
};

struct HostOptions {
  std::string identifier;  // names the process to the desktop (window class, application id)
  std::string productName;
  std::string version;
  WindowSpec window;
  std::string startUrl;
  // Pages below this prefix may be shown and may use the bridge; every other navigation is refused.
  std::string pagePrefix;
  // Persistent storage of the web view (localStorage, caches); none means ephemeral.
  std::optional<std::filesystem::path> dataDirectory;
  std::optional<std::filesystem::path> cacheDirectory;
  // Lets a WebDriver session take control of the one window.
  bool automation = false;
  // Extra scripts run at document start in the main frame, after the bridge is defined.
  std::vector<std::string> extraUserScripts;
};

// The per-user data directory of the application with this identifier (it need not exist yet).
std::filesystem::path applicationDataDirectory(std::string_view identifier);

class WebHost {
 public:
  WebHost();
  ~WebHost();
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  // Registration happens before `run`, so every request of the first page already finds its handler.
  void registerScheme(std::string scheme, SchemeAccess access, SchemeHandler handler);
  void setCommandHandler(CommandHandler handler);

  struct RunFailure {
    bool noDisplay = false;  // no graphical display to open the window on
    std::string reason;
  };

  // Opens the window and runs the event loop until `quit` or the window is closed. Answers the exit
  // code, or why the window could not be opened.
  std::variant<int, RunFailure> run(const HostOptions& options);

  // Queues `work` on the UI loop. The one sanctioned way to cross threads; callable from any thread.
  void dispatch(std::function<void()> work);

  // Delivers a host event to the page's `listen` handlers.
  void emit(std::string_view event, const Json& payload);

  // Ends the event loop with this exit code once messages already sent to the page were delivered.
  void quit(int exitCode);

  struct Backend;

 private:
  std::shared_ptr<Backend> backend_;
};

}  // namespace lumenfall::host::platform
