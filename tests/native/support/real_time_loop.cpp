/*
 * Runs posted tasks and timers on the thread that calls runUntil. Only the posted queue is guarded
 * by the mutex, so timers must be set and cleared on that same thread. Each pass runs the queued
 * tasks first, then the due timers.
 */
#include "tests/native/support/real_time_loop.h"

namespace lumenfall::testing {

double RealTimeLoop::now() {
  using namespace std::chrono;
  return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

platform::TimerId RealTimeLoop::setTimeout(double delayMs, std::function<void()> callback) {
  const platform::TimerId id = nextId_++;
  // Timers are sorted by due time and then by id, so those due at the same moment fire in the
  // order they were set.
  timers_.emplace(std::make_pair(now() + (delayMs > 0 ? delayMs : 0), id), std::move(callback));
  return id;
}

void RealTimeLoop::clearTimeout(platform::TimerId id) {
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->first.second == id) {
      timers_.erase(it);
      return;
    }
  }
}

void RealTimeLoop::post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void RealTimeLoop::runDueTimers() {
  while (!timers_.empty() && timers_.begin()->first.first <= now()) {
    auto due = timers_.begin();
    auto callback = std::move(due->second);
    // Removed before the call, because the callback may itself set or clear timers.
    timers_.erase(due);
    callback();
  }
}

bool RealTimeLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::deque<std::function<void()>> batch;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Short waits keep timers close to their due time without a second wake-up source.
      wake_.wait_for(lock, std::chrono::milliseconds(5), [this] { return !posted_.empty(); });
      // The swap lets tasks run without the lock, so they can post again; such tasks wait for the
      // next pass.
      batch.swap(posted_);
    }
    for (auto& task : batch) task();
    runDueTimers();
  }
  return true;
}

void RealTimeLoop::runFor(std::chrono::milliseconds duration) {
  runUntil([] { return false; }, duration);
}

}  // namespace lumenfall::testing
