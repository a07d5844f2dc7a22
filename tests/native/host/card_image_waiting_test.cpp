// Requests for an image another request is downloading wait without holding one of the pool's workers:
// however many wait, other images are still answered, and every waiter is answered once the download ends.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "host/card_images/image_request_queue.h"
#include "host/core/worker_pool.h"
#include "tests/native/host/card_image_fixture.h"

namespace lumenfall::testing {
namespace {

using host::card_images::ImageResponse;
using namespace std::chrono_literals;

// The answers by request name; a reply dropped unsent counts as status 0.
class Answers {
 public:
  struct Answer {
    int status;
    std::string body;
  };

  // Answers are keyed by name, so a second answer under the same name overwrites the first. Tests
  // therefore give each request a name of its own.
  void add(const std::string& name, int status, std::string body) {
    std::lock_guard lock(mutex_);
    answers_[name] = {status, std::move(body)};
    changed_.notify_all();
  }
  // True when all `names` were answered within a time far beyond what they need.
  bool waitFor(const std::vector<std::string>& names) {
    std::unique_lock lock(mutex_);
    // The wait ends as soon as the last name arrives. After 30 s the predicate is checked once
    // more and its value returned, so false means that at least one name is still missing.
    return changed_.wait_for(lock, 30s, [&] {
      for (const std::string& name : names) {
        if (!answers_.contains(name)) return false;
      }
      return true;
    });
  }
  std::map<std::string, Answer> snapshot() {
    std::lock_guard lock(mutex_);
    return answers_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Answer> answers_;
};

class RecordingReply final : public host::card_images::ImageReply {
 public:
  RecordingReply(Answers& answers, std::string name) : answers_(answers), name_(std::move(name)) {}
  // A reply destroyed without an answer still records one. The test then fails on status 0 at once
  // instead of sitting out the whole wait for a name that cannot come.
  ~RecordingReply() override {
    if (!sent_) answers_.add(name_, 0, "dropped unanswered");
  }
  void send(ImageResponse response) override {
    // Set before the answer is recorded, so that the destructor does not overwrite it with status
    // 0.
    sent_ = true;
    answers_.add(name_, response.status, bodyText(response));
  }

