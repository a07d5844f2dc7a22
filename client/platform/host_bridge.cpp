/*
 * Sends the host's exit command and translates its result for the caller; without a bridge, done
 * runs before the function returns.
 */
#include "client/platform/host_bridge.h"

namespace lumenfall::platform {

void requestClientExit(HostBridge* bridge, std::function<void(ExitRequest, const std::string& error)> done) {
  if (!bridge) {
    done(ExitRequest::NoBridge, {});
    return;
  }
  bridge->invoke("exit_client", core::Json::object(), [done = std::move(done)](BridgeResult result) {
    done(result.ok ? ExitRequest::Requested : ExitRequest::Failed, result.error);
  });
}

}  // namespace lumenfall::platform
