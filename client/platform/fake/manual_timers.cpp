/*
 * Keeps a hand-driven clock and a map sorted by due time and id, so the next timer to run is its
 * first entry.
 */
#include "client/platform/fake/manual_timers.h"

namespace lumenfall::platform {

TimerId ManualTimers::setTimeout(double delayMs, std::function<void()> callback) {
  const TimerId id = nextId_++;
  timers_.emplace(std::make_pair(now_ + (delayMs > 0 ? delayMs : 0), id), std::move(callback));
  return id;
}

void ManualTimers::clearTimeout(TimerId id) {
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->first.second == id) {
      timers_.erase(it);
      return;
    }
  }
}

void ManualTimers::advance(double ms) {
  const double until = now_ + ms;
  while (!timers_.empty() && timers_.begin()->first.first <= until) {
    auto due = timers_.begin();
    // The clock shows the due time during the callback. From time 0, advance(100) runs a timer due
    // at 30; if that sets another for 50, it runs at 80 in the same call.
    now_ = due->first.first;
    auto callback = std::move(due->second);
    timers_.erase(due);
    callback();
  }
  now_ = until;
}

double ManualTimers::nextDelay() const {
  return timers_.empty() ? -1 : timers_.begin()->first.first - now_;
}

}  // namespace lumenfall::platform
