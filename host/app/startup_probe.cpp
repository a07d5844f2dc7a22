/*
 * Measures start-up by having a script in the page invoke a command that prints the elapsed time
 * and quits the host. In app mode the script waits for content under `#root`; in empty mode it
 * waits for the load event of a blank page served from here. Script, command and page must be set
 * up for the same mode.
 */
#include "host/app/startup_probe.h"

#include <cstdio>

#include "host/app/asset_server.h"

namespace lumenfall::host {
namespace {

// Both scripts spell this name out, so it must change in all three places; otherwise the page
// invokes an unknown command and the probe does not end the run.
constexpr std::string_view kProbeCommand = "startup_probe_painted";

// Two animation frames after the client mounted: the first frame holding its content has been
// presented by then, not just laid out.
constexpr std::string_view kAppScript = R"JS((() => {
  const report = () => requestAnimationFrame(() => requestAnimationFrame(() =>
    window.lumenfallHost.invoke('startup_probe_painted', {})));
  const mounted = () => {
    const root = document.querySelector('#root');
    return root !== null && root.hasChildNodes();
  };
  const observer = new MutationObserver(() => {
    if (!mounted()) return;
    observer.disconnect();
    report();
  });
  observer.observe(document, { childList: true, subtree: true });
})();
)JS";

constexpr std::string_view kEmptyScript = R"JS(
window.addEventListener('load', () => window.lumenfallHost.invoke('startup_probe_painted', {}));
)JS";

}  // namespace

std::optional<ProbeMode> probeModeNamed(std::string_view name) {
  if (name == "app") return ProbeMode::App;
  if (name == "empty") return ProbeMode::Empty;
  return std::nullopt;
}

std::string_view probeModeName(ProbeMode mode) {
  return mode == ProbeMode::App ? "app" : "empty";
}

std::string probeUserScript(ProbeMode mode) {
  return std::string(mode == ProbeMode::App ? kAppScript : kEmptyScript);
}

Command probeCommand(ProbeMode mode, std::chrono::steady_clock::time_point mainStarted, platform::WebHost& app) {
  return {std::string(kProbeCommand), [mode, mainStarted, &app](const Json&) {
            // Read before any printing, so output time is not counted; the trip over the bridge to
            // this command is.
            const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - mainStarted;
            std::printf("startup-probe %s %.1f\n", std::string(probeModeName(mode)).c_str(), elapsed.count());
            // Output to a pipe is usually buffered, so the line is pushed out before the quit is
            // requested.
            std::fflush(stdout);
            platform::CommandAnswer answer = platform::CommandAnswer::result(nullptr);
            answer.afterAnswer = [&app] { app.quit(0); };
            return answer;
          }};
}

platform::SchemeHandler emptyPageHandler(std::string contentSecurityPolicy) {
  auto page = std::make_shared<const std::string>(
      "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"UTF-8\"><title></title></head><body></body></html>");
  return
      [page, policy = std::move(contentSecurityPolicy)](const std::string& uri, platform::SchemeResponder responder) {
        if (appPath(uri) != "/index.html") {
          responder.respond(plainTextAnswer(404, "not found: " + uri, policy));
          return;
        }
        responder.respond({200, "text/html; charset=utf-8", page, {{"Content-Security-Policy", policy}}});
      };
}

}  // namespace lumenfall::host
