/*
 * Hands jobs from posting threads to one worker thread through a queue guarded by a mutex.
 */
#include "host/app/command_worker.h"

namespace lumenfall::host {

CommandWorker::CommandWorker() : thread_([this](const std::stop_token& stop) { runJobs(stop); }) {}

CommandWorker::~CommandWorker() {
  thread_.request_stop();
  thread_.join();
}

void CommandWorker::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void CommandWorker::runJobs(const std::stop_token& stop) {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      if (!wake_.wait(lock, stop, [this] { return !jobs_.empty(); })) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs with the mutex released, so other threads, or the job itself, can post while it is in
    // progress.
    job();
  }
}

}  // namespace lumenfall::host
