// Racing an asynchronous answer against a time-out on the one event thread.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "client/platform/timers.h"

namespace lumenfall::cards {

// Starts the time-out now and returns the completion to hand to the operation. Whichever comes first,
// the operation's answer or `timeoutValue` after `timeoutMs`, reaches `deliver`; the other is dropped.
template <typename T>
std::function<void(T)> raceAgainstTimeout(platform::Timers& timers, double timeoutMs, T timeoutValue,
                                          std::function<void(T)> deliver) {
  struct Race {
    bool settled = false;
    platform::TimerId timer = 0;
    std::function<void(T)> deliver;
  };
  auto race = std::make_shared<Race>();
  race->deliver = std::move(deliver);
  race->timer = timers.setTimeout(timeoutMs, [race, timeoutValue = std::move(timeoutValue)] {
    if (race->settled) return;
    race->settled = true;
    race->deliver(timeoutValue);
  });
  return [race, &timers](T value) {
    if (race->settled) return;
    race->settled = true;
    timers.clearTimeout(race->timer);
    race->deliver(std::move(value));
  };
}

}  // namespace lumenfall::cards