 private:
  // Held by reference: the Answers object must outlive every reply, including those still queued
  // in the pool. The tests declare it before the block that owns the pool.
  Answers& answers_;
  std::string name_;
  bool sent_ = false;
};

// Holds the download's answer until the test opens it (or a bound passes, so a failing test still ends).
class DownloadGate {
 public:
  void pass() {
    std::unique_lock lock(mutex_);
    arrived_ = true;
    // Both directions share one condition variable, so this wakes a test in waitForArrival, while
    // open() wakes the download. The predicates tell the two apart.
    changed_.notify_all();
    changed_.wait_for(lock, 60s, [this] { return open_; });
  }
  bool waitForArrival() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [this] { return arrived_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool arrived_ = false;
  bool open_ = false;
};

using CardImageWaitingTest = CardImageCacheTest;

TEST_F(CardImageWaitingTest, WaitersForADownloadHoldNoWorkerAndAreAnsweredWhenItEnds) {
  constexpr int kWaiters = 24;  // six times the pool's workers
  constexpr int kOthers = 8;
  DownloadGate gate;
  // Runs on the server's connection thread, so blocking here holds up the download and not the
  // test. The server keeps the handler after the local gate is gone, so nothing may ask for this
  // path once the test body has ended.
  server_.handle("/slow.png", [&](const std::string&) {
    gate.pass();
    return TestResponse{200, "image/png", images::png(), {}, {}};
  });
  server_.route("/other.png", {200, "image/png", images::png(100), {}, {}});
  for (int i = 0; i < kOthers; ++i) seed("LF02-" + std::to_string(i) + ".jpg", images::jpeg());

  Answers answers;
  {
    host::WorkerPool workers(host::WorkerPool::kDefaultWorkers);
    const auto ask = [&](const std::string& name, const std::string& id, const std::string& source) {
      host::card_images::queueImageRequest(cache(), workers, "lmimg://localhost/" + id + "?src=" + encode(source),
                                           std::make_unique<RecordingReply>(answers, name));
    };
    ask("downloader", "LF01-001", server_.url("/slow.png"));
    // Without this wait the requests below could reach the queue before the download runs, and one
    // of them might become the downloader.
    ASSERT_TRUE(gate.waitForArrival());
    std::vector<std::string> waiters;
    for (int i = 0; i < kWaiters; ++i) {
      waiters.push_back("waiter " + std::to_string(i));
      ask(waiters.back(), "LF01-001", server_.url("/slow.png"));
    }
    std::vector<std::string> others;
    for (int i = 0; i < kOthers; ++i) {
      others.push_back("cached " + std::to_string(i));
      // The source has no handler and would answer 404, so a 200 can come only from the seeded
      // cache file.
      ask(others.back(), "LF02-" + std::to_string(i), server_.url("/unused.png"));
    }
    others.push_back("other download");
    // Unlike the cached images, this one needs a download of its own while the slow one is still
    // held.
    ask(others.back(), "LF03-001", server_.url("/other.png"));

    const bool othersAnswered = answers.waitFor(others);
    // Taken before the gate opens. A later snapshot could already hold waiters that were answered
    // correctly, and the check that none went past would fail.
    const auto whileDownloading = answers.snapshot();
    gate.open();
    EXPECT_TRUE(othersAnswered) << "other images waited behind the requests waiting for the download";
    for (const std::string& name : others) {
      // -1 stands for no answer yet, which keeps it apart from the 0 of a dropped reply.
      EXPECT_EQ(whileDownloading.count(name) ? whileDownloading.at(name).status : -1, 200) << name;
    }
    EXPECT_EQ(whileDownloading.at("cached 0").body, images::jpeg());
    EXPECT_EQ(whileDownloading.at("other download").body, images::png(100));
    for (const std::string& name : waiters) EXPECT_FALSE(whileDownloading.contains(name)) << name << " went past";

    waiters.push_back("downloader");
    ASSERT_TRUE(answers.waitFor(waiters));
    const auto all = answers.snapshot();
    for (const std::string& name : waiters) {
      EXPECT_EQ(all.at(name).status, 200) << name << ": " << all.at(name).body;
      EXPECT_EQ(all.at(name).body, images::png()) << name;
    }
  }
  // One hit for 25 requests: the downloader and its 24 waiters shared a single download.
  EXPECT_EQ(server_.hits("/slow.png"), 1);
  EXPECT_EQ(server_.hits("/unused.png"), 0);
}

TEST_F(CardImageWaitingTest, AWaiterWhoseDownloadFailedTriesTheSourceItself) {
  std::mutex servedLock;
  int served = 0;
  DownloadGate gate;
  server_.handle("/flaky.png", [&](const std::string&) {
    std::unique_lock lock(servedLock);
    // The first request reads 0 and goes on to the gate; the second reads 1 and gets the image.
    if (served++ > 0) return TestResponse{200, "image/png", images::png(), {}, {}};
    // Released before the gate, or a second request would block on this lock for as long as the
    // first is held.
    lock.unlock();
    gate.pass();
    return TestResponse{503, "text/plain", "busy", {}, {}};
  });
  Answers answers;
  {
    host::WorkerPool workers(2);
    const auto ask = [&](const std::string& name) {
      host::card_images::queueImageRequest(cache(), workers,
                                           "lmimg://localhost/LF01-001?src=" + encode(server_.url("/flaky.png")),
                                           std::make_unique<RecordingReply>(answers, name));
    };
    ask("first");
    ASSERT_TRUE(gate.waitForArrival());
    ask("second");
    gate.open();
    ASSERT_TRUE(answers.waitFor({"first", "second"}));
  }
  const auto all = answers.snapshot();
  // The source's 503 reaches the page as a 502 with the original status in its text. The second
  // request does not inherit that failure: it makes the second hit and gets the image.
  EXPECT_EQ(all.at("first").status, 502);
  EXPECT_EQ(all.at("first").body, "download returned HTTP 503");
  EXPECT_EQ(all.at("second").status, 200);
  EXPECT_EQ(all.at("second").body, images::png());
  EXPECT_EQ(server_.hits("/flaky.png"), 2);
}

}  // namespace
}  // namespace lumenfall::testing
