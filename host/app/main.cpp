// The Lumenfall desktop client's native host: one window, the embedded client, its bridge.
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "client/core/allowed_image_origin.h"
#include "host/app/asset_server.h"
#include "host/app/command_dispatcher.h"
#include "host/app/config.h"
#include "host/app/content_security_policy.h"
#include "host/app/embedded_assets.h"
#include "host/app/host_commands.h"
#include "host/app/launch_options.h"
#include "host/app/startup_probe.h"
#include "host/card_images/card_image_cache.h"
#include "host/card_images/card_image_commands.h"
#include "host/card_images/image_scheme.h"
#include "host/card_images/prefetch_control.h"
#include "host/core/worker_pool.h"
#include "host/platform/web_host.h"

namespace {

using namespace lumenfall::host;
namespace config = lumenfall::host::config;

platform::HostOptions hostOptions(const LaunchOptions& launch) {
  platform::HostOptions options;
  options.identifier = config::kIdentifier;
  options.productName = config::kProductName;
  options.version = config::kVersion;
  options.window = {std::string(config::kMainWindow.label),
                    std::string(config::kMainWindow.title),
                    config::kMainWindow.width,
                    config::kMainWindow.height,
                    config::kMainWindow.minWidth,
                    config::kMainWindow.minHeight};
  options.pagePrefix = config::kAppPagePrefix;
  options.startUrl = std::string(config::kAppPagePrefix) + std::string(config::kMainWindow.content);
  options.automation = launch.automation;
  // Automated runs start from clean storage and leave nothing behind; every other run keeps the
  // player's localStorage in the application's own data directory.
  if (!launch.automation) {
    const auto base = platform::applicationDataDirectory(config::kIdentifier) / "webview";
    options.dataDirectory = base / "data";
    options.cacheDirectory = base / "cache";
  }
  if (launch.startupProbe) options.extraUserScripts.push_back(probeUserScript(*launch.startupProbe));
  return options;
}

int failedToRun(const platform::WebHost::RunFailure& failure) {
  std::fprintf(stderr, "failed to run Lumenfall desktop client\n");
  if (failure.noDisplay) {
    std::fprintf(stderr, "  %s: set DISPLAY, or start it under xvfb-run -a\n", failure.reason.c_str());
  } else {
    std::fprintf(stderr, "  %s\n", failure.reason.c_str());
  }
  return 1;
}

// Every handler is registered before the window opens, so the first page's requests and messages
// already find theirs.
int buildAndRun(const LaunchOptions& options, std::chrono::steady_clock::time_point mainStarted) {
  card_images::PrefetchControl prefetchControl;
  const card_images::CardImageCache imageCache(
      [] {
        return lumenfall::core::Result<std::filesystem::path>(platform::applicationDataDirectory(config::kIdentifier));
      },
      {.allowedOrigin = std::string(lumenfall::kAllowedImageOrigin)});
  platform::WebHost app;
  // Declared after everything its jobs use (the cache, the prefetch control, the window they report
  // progress to), so that it is shut down, and its workers joined, before any of them goes.
  WorkerPool workers;

  app.registerScheme(std::string(config::kImageScheme), {.secure = true, .corsEnabled = true},
                     card_images::imageSchemeHandler(imageCache, workers));

  std::vector<Command> commands = hostCommands({app, prefetchControl, imageCache, workers});
  if (options.startupProbe) commands.push_back(probeCommand(*options.startupProbe, mainStarted, app));
  CommandDispatcher dispatcher(std::move(commands));
  dispatcher.attach(app);

  const std::string policy = contentSecurityPolicy(inlineScriptSource());
  std::optional<AssetServer> assets;
  if (options.startupProbe == ProbeMode::Empty) {
    app.registerScheme(std::string(config::kAppScheme), {.secure = true, .corsEnabled = true},
                       emptyPageHandler(policy));
  } else {
    assets.emplace(embeddedAssets(), policy, workers);
    app.registerScheme(std::string(config::kAppScheme), {.secure = true, .corsEnabled = true},
                       [&assets](const std::string& uri, platform::SchemeResponder responder) {
                         assets->handle(uri, std::move(responder));
                       });
  }

  const std::variant<int, platform::WebHost::RunFailure> outcome = app.run(hostOptions(options));
  // A prefetch run stops between images once cancelled; the pool then only waits for requests in flight.
  card_images::cancelCardImagePrefetch(prefetchControl);
  workers.shutdown();
  if (const auto* failure = std::get_if<platform::WebHost::RunFailure>(&outcome)) return failedToRun(*failure);
  return std::get<int>(outcome);
}

}  // namespace

int main(int argc, char** argv) {
  const auto mainStarted = std::chrono::steady_clock::now();

  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const auto launch = readLaunchOptions(arguments);
  if (!launch.ok()) {
    std::fprintf(stderr, "%s\n%s\n", launch.error().c_str(), std::string(kUsage).c_str());
    return 2;
  }
  // Threads and the file system can fail while the application is built; the process then stops
  // with the one failure message.
  try {
    // Answered before anything is built, so they work without a display.
    if (launch->showHelp) {
      std::printf("%.*s\n", static_cast<int>(kUsage.size()), kUsage.data());
      return 0;
    }
    if (launch->showVersion) {
      std::printf("%.*s %.*s\n", static_cast<int>(config::kProductName.size()), config::kProductName.data(),
                  static_cast<int>(config::kVersion.size()), config::kVersion.data());
      return 0;
    }
    return buildAndRun(*launch, mainStarted);
  } catch (const std::exception& error) {
    return failedToRun({false, error.what()});
  }
}
