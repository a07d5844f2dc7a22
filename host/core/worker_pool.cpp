#include "host/core/worker_pool.h"

namespace lumenfall::host {

WorkerPool::WorkerPool(std::size_t workers, std::size_t queueLimit) : queueLimit_(queueLimit) {
  workers_.reserve(workers);
  try {
    for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    // Fewer threads than asked still serve the queue; none at all refuses every job.
    if (workers_.empty()) stopping_ = true;
  }
}

WorkerPool::~WorkerPool() {
  shutdown();
}

bool WorkerPool::enqueue(std::unique_ptr<Runnable> task) {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_ && queue_.size() < queueLimit_) queue_.push_back(std::move(task));
  }
  // A refused job is destroyed here, outside the lock: its destructor may answer a request.
  if (task) return false;
  wake_.notify_one();
  return true;
}

void WorkerPool::shutdown() {
  std::deque<std::unique_ptr<Runnable>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(queue_);
  }
  wake_.notify_all();
  dropped.clear();
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

void WorkerPool::work() {
  for (;;) {
    std::unique_ptr<Runnable> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task->run();
  }
}

}  // namespace lumenfall::host
