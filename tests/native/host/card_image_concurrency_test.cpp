/*
 * Runs the card image cache from several threads against a test server, to show that work on one
 * id is done in turn while different ids proceed side by side. A load has two steps: startLoad
 * downloads and hands back an ImageToStore, then storeImage or storeImages writes it to disk, and
 * the id stays taken in between. The server's hit counts tell a fresh download from an answer out
 * of the cache. Threads are joined before their responses are read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "host/card_images/image_request.h"
#include "tests/native/host/card_image_fixture.h"

namespace lumenfall::testing {
namespace {

using host::card_images::ImageResponse;

using CardImageConcurrencyTest = CardImageCacheTest;

// Holds each request until `count` requests are being answered at once (or a generous bound passes,
// in which case the in-flight maximum shows the failure).
class Rendezvous {
 public:
  explicit Rendezvous(int count) : count_(count) {}
  // The count only grows, so with a count of 2 the first caller sleeps, the second raises it to 2
  // and wakes it, and both leave. Later callers pass at once.
  void arrive() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    all_.notify_all();
    all_.wait_for(lock, std::chrono::seconds(20), [this] { return arrived_ >= count_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable all_;
  int arrived_ = 0;
  int count_;
};

TEST_F(CardImageConcurrencyTest, ManyRequestsForOneUncachedIdDownloadOnce) {
  // The delay keeps the first download in flight while the others queue on the image's lock.
  server_.route("/one", {200, "image/png", images::png(), {}, std::chrono::milliseconds(200)});
  constexpr int kRequests = 8;
  // Sized up front so that each thread writes its own element, without a lock and without the
  // vector moving.
  std::vector<ImageResponse> responses(kRequests);
  {
    // The threads join when this block ends, which makes the responses complete before the loop
    // below reads them.
    std::vector<std::jthread> threads;
    threads.reserve(kRequests);
    for (int i = 0; i < kRequests; ++i) {
      threads.emplace_back([&, i] { responses[i] = request("LF01-001", server_.url("/one")); });
    }
  }
  for (const ImageResponse& response : responses) {
    EXPECT_EQ(response.status, 200) << bodyText(response);
    EXPECT_EQ(bodyText(response), images::png());
  }
  EXPECT_EQ(server_.hits("/one"), 1);
  EXPECT_EQ(cacheFiles(), std::vector<std::string>{"LF01-001.png"});
}

TEST_F(CardImageConcurrencyTest, DifferentIdsDownloadInParallel) {
  // If the downloads ran one after the other, the first would wait out the bound alone and the
  // in-flight maximum would stay at 1.
  Rendezvous rendezvous(2);
  for (const char* path : {"/a", "/b"}) {
    server_.handle(path, [&](const std::string&) {
      rendezvous.arrive();
      return TestResponse{200, "image/png", images::png(), {}, {}};
    });
  }
  ImageResponse a, b;
  {
    std::jthread first([&] { a = request("LF01-001", server_.url("/a")); });
    std::jthread second([&] { b = request("LF01-002", server_.url("/b")); });
  }
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(b.status, 200);
  EXPECT_EQ(server_.mostInFlight(), 2);
}

TEST_F(CardImageConcurrencyTest, ADownloadWaitingToBeStoredKeepsItsIdUntilAnotherThreadStoresIt) {
  server_.route("/one", {200, "image/png", images::png(), {}, {}});
  auto started = cache().startLoad(cacheDir(), "LF01-001", server_.url("/one"));
  ASSERT_TRUE(std::holds_alternative<host::card_images::ImageToStore>(started));

  std::atomic<bool> answered = false;
  ImageResponse waiting;
  // The response is a plain object, so it may be read only after the join. Until then the atomic
  // flag is the only thing the test looks at.
  std::jthread requester([&] {
    waiting = request("LF01-001", server_.url("/one"));
    answered = true;
  });
  // Gives the requester time to reach the taken id. A slow thread cannot cause a false failure,
  // since the flag then simply stays false.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(answered) << "the request went past an id that is still being stored";

  // Stores on a thread other than the one that began the load, so the hold on the id must not be
  // bound to its first thread, as a locked std::mutex would be.
  std::jthread([&] {
    auto stored = host::card_images::storeImage(std::move(std::get<host::card_images::ImageToStore>(started)));
    EXPECT_TRUE(stored.ok());
  }).join();
  requester.join();
  EXPECT_EQ(waiting.status, 200);
  EXPECT_EQ(bodyText(waiting), images::png());
  EXPECT_EQ(server_.hits("/one"), 1);
}

TEST_F(CardImageConcurrencyTest, ImagesStoredTogetherKeepTheirOwnOutcomesAndFreeTheirIds) {
  for (const char* path : {"/a", "/b", "/c"}) server_.route(path, {200, "image/png", images::png(), {}, {}});
  // A file where the second image's directory should be.
  std::filesystem::create_directories(cacheDir());
  // A regular file cannot contain a directory, so creating "in-the-way/cache" has to fail.
  std::ofstream(dataDir_ / "in-the-way") << "not a directory";
  std::vector<host::card_images::ImageToStore> batch;
  // The failing image sits in the middle, to show that it neither undoes the one before it nor
  // stops the one after.
  for (const auto& [id, directory, path] :
       {std::tuple{"LF01-001", cacheDir(), "/a"}, std::tuple{"LF01-002", dataDir_ / "in-the-way" / "cache", "/b"},
        std::tuple{"LF01-003", cacheDir(), "/c"}}) {
    auto started = cache().startLoad(directory, id, server_.url(path));
    ASSERT_TRUE(std::holds_alternative<host::card_images::ImageToStore>(started)) << id;
    batch.push_back(std::move(std::get<host::card_images::ImageToStore>(started)));
  }

  // Outcomes are matched to the batch by position, so index 1 belongs to LF01-002.
  const auto outcomes = host::card_images::storeImages(std::move(batch));
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_TRUE(outcomes[0].ok());
  ASSERT_FALSE(outcomes[1].ok());
  EXPECT_TRUE(outcomes[1].error().starts_with("cannot create cache: ")) << outcomes[1].error();
  EXPECT_TRUE(outcomes[2].ok());

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(cacheDir())) names.push_back(entry.path().filename());
  // Directory iteration has no set order, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"LF01-001.png", "LF01-003.png"})) << "no temporary file is left";

  // Every id is free again: the stored ones answer from the disk, the failed one downloads anew.
  EXPECT_EQ(request("LF01-001", server_.url("/a")).status, 200);
  EXPECT_EQ(request("LF01-002", server_.url("/b")).status, 200);
  EXPECT_EQ(request("LF01-003", server_.url("/c")).status, 200);
  EXPECT_EQ(server_.hits("/a"), 1);
  // One hit from startLoad and one from the request above, because the failed store left nothing
  // on disk to answer from.
  EXPECT_EQ(server_.hits("/b"), 2);
  EXPECT_EQ(server_.hits("/c"), 1);
}

}  // namespace
}  // namespace lumenfall::testing
