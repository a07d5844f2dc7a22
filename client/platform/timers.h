// Time and timers of the event thread. Passed in, so tests can drive time by hand.
#pragma once

#include <cstdint>
#include <functional>

namespace lumenfall::platform {

using TimerId = std::uint64_t;

class Timers {
 public:
  virtual ~Timers() = default;
  // Wall-clock time in milliseconds since 1970 (as Date.now()).
  virtual double now() = 0;
  // Runs `callback` once on the event thread after `delayMs`; never synchronously inside this call.
  virtual TimerId setTimeout(double delayMs, std::function<void()> callback) = 0;
  // Forgets a timer; unknown or finished ids are ignored.
  virtual void clearTimeout(TimerId id) = 0;
};

}  // namespace lumenfall::platform
