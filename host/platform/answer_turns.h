// Turns for scheme answers the web view reads. The web view reads an answer's body as fast as it can and
// queues every piece for the page's process, however far behind that process is; with many large
// answers open at once (a page loading one big card image a hundred times) the queued pieces held well
// over a gigabyte in the host. Answers therefore take turns: they are read together only while their
// sizes fit a budget, and the rest wait, in order, for answers being read to end.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <utility>

namespace lumenfall::host::platform {

// Used from one thread only (the UI thread, where the web view reads answers).
class AnswerTurns {
 public:
  explicit AnswerTurns(std::uint64_t budgetBytes) : budget_(budgetBytes) {}

  // Runs `start` now when an answer of `bytes` fits the budget beside the answers being read (or none is
  // being read, so an answer larger than the budget still has its turn), otherwise when its turn comes.
  // Every started answer is ended with `end(bytes)` exactly once.
  void take(std::uint64_t bytes, std::function<void()> start) {
    if (!waiting_.empty() || !fits(bytes)) {
      waiting_.push_back({bytes, std::move(start)});
      return;
    }
    begin(bytes, start);
  }

  // An answer has been read: as many waiting ones start as now fit.
  void end(std::uint64_t bytes) {
    --reading_;
    readingBytes_ -= bytes;
    while (!waiting_.empty() && fits(waiting_.front().bytes)) {
      Waiting next = std::move(waiting_.front());
      waiting_.pop_front();
      begin(next.bytes, next.start);
    }
  }

  std::size_t reading() const { return reading_; }
  std::uint64_t readingBytes() const { return readingBytes_; }
  std::size_t waiting() const { return waiting_.size(); }

 private:
  struct Waiting {
    std::uint64_t bytes;
    std::function<void()> start;
  };

  bool fits(std::uint64_t bytes) const { return reading_ == 0 || readingBytes_ + bytes <= budget_; }

  void begin(std::uint64_t bytes, const std::function<void()>& start) {
    ++reading_;
    readingBytes_ += bytes;
    start();
  }

  const std::uint64_t budget_;
  std::size_t reading_ = 0;
  std::uint64_t readingBytes_ = 0;
  std::deque<Waiting> waiting_;
};

}  // namespace lumenfall::host::platform
