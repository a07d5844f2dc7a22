#include "host/app/host_commands.h"

namespace lumenfall::host {
namespace {

platform::CommandAnswer exitClient(platform::WebHost& app) {
  platform::CommandAnswer answer = platform::CommandAnswer::result(nullptr);
  // Ending after the answer lets the page see its invocation complete.
  answer.afterAnswer = [&app] { app.quit(0); };
  return answer;
}

}  // namespace

std::vector<Command> hostCommands(CommandContext context) {
  return {
      // Still to come with the card image cache and its prefetcher, using context.prefetchControl:
      //   prefetch_card_images        {items: PrefetchItem[]}  -> null
      //   cancel_card_image_prefetch  {}                       -> null
      //   card_image_cache_ids        {}                       -> array of cached image ids
      // Until then the bridge rejects them as unknown commands.
      {"exit_client", [context](const Json&) { return exitClient(context.app); }},
  };
}

}  // namespace lumenfall::host
