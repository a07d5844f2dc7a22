// Timers driven by hand: time moves only when the test advances it.
#pragma once

#include <map>
#include <utility>

#include "client/platform/timers.h"

namespace lumenfall::platform {

class ManualTimers : public Timers {
 public:
  explicit ManualTimers(double startMs = 1'700'000'000'000.0) : now_(startMs) {}

  double now() override { return now_; }
  TimerId setTimeout(double delayMs, std::function<void()> callback) override;
  void clearTimeout(TimerId id) override;

  // Moves time forward, running every timer that falls due on the way, in due order.
  void advance(double ms);
  std::size_t pendingCount() const { return timers_.size(); }
  // Delay until the next timer is due, or -1 when none is pending.
  double nextDelay() const;

 private:
  double now_;
  TimerId nextId_ = 1;
  // Ordered by due time, then by creation, so equal due times run in the order they were set.
  std::map<std::pair<double, TimerId>, std::function<void()>> timers_;
};

}  // namespace lumenfall::platform
