/*
 * Builds the bridge's command table by binding each name to the shared state in the context. Card
 * image outcomes are converted to bridge answers here, and progress takes a separate route to the
 * page as events.
 */
#include "host/app/host_commands.h"

#include "host/card_images/card_image_commands.h"

namespace lumenfall::host {
namespace {

platform::CommandAnswer exitClient(platform::WebHost& app) {
  platform::CommandAnswer answer = platform::CommandAnswer::result(nullptr);
  // Ending after the answer lets the page see its invocation complete.
  answer.afterAnswer = [&app] { app.quit(0); };
  return answer;
}

platform::CommandAnswer answerOf(card_images::CommandOutcome outcome) {
  if (!outcome.ok()) return platform::CommandAnswer::failure(std::move(outcome).error());
  return platform::CommandAnswer::result(std::move(outcome).value());
}

}  // namespace

// Copying the context into the closures copies only its references, so the application, prefetch
// control, image cache and worker pool must outlive the returned table.
std::vector<Command> hostCommands(CommandContext context) {
  // Progress comes from prefetch threads; the page is reached only from the UI loop.
  card_images::ProgressEmitter emitProgress = [&app = context.app](const Json& payload) {
    // The payload is captured by value because the closure may run after the emitting call has
    // returned and its argument is gone.
    app.dispatch([&app, payload] { app.emit(card_images::kProgressEvent, payload); });
  };
  return {
      {"prefetch_card_images",
       [context, emitProgress](const Json& args) {
         return answerOf(card_images::prefetchCardImages(context.imageCache, context.prefetchControl, context.workers,
                                                         emitProgress, args));
       }},
      {"cancel_card_image_prefetch",
       [context](const Json&) { return answerOf(card_images::cancelCardImagePrefetch(context.prefetchControl)); }},
      {"card_image_cache_ids",
       [context](const Json&) { return answerOf(card_images::cardImageCacheIds(context.imageCache)); }},
      {"exit_client", [context](const Json&) { return exitClient(context.app); }},
  };
}

}  // namespace lumenfall::host
