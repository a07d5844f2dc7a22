// GTK 3 + WebKitGTK 4.1 backend of the web host.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <random>

#include <gio/gunixinputstream.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "host/platform/answer_turns.h"
#include "host/platform/web_host.h"
#include "host/platform/webkit_bridge_script.h"

namespace lumenfall::host::platform {
namespace {

// The signal detail, the handler registration and the bridge script must all use this same name,
// or messages from the page reach nobody.
constexpr const char* kMessageHandler = "lumenfallBridge";
// The web process normally confirms within milliseconds; a hung one must not keep the host alive.
constexpr guint kQuitGraceMilliseconds = 1000;
// How many bytes of scheme answers the web view reads at once (see AnswerTurns): two of the largest
// card images, so the host holds a few tens of MiB for answers in flight however many are open.
constexpr std::uint64_t kAnswerBudgetBytes = std::uint64_t{32} * 1024 * 1024;

// Runs `work` once on the default main context. A call from the thread running the loop executes
// it before returning; a call from another thread meanwhile queues it. The heap copy is deleted by
// the destroy callback, not by the callback that runs it.
void invokeOnUiLoop(std::function<void()> work) {
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Each of the 24 hex digits carries 4 random bits, 96 in all.
std::string randomSuffix() {
  std::random_device device;
  std::uniform_int_distribution<unsigned> digit(0, 15);
  std::string suffix;
  for (int i = 0; i < 24; ++i) suffix += "0123456789abcdef"[digit(device)];
  return suffix;
}

// A null text never matches; WebKit reports a null address for a view that has loaded nothing.
bool startsWith(const char* text, const std::string& prefix) {
  return text != nullptr && std::string_view(text).starts_with(prefix);
}

// The body as a stream the web view reads from, with its length.
std::pair<GInputStream*, gint64> bodyStream(SchemeResponse& answer) {
  if (auto* file = std::get_if<FileBody>(&answer.body)) {
    // `release` leaves the body without a descriptor, so an answer can be turned into a stream
    // only once. The size stays readable afterwards.
    const auto size = static_cast<gint64>(file->size());
    // Read piece by piece while the response goes out; the stream closes the descriptor when done.
    return {g_unix_input_stream_new(file->release(), TRUE), size};
  }
  auto body = std::get<std::shared_ptr<const std::string>>(answer.body);
  // A null body goes out as an empty one, so the code below always has a string to point at.
  if (!body) body = std::make_shared<const std::string>();
  // The bytes are not copied: GBytes points into the string, and the heap-allocated shared_ptr
  // keeps that string alive. It is deleted with the last reference to the GBytes; the stream holds
  // one, so dropping ours below does not end it.
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer keep) { delete static_cast<std::shared_ptr<const std::string>*>(keep); },
      new std::shared_ptr<const std::string>(body));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  return {stream, static_cast<gint64>(body->size())};
}

// UI thread only; never destroyed, as answers may still end while the process exits.
AnswerTurns& answerTurns() {
  static auto* turns = new AnswerTurns(kAnswerBudgetBytes);
  return *turns;
}

// The number charged to the budget. It is computed once for `take` and again for the matching
// `end`, so both results must agree or `readingBytes_` drifts; a released FileBody still reports
// its size, and a null body counts as 0.
std::uint64_t bodySize(const SchemeResponse& answer) {
  if (const auto* file = std::get_if<FileBody>(&answer.body)) return file->size();
  const auto& bytes = std::get<std::shared_ptr<const std::string>>(answer.body);
  return bytes ? bytes->size() : 0;
}

// The web view lets go of a body's stream once it has read it to the end, or given up on it; the stream
// is then finalised, inside the web view's own code, so the turn is handed on from the loop.
void onBodyStreamFinalized(gpointer size, GObject* /*stream*/) {
  g_idle_add(
      [](gpointer bytes) -> gboolean {
        // The pointer is the byte count itself, cast back the way finishSchemeRequest cast it, so
        // there is nothing to free.
        answerTurns().end(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(bytes)));
        return G_SOURCE_REMOVE;
      },
      size);
}

