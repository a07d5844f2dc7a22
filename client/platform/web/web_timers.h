#pragma once

#include <map>

#include "client/platform/timers.h"

namespace lumenfall::platform::web {

// window.setTimeout and Date.now.
class WebTimers : public Timers {
 public:
  double now() override;
  TimerId setTimeout(double delayMs, std::function<void()> callback) override;
  void clearTimeout(TimerId id) override;

  // Called by the glue when a browser timer fires.
  static void fire(double token);
};

}  // namespace lumenfall::platform::web
