// Entry points of the WebAssembly client: the glue calls start() once, then feeds frames, UI events
// and host bridge completions back in. Everything runs on the page's one event thread.
#include <emscripten/bind.h>

#include <memory>

#include "client/app/shell/application_controller.h"
#include "client/app/shell/views.h"
#include "client/platform/logged_storage.h"
#include "client/platform/web/glue.h"
#include "client/platform/web/web_diagnostic_capture.h"
#include "client/platform/web/web_host_bridge.h"
#include "client/platform/web/web_http.h"
#include "client/platform/web/web_random.h"
#include "client/platform/web/web_render_surface.h"
#include "client/platform/web/web_socket_client.h"
#include "client/platform/web/web_storage.h"
#include "client/platform/web/web_timers.h"
#include "client/ui/renderer.h"

namespace {

using namespace lumenfall;

platform::ClientEnvironment browserEnvironment() {
  const emscripten::val glue = platform::web::glue();
  return {glue.call<std::string>("userAgent"), glue.call<std::string>("platformName"),
          glue.call<std::string>("language")};
}

// Members are built in the order declared and destroyed in reverse, so the order here matters. The
// storages, timers and other services come before `platform`, which is built from them, then the
// controller that uses it, and last the renderer that draws from the controller.
struct WebClient {
  platform::web::WebStorage browserLocalStorage{"local"};
  platform::web::WebStorage browserSessionStorage{"session"};
  // Failed writes reach the client log; the log itself keeps to the plain local storage.
  platform::LoggedStorage localStorage{browserLocalStorage, "local"};
  platform::LoggedStorage sessionStorage{browserSessionStorage, "session"};
  platform::web::WebDiagnosticCapture diagnostics;
  platform::web::WebTimers timers;
  platform::web::WebHttp http;
  platform::web::WebRandom random;
  platform::web::WebSocketClientFactory sockets;
  platform::Platform platform{localStorage,
                              sessionStorage,
                              platform::web::detectHostBridge(),
                              timers,
                              http,
                              random,
                              platform::web::glue().call<std::string>("locationOrigin"),
                              sockets,
                              &diagnostics,
                              browserEnvironment()};
  platform::web::WebRenderSurface surface;
  app::ApplicationController controller{platform};
  // The callback keeps `this`, so the object must not move. Holding it through a unique_ptr gives
  // it a fixed address.
  ui::Renderer renderer{surface, [this] { return app::appView(controller); }};
};

// Empty until start() fills it, which is why the entry points below test it first.
std::unique_ptr<WebClient>& client() {
  static std::unique_ptr<WebClient> instance;
  return instance;
}

void start() {
  // A repeated start leaves the running client and its state untouched.
  if (client()) return;
  client() = std::make_unique<WebClient>();
  // Set before the first frame, so a later change in the controller marks the view for redrawing.
  client()->controller.setOnChange([] { client()->renderer.invalidate(); });
  client()->renderer.frame();
}

void renderFrame() {
  if (client()) client()->renderer.frame();
}

void dispatchUiEvent(int generation, int handlerId, const std::string& eventJson) {
  if (!client()) return;
  // The ids arrive as signed ints and are cast to the renderer's unsigned type, so -1 would become
  // 4294967295.
  client()->renderer.dispatch(static_cast<std::uint32_t>(generation), static_cast<std::uint32_t>(handlerId),
                              ui::parseEvent(eventJson));
}

}  // namespace

// The page's script calls these functions by the quoted names. Renaming one here still compiles
// but breaks the caller at run time.
EMSCRIPTEN_BINDINGS(lumenfall_client) {
  emscripten::function("start", &start);
  emscripten::function("renderFrame", &renderFrame);
  emscripten::function("dispatchUiEvent", &dispatchUiEvent);
  // From here on the calls go straight to platform functions and static members, without passing
  // through the WebClient instance or its null test.
  emscripten::function("settleBridgeCall", &platform::web::settleBridgeCall);
  emscripten::function("deliverHostEvent", &platform::web::deliverHostEvent);
  emscripten::function("listenRegistered", &platform::web::listenRegistered);
  emscripten::function("fireTimer", &platform::web::WebTimers::fire);
  emscripten::function("settleFetch", &platform::web::WebHttp::settle);
  emscripten::function("failFetch", &platform::web::WebHttp::fail);
  emscripten::function("captureProblem", &platform::web::WebDiagnosticCapture::deliver);
}
