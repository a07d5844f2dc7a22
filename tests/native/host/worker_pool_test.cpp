// The host's worker pool: every job runs, never more at once than there are workers, and a shutdown
// with a queue drops the queued jobs unrun while the running ones finish.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "host/core/worker_pool.h"

namespace lumenfall::host {
namespace {

// What the jobs report; the test waits on it instead of sleeping.
class Board {
 public:
  void started() {
    std::unique_lock lock(mutex_);
    ++running_;
    ++started_;
    peak_ = std::max(peak_, running_);
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    --running_;
    ++finished_;
    changed_.notify_all();
  }
  void dropped() {
    std::lock_guard lock(mutex_);
    ++dropped_;
    changed_.notify_all();
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  template <typename Done>
  void waitUntil(Done done) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done(*this); });
  }

  int running_ = 0, started_ = 0, finished_ = 0, dropped_ = 0, peak_ = 0;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// A move-only job, like one holding a scheme responder: reports itself dropped when destroyed unrun.
class Job {
 public:
  explicit Job(Board& board) : board_(&board), ticket_(std::make_unique<int>(0)) {}
  Job(Job&&) = default;
  ~Job() {
    if (ticket_ && !ran_) board_->dropped();
  }
  void operator()() {
    ran_ = true;
    board_->started();
  }

 private:
  Board* board_;
  std::unique_ptr<int> ticket_;
  bool ran_ = false;
};

TEST(WorkerPool, RunsEveryJobAtMostOneAWorkerAtOnce) {
  for (const std::size_t workers : {1u, 2u, 4u}) {
    SCOPED_TRACE(workers);
    Board board;
    {
      WorkerPool pool(workers);
      for (int i = 0; i < 12; ++i) ASSERT_TRUE(pool.post(Job(board)));
      board.waitUntil([&](const Board& b) { return b.running_ == static_cast<int>(workers); });
      board.open();
      board.waitUntil([](const Board& b) { return b.finished_ == 12; });
    }
    EXPECT_EQ(board.started_, 12);
    EXPECT_EQ(board.peak_, static_cast<int>(workers));
    EXPECT_EQ(board.dropped_, 0);
  }
}

TEST(WorkerPool, ShutdownDropsTheQueueAndLetsRunningJobsFinish) {
  Board board;
  auto pool = std::make_unique<WorkerPool>(1);
  ASSERT_TRUE(pool->post(Job(board)));
  board.waitUntil([](const Board& b) { return b.running_ == 1; });
  ASSERT_TRUE(pool->post(Job(board)));
  ASSERT_TRUE(pool->post(Job(board)));

  std::thread closing([&] { pool->shutdown(); });
  board.waitUntil([](const Board& b) { return b.dropped_ == 2; });
  EXPECT_FALSE(pool->post(Job(board)));  // refused while shutting down, and destroyed unrun
  board.open();
  closing.join();
  pool.reset();

  EXPECT_EQ(board.started_, 1);
  EXPECT_EQ(board.finished_, 1);
  EXPECT_EQ(board.dropped_, 3);
}

TEST(WorkerPool, AFullQueueRefusesTheJob) {
  Board board;
  WorkerPool pool(1, 1);
  ASSERT_TRUE(pool.post(Job(board)));
  board.waitUntil([](const Board& b) { return b.running_ == 1; });
  EXPECT_TRUE(pool.post(Job(board)));
  EXPECT_FALSE(pool.post(Job(board)));
  EXPECT_EQ(board.dropped_, 1);
  board.open();
  board.waitUntil([](const Board& b) { return b.finished_ == 2; });
  EXPECT_EQ(board.started_, 2);
}

}  // namespace
}  // namespace lumenfall::host