// Runs on the UI thread once the answer has its turn. It wraps the body in a stream, attaches
// status and headers, and hands the response to WebKit, which reads the stream after this returns.
void finishSchemeRequest(WebKitURISchemeRequest* request, SchemeResponse& answer) {
  const std::uint64_t size = bodySize(answer);
  const auto [stream, length] = bodyStream(answer);
  // This notification is what leads to the `end` that pairs with the `take` already counted.
  // Without it the budget would stay used up and waiting answers would never start.
  g_object_weak_ref(G_OBJECT(stream), onBodyStreamFinalized,
                    reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(size)));
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status),
                                        soup_status_get_phrase(static_cast<guint>(answer.status)));
  if (!answer.contentType.empty()) webkit_uri_scheme_response_set_content_type(response, answer.contentType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  // Replaces instead of appending, so a Content-Type among `answer.headers` gives way to the
  // `contentType` field and only one value is sent.
  if (!answer.contentType.empty()) soup_message_headers_replace(headers, "Content-Type", answer.contentType.c_str());
  // The response takes ownership of the headers, so they are not released here.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

SchemeResponse internalError(std::string text) {
  return {500, "text/plain; charset=utf-8", std::make_shared<const std::string>(std::move(text)), {}};
}

}  // namespace

// Answers one scheme request exactly once, from whichever thread gets there first. It holds its
// own reference to the request, because the handler may return long before a worker has the
// answer; `finish` moves the answer to the UI loop, where AnswerTurns decides when it starts.
class SchemeResponder::Sink {
 public:
  explicit Sink(WebKitURISchemeRequest* request) : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  // A responder dropped unused, for example with a job the pool destroys unrun, still gives the
  // page a 500. After a real answer this call does nothing.
  ~Sink() { finish(internalError("request was dropped without an answer")); }

  void finish(SchemeResponse response) {
    // The exchange tests and sets in one step, so of two threads answering at once only one goes
    // on.
    if (answered_.exchange(true)) return;
    // The constructor's reference travels with the queued work, which releases it after the
    // answer. The work captures the request and not `this`, since the sink may be destroyed before
    // the loop gets to it.
    WebKitURISchemeRequest* request = request_;
    // Shared: the queued work must be copyable, and an open file body is not.
    invokeOnUiLoop([request, response = std::make_shared<SchemeResponse>(std::move(response))] {
      // With the 32 MiB budget and a 20 MiB answer being read, a second one of 20 MiB waits
      // because 40 exceeds 32. A 10 MiB answer arriving next waits behind it, although 30 would
      // fit, so order is kept.
      answerTurns().take(bodySize(*response), [request, response] {
        finishSchemeRequest(request, *response);
        g_object_unref(request);
      });
    });
  }

 private:
  WebKitURISchemeRequest* request_;
  std::atomic<bool> answered_{false};
};

SchemeResponder::SchemeResponder(std::shared_ptr<Sink> sink) : sink_(std::move(sink)) {}
SchemeResponder::SchemeResponder(SchemeResponder&&) noexcept = default;
SchemeResponder& SchemeResponder::operator=(SchemeResponder&&) noexcept = default;
SchemeResponder::~SchemeResponder() = default;

// A moved-from responder has no sink and ignores the call; a second call on a live one is dropped
// by the sink.
void SchemeResponder::respond(SchemeResponse response) {
  if (sink_) sink_->finish(std::move(response));
}

// Only builds the path; nothing is created on disk.
std::filesystem::path applicationDataDirectory(std::string_view identifier) {
  return std::filesystem::path(g_get_user_data_dir()) / std::string(identifier);
}

// WebKit receives a raw pointer to this as callback data. It is therefore allocated on its own, so
// that its address stays the same when the vector of schemes grows.
struct RegisteredScheme {
  std::string name;
  SchemeAccess access;
  SchemeHandler handler;
};

// State shared by the WebHost methods and the signal callbacks, which receive it as a raw pointer.
// Nothing here is locked, so it belongs to the UI thread while the loop runs.
struct WebHost::Backend {
  std::vector<std::unique_ptr<RegisteredScheme>> schemes;
  CommandHandler commandHandler;
  std::string pagePrefix;
  // `run` writes this name into the bridge script and `emit` calls it, so it must not change once
  // the script has been added.
  std::string eventFunction = "__lumenfallHostEvent_" + randomSuffix();

  GMainLoop* loop = nullptr;
  // `window` and `view` are cleared together when the window goes; code outside `run` must check
  // for null before using them.
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  int exitCode = 0;
  bool quitting = false;
  // Zero when no timer is pending.
  guint quitGraceTimer = 0;

