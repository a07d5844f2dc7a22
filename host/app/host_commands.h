// The command table of the bridge: every command a page can invoke, by name.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/card_images/card_image_cache.h"
#include "host/card_images/prefetch_control.h"
#include "host/core/worker_pool.h"
#include "host/platform/web_host.h"

namespace lumenfall::host {

using Json = nlohmann::ordered_json;

// What commands may reach: the application handle and the shared state registered at start-up.
struct CommandContext {
  platform::WebHost& app;
  card_images::PrefetchControl& prefetchControl;
  const card_images::CardImageCache& imageCache;
  WorkerPool& workers;
};

// Runs on the bridge's command thread; answers a JSON result or an error text.
using CommandFunction = std::function<platform::CommandAnswer(const Json& args)>;

struct Command {
  std::string name;
  CommandFunction run;
};

std::vector<Command> hostCommands(CommandContext context);

}  // namespace lumenfall::host
