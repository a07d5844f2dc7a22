// A small real-time event loop for integration tests: the client code stays single-threaded while
// sockets do their I/O on threads of their own and post every event here.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "client/platform/timers.h"

namespace lumenfall::testing {

class RealTimeLoop : public platform::Timers {
 public:
  double now() override;
  platform::TimerId setTimeout(double delayMs, std::function<void()> callback) override;
  void clearTimeout(platform::TimerId id) override;

  // Any thread: queues `task` to run on the loop.
  void post(std::function<void()> task);
  // Runs posted tasks and due timers until `done` holds or `patience` has passed; answers `done()`.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds patience);
  // Runs everything for `duration`.
  void runFor(std::chrono::milliseconds duration);

 private:
  void runDueTimers();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> posted_;
  platform::TimerId nextId_ = 1;
  std::map<std::pair<double, platform::TimerId>, std::function<void()>> timers_;
};

}  // namespace lumenfall::testing