  // Several events can ask for the end: a destroyed window, a closed view, an automation session
  // closing, or either path of `quit`. Requests after the first, or without a loop, have no
  // effect.
  void endLoop() {
    if (loop != nullptr && g_main_loop_is_running(loop)) g_main_loop_quit(loop);
  }

  // Asked anew at each use, because the view's address can change between two calls.
  bool showsAppPage() const { return view != nullptr && startsWith(webkit_web_view_get_uri(view), pagePrefix); }
};

namespace {

using Backend = WebHost::Backend;

// The sink takes its own reference to the request, so the handler may return before it has an
// answer.
void onSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
  auto* scheme = static_cast<RegisteredScheme*>(data);
  scheme->handler(webkit_uri_scheme_request_get_uri(request),
                  SchemeResponder(std::make_shared<SchemeResponder::Sink>(request)));
}

// Owns the pending reply of one bridge message until the command's answer arrives.
struct PendingReply {
  // The creator takes both references and the destructor drops them, so a plain copy would release
  // them twice; share it through the shared_ptr instead.
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
};

// The reply takes a C string, which would end the text at its first NUL (a command name may hold one);
// the text goes as a JSON string literal instead, which the bridge script decodes whole.
void replyWithError(WebKitScriptMessageReply* reply, const std::string& error) {
  // The `replace` mode turns invalid UTF-8 into U+FFFD, where the default mode would throw an
  // exception through WebKit's C callback.
  const std::string literal = Json(error).dump(-1, ' ', false, Json::error_handler_t::replace);
  webkit_script_message_reply_return_error_message(reply, literal.c_str());
}

// Checks the page, then the message's shape, and passes the command on with a callback that may
// answer later. Returning TRUE tells WebKit that the reply is taken care of here, so each early
// exit sends an error first.
gboolean onBridgeMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* backend = static_cast<Backend*>(data);
  if (!backend->showsAppPage() || !backend->commandHandler) {
    replyWithError(reply, "the host bridge is not available on this page");
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    replyWithError(reply, "malformed bridge message");
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  // With exceptions turned off, text that is not JSON gives a discarded value; `is_object` is
  // false for it, so it ends in the malformed-message reply below.
  Json message = Json::parse(text, nullptr, false);
  g_free(text);
  if (!message.is_object() || !message.contains("command") || !message["command"].is_string() ||
      !message.contains("args") || !message["args"].is_object()) {
    replyWithError(reply, "malformed bridge message: expected a command name and an object of arguments");
    return TRUE;
  }
  // WebKit lends the reply and the context only for the duration of this signal, so both need
  // references of their own to last until the command answers.
  auto pending = std::shared_ptr<PendingReply>(new PendingReply{
      webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))});
  CommandReply answer = [pending](CommandAnswer commandAnswer) {
    if (commandAnswer.outcome.ok()) {
      const Json* result = &*commandAnswer.outcome;
      // The dump escapes control characters, so a NUL inside the result cannot cut the C string
      // short.
      const std::string json = result->dump(-1, ' ', false, Json::error_handler_t::replace);
      JSCValue* reply = jsc_value_new_string(pending->context, json.c_str());
      webkit_script_message_reply_return_value(pending->reply, reply);
      g_object_unref(reply);
    } else {
      replyWithError(pending->reply, commandAnswer.outcome.error());
    }
    // Runs after the reply has been handed to WebKit, so a follow-up such as quitting cannot
    // overtake the command's own answer.
    if (commandAnswer.afterAnswer) commandAnswer.afterAnswer();
  };
  backend->commandHandler(message["command"].get<std::string>(), std::move(message["args"]), std::move(answer));
  return TRUE;
}

