// A fixed set of worker threads with one queue, for the host's work that must leave the UI thread: the
// application and image scheme requests and the prefetch runs. It bounds how many threads a page full
// of image requests can start.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace lumenfall::host {

class WorkerPool {
 public:
  static constexpr std::size_t kDefaultWorkers = 4;
  static constexpr std::size_t kDefaultQueueLimit = 1024;

  explicit WorkerPool(std::size_t workers = kDefaultWorkers, std::size_t queueLimit = kDefaultQueueLimit);
  // Shuts down: see shutdown().
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a job (it may own move-only state such as a scheme responder). False when the pool is shut
  // down or the queue is full; the job is then destroyed unrun, on the caller's thread.
  template <typename Job>
  bool post(Job&& job) {
    return enqueue(std::make_unique<Task<std::decay_t<Job>>>(std::forward<Job>(job)));
  }

  // Takes no more jobs, destroys the queued ones unrun, lets the running ones finish and joins the
  // workers. Whatever the jobs use must outlive this call. Never called from a job. Idempotent.
  void shutdown();

 private:
  struct Runnable {
    virtual ~Runnable() = default;
    virtual void run() = 0;
  };
  template <typename Job>
  struct Task final : Runnable {
    explicit Task(Job&& job) : job(std::move(job)) {}
    explicit Task(const Job& job) : job(job) {}
    void run() override { job(); }
    Job job;
  };

  bool enqueue(std::unique_ptr<Runnable> task);
  void work();

  const std::size_t queueLimit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::unique_ptr<Runnable>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace lumenfall::host
