/*
 * Runs timers through the page's script glue. Each callback is kept in a map under its own token,
 * beside the browser's handle: a firing is reported by token, while cancelling needs the handle.
 * Firing or clearing erases the entry, so a late or repeated id does nothing.
 */
#include "client/platform/web/web_timers.h"

#include "client/platform/web/glue.h"

namespace lumenfall::platform::web {

namespace {
struct Scheduled {
  std::function<void()> callback;
  double browserHandle;
};
std::map<TimerId, Scheduled>& scheduled() {
  static std::map<TimerId, Scheduled> timers;
  return timers;
}
TimerId nextToken = 1;
}  // namespace

double WebTimers::now() {
  return glue().call<double>("now");
}

TimerId WebTimers::setTimeout(double delayMs, std::function<void()> callback) {
  const TimerId token = nextToken++;
  const double handle = glue().call<double>("setTimer", static_cast<double>(token), delayMs);
  scheduled()[token] = {std::move(callback), handle};
  return token;
}

void WebTimers::clearTimeout(TimerId id) {
  const auto found = scheduled().find(id);
  if (found == scheduled().end()) return;
  glue().call<void>("clearTimer", found->second.browserHandle);
  scheduled().erase(found);
}

void WebTimers::fire(double token) {
  const auto found = scheduled().find(static_cast<TimerId>(token));
  if (found == scheduled().end()) return;
  auto callback = std::move(found->second.callback);
  // Erased before the callback runs, so it may clear its own id or set new timers.
  scheduled().erase(found);
  callback();
}

}  // namespace lumenfall::platform::web