// Lets the view navigate only to addresses that begin with the page prefix. TRUE means the
// decision was made here; FALSE leaves other kinds, such as responses, to WebKit's default.
gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  auto* backend = static_cast<Backend*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (startsWith(uri, backend->pagePrefix)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // The application has exactly one window.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

// The view goes down with its window, so both pointers are cleared: `emit` and `quit` then see no
// view, and `run` skips its own teardown.
void onWindowDestroyed(GtkWidget*, gpointer data) {
  auto* backend = static_cast<Backend*>(data);
  backend->window = nullptr;
  backend->view = nullptr;
  backend->endLoop();
}

// WebKit signals this when the page closes itself, as with window.close(). The window still exists
// at this point; `run` destroys it after the loop.
void onViewClose(WebKitWebView*, gpointer data) {
  auto* backend = static_cast<Backend*>(data);
  backend->exitCode = 0;
  backend->endLoop();
}

// Automation drives the one view that `run` created instead of getting a new one.
GtkWidget* onCreateWebView(WebKitAutomationSession*, gpointer data) {
  return GTK_WIDGET(static_cast<Backend*>(data)->view);
}

void onAutomationWillClose(WebKitAutomationSession*, gpointer data) {
  static_cast<Backend*>(data)->endLoop();
}

struct AutomationIdentity {
  Backend* backend;
  std::string productName;
  int major = 0;
  int minor = 0;
  int micro = 0;
};

void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* identity = static_cast<AutomationIdentity*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, identity->productName.c_str());
  webkit_application_info_set_version(info, identity->major, identity->minor, identity->micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(onCreateWebView), identity->backend);
  g_signal_connect(session, "will-close", G_CALLBACK(onAutomationWillClose), identity->backend);
}

AutomationIdentity automationIdentity(Backend* backend, const HostOptions& options) {
  AutomationIdentity identity{backend, options.productName};
  // Numbers that cannot be read keep their 0: "1.4" gives 1, 4, 0, and "1.4.2-beta" gives 1, 4, 2.
  std::sscanf(options.version.c_str(), "%d.%d.%d", &identity.major, &identity.minor, &identity.micro);
  return identity;
}

WebKitWebsiteDataManager* websiteDataManager(const HostOptions& options) {
  // One directory alone is not enough: unless both are set, website data stays in memory and is
  // gone after the run.
  if (!options.dataDirectory || !options.cacheDirectory) return webkit_website_data_manager_new_ephemeral();
  return webkit_website_data_manager_new("base-data-directory", options.dataDirectory->c_str(), "base-cache-directory",
                                         options.cacheDirectory->c_str(), nullptr);
}

void addUserScript(WebKitUserContentManager* manager, const std::string& source) {
  // The script runs before the page's own scripts and in the top frame only, so embedded frames do
  // not get it. The two null lists mean no filter by address, which is why onBridgeMessage checks
  // the page itself.
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

GtkWidget* createWindow(const WindowSpec& shape) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window, shape.label.c_str());
  gtk_window_set_title(GTK_WINDOW(window), shape.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), shape.width, shape.height);
  GdkGeometry hints{};
  hints.min_width = shape.minWidth;
  hints.min_height = shape.minHeight;
  // The mask names only the minimum size, so GTK ignores the other, zeroed fields.
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  return window;
}

}  // namespace

WebHost::WebHost() : backend_(std::make_shared<Backend>()) {}
WebHost::~WebHost() = default;

// Must be called before `run`, which goes through the list once while setting up.
void WebHost::registerScheme(std::string scheme, SchemeAccess access, SchemeHandler handler) {
  backend_->schemes.push_back(
      std::unique_ptr<RegisteredScheme>(new RegisteredScheme{std::move(scheme), access, std::move(handler)}));
}

void WebHost::setCommandHandler(CommandHandler handler) {
  backend_->commandHandler = std::move(handler);
}

void WebHost::dispatch(std::function<void()> work) {
  invokeOnUiLoop(std::move(work));
}

