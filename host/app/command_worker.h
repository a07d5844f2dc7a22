// The bridge's one command thread: runs queued jobs in arrival order, one at a time.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace lumenfall::host {

class CommandWorker {
 public:
  CommandWorker();
  // Finishes the job in progress, drops the ones not started and joins the thread.
  ~CommandWorker();
  CommandWorker(const CommandWorker&) = delete;
  CommandWorker& operator=(const CommandWorker&) = delete;

  void post(std::function<void()> job);

 private:
  void runJobs(const std::stop_token& stop);

  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<std::function<void()>> jobs_;
  // Declared last: the thread must start after, and stop before, the queue it reads.
  std::jthread thread_;
};

}  // namespace lumenfall::host