// For the UI thread; other threads come through `dispatch`. An event is dropped, not kept for
// later, when the view is gone or shows another page.
void WebHost::emit(std::string_view event, const Json& payload) {
  if (!backend_->showsAppPage()) return;
  // Name, event and payload are each written as JSON, so quotes inside them cannot break the
  // script. The result has the form window["name"]("card-images-progress",{"total":3}).
  const std::string script = "window[" + Json(backend_->eventFunction).dump() + "](" + Json(std::string(event)).dump() +
                             "," + payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
  webkit_web_view_evaluate_javascript(backend_->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

// The first call decides the exit code and later ones are ignored. The loop then ends when the
// page's process answers a small script or when the grace timer fires, whichever comes first.
void WebHost::quit(int exitCode) {
  Backend& backend = *backend_;
  if (backend.quitting) return;
  backend.quitting = true;
  backend.exitCode = exitCode;
  if (backend.view == nullptr) {
    backend.endLoop();
    return;
  }
  // A script round trip through the web process: it answers only after handling every message sent
  // before it, so replies already on their way (the exit command's own answer) reach the page.
  webkit_web_view_evaluate_javascript(
      backend.view, "0", -1, nullptr, nullptr, nullptr,
      [](GObject*, GAsyncResult*, gpointer data) { static_cast<Backend*>(data)->endLoop(); }, &backend);
  backend.quitGraceTimer = g_timeout_add(
      kQuitGraceMilliseconds,
      [](gpointer data) -> gboolean {
        auto* backend = static_cast<Backend*>(data);
        // Returning G_SOURCE_REMOVE destroys the timer, so its id must be forgotten or `run` would
        // try to remove it again.
        backend->quitGraceTimer = 0;
        backend->endLoop();
        return G_SOURCE_REMOVE;
      },
      &backend);
}

// Sets up the web context, schemes, bridge, view and window in that order, then blocks until
// something ends the loop. Schemes and scripts must be in place before the start address loads,
// since the first page already depends on them.
std::variant<int, WebHost::RunFailure> WebHost::run(const HostOptions& options) {
  Backend& backend = *backend_;
  g_set_prgname(options.identifier.c_str());
  g_set_application_name(options.productName.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return RunFailure{true, "cannot open a display"};

  backend.pagePrefix = options.pagePrefix;
  WebKitWebsiteDataManager* dataManager = websiteDataManager(options);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(dataManager);
  g_object_unref(dataManager);

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const auto& scheme : backend.schemes) {
    webkit_web_context_register_uri_scheme(context, scheme->name.c_str(), onSchemeRequest, scheme.get(), nullptr);
    if (scheme->access.secure) webkit_security_manager_register_uri_scheme_as_secure(security, scheme->name.c_str());
    if (scheme->access.corsEnabled) {
      webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme->name.c_str());
    }
  }

  AutomationIdentity identity = automationIdentity(&backend, options);
  if (options.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(onAutomationStarted), &identity);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Connected before the handler is registered, so no message can arrive with nobody listening.
  // The part after `::` limits the callback to this handler's messages.
  g_signal_connect(content, ("script-message-with-reply-received::" + std::string(kMessageHandler)).c_str(),
                   G_CALLBACK(onBridgeMessage), &backend);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler, nullptr)) {
    g_object_unref(content);
    g_object_unref(context);
    return RunFailure{false, "cannot register the bridge message handler"};
  }
  addUserScript(content, webkitBridgeScript(kMessageHandler, backend.eventFunction));
  for (const auto& script : options.extraUserScripts) addUserScript(content, script);

  // Construct-only properties: a WebDriver session accepts only a view created for automation.
  backend.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                              content, "is-controlled-by-automation", options.automation, nullptr));
  // The view keeps its own reference to the content manager.
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(backend.view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  g_signal_connect(backend.view, "decide-policy", G_CALLBACK(onDecidePolicy), &backend);
  g_signal_connect(backend.view, "close", G_CALLBACK(onViewClose), &backend);

  backend.window = createWindow(options.window);
  // The container takes over the new view's floating reference, so from here the window owns the
  // view and destroying the window releases it.
  gtk_container_add(GTK_CONTAINER(backend.window), GTK_WIDGET(backend.view));
  g_signal_connect(backend.window, "destroy", G_CALLBACK(onWindowDestroyed), &backend);
  webkit_web_view_load_uri(backend.view, options.startUrl.c_str());
  gtk_widget_show_all(backend.window);

  backend.loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(backend.loop);
  g_main_loop_unref(backend.loop);
  // Cleared so that a late endLoop finds no loop instead of a released one.
  backend.loop = nullptr;
  // Still pending when the script answered before the grace period ended; it holds a pointer to
  // the backend and must not fire after this run.
  if (backend.quitGraceTimer != 0) g_source_remove(backend.quitGraceTimer);

  // True when the loop ended with the window still open, as after `quit`. The handlers are
  // disconnected first, so that destroying the window does not call back into onWindowDestroyed.
  if (backend.window != nullptr) {
    g_signal_handlers_disconnect_by_data(backend.window, &backend);
    g_signal_handlers_disconnect_by_data(backend.view, &backend);
    gtk_widget_destroy(backend.window);
    backend.window = nullptr;
    backend.view = nullptr;
  }
  // `identity` lives in this stack frame, so its handler must be gone before the frame is, even if
  // something else still holds the context.
  g_signal_handlers_disconnect_by_data(context, &identity);
  g_object_unref(context);
  return backend.exitCode;
}

}  // namespace lumenfall::host::platform
