/*
 * Runs prefetch batches against the loopback server and judges them by three traces: the progress
 * events, the server's hit counts and the files in the cache. The fixture owns the control that
 * batches share, the workers that run them, a gate inside the server's handlers and the list the
 * emitter fills. A gated test starts a batch, waits until its downloads stand at the gate, cancels
 * or queues something, then opens the gate and waits until the control is idle. Events and hits
 * are read after that, since a batch goes on after the prefetch call has returned.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "host/card_images/card_image_commands.h"
#include "host/card_images/image_request.h"
#include "tests/native/host/card_image_fixture.h"

namespace lumenfall::testing {
namespace {

using host::card_images::CardImageCache;
using host::card_images::CommandOutcome;
using host::card_images::Json;
using host::card_images::PrefetchControl;

// Requests wait here until the test opens it; the test can wait for a number of them to arrive.
class Gate {
 public:
  void pass() {
    std::unique_lock lock(mutex_);
    // Counts every arrival and never goes down, so waitForArrivals(4) means four requests so far,
    // whether or not they have passed.
    ++arrived_;
    changed_.notify_all();
    // Has no time limit, and open_ is never reset: once opened, the gate lets later requests
    // straight through.
    changed_.wait(lock, [this] { return open_; });
  }
  void waitForArrivals(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return arrived_ >= count; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
  bool open_ = false;
};

class PrefetchTest : public CardImageCacheTest {
 protected:
  ~PrefetchTest() override {
    // A test that stopped early may have left downloads at the gate. They have to be let go first,
    // or the wait for idle below would not end.
    gate_.open();
    control_.waitUntilIdle();
  }

  // Serves /img/{n} as a PNG, each request first passing the gate when `gated`.
  void serveImages(int count, bool gated) {
    for (int i = 0; i < count; ++i) {
      server_.handle("/img/" + std::to_string(i), [this, gated](const std::string&) {
        if (gated) gate_.pass();
        return TestResponse{200, "image/png", images::png(), {}, {}};
      });
    }
  }

  // The range excludes `to`: items(4, 6) lists LF01-4 and LF01-5.
  Json items(int from, int to) const {
    Json list = Json::array();
    for (int i = from; i < to; ++i) {
      list.push_back({{"id", "LF01-" + std::to_string(i)}, {"url", server_.url("/img/" + std::to_string(i))}});
    }
    return list;
  }

  CommandOutcome prefetch(const Json& list) {
    return host::card_images::prefetchCardImages(cache(), control_, workers_, emitter(), Json{{"items", list}});
  }

  host::card_images::ProgressEmitter emitter() {
    return [this](const Json& payload) {
      std::lock_guard lock(eventsLock_);
      events_.push_back(payload);
    };
  }

  std::vector<Json> events() {
    std::lock_guard lock(eventsLock_);
    return events_;
  }
  // Keeps the events with `running` false. A batch sends one of these at its end, so their number
  // is the number of finished batches.
  std::vector<Json> finalEvents() {
    std::vector<Json> finals;
    for (const Json& event : events()) {
      if (!event["running"].get<bool>()) finals.push_back(event);
    }
    return finals;
  }

  static Json progress(int total, int cached, int failed, bool running, bool cancelled) {
    Json payload;
    payload["total"] = total;
    payload["cached"] = cached;
    payload["failed"] = failed;
    payload["running"] = running;
    payload["cancelled"] = cancelled;
    return payload;
  }

  PrefetchControl control_;
  Gate gate_;
  host::WorkerPool workers_;  // last: joined before the control and the gate its runs use
  std::mutex eventsLock_;
  std::vector<Json> events_;
};

TEST_F(PrefetchTest, AllCachedReportsTwoEvents) {
  for (int i = 0; i < 3; ++i) seed("LF01-" + std::to_string(i) + ".png", images::png());
  EXPECT_EQ(prefetch(items(0, 3)).value(), Json(nullptr));
  control_.waitUntilIdle();
  ASSERT_EQ(events().size(), 2u);
  // Compared as text, which also fixes the order of the keys and the absence of spaces.
  EXPECT_EQ(events()[0].dump(), R"({"total":3,"cached":3,"failed":0,"running":true,"cancelled":false})");
  EXPECT_EQ(events()[1], progress(3, 3, 0, false, false));
  EXPECT_EQ(server_.totalHits(), 0);
}

TEST_F(PrefetchTest, FailuresAreCountedAndNeverStopTheBatch) {
  seed("LF01-0.png", images::png());
  serveImages(2, false);
  server_.route("/missing", {404, "text/plain", "gone", {}, {}});
  Json list = items(0, 2);
  list.push_back({{"id", "LF01-9"}, {"url", server_.url("/missing")}});
  list.push_back({{"id", "bad..id"}, {"url", server_.url("/img/1")}});
  // Of the four items LF01-0 is cached already, LF01-1 downloads, LF01-9 gets a 404 and the id
  // with two dots is refused although its source would answer. That makes cached 1 at the start,
  // then cached 2 and failed 2 at the end.
  prefetch(list);
  control_.waitUntilIdle();
  // One event at the start, one per queued item, one at the end.
  EXPECT_EQ(events().size(), 2u + 3u);
  EXPECT_EQ(events().front(), progress(4, 1, 0, true, false));
  EXPECT_EQ(events().back(), progress(4, 2, 2, false, false));
}

TEST_F(PrefetchTest, RedirectOffTheOriginFailsTheItemAndStoresNothing) {
  serveImages(2, false);
  // The same server under its address instead of the allowed host name: it would answer the image.
  const std::string away = "https://127.0.0.1:" + std::to_string(server_.port()) + "/img/0";
  // /img/0 has a working handler and the certificate covers the address, so following the redirect
  // would succeed. The zero hits at the end show that it was not followed.
  server_.route("/away", {302, "text/plain", "moved", {{"Location", away}}, {}});
  Json list = items(1, 2);
  list.push_back({{"id", "LF01-0"}, {"url", server_.url("/away")}});
  prefetch(list);
  control_.waitUntilIdle();
  EXPECT_EQ(events().back(), progress(2, 1, 1, false, false));
  EXPECT_EQ(cacheFiles(), std::vector<std::string>{"LF01-1.png"});
  EXPECT_EQ(server_.hits("/img/0"), 0);
}

TEST_F(PrefetchTest, ExactlyFourDownloadsInFlight) {
  constexpr int kItems = 12;
  serveImages(kItems, true);
  prefetch(items(0, kItems));
  // Four arrivals show that at least four downloads run together; the peak read at the end shows
  // that a fifth never joined them.
  gate_.waitForArrivals(4);
  gate_.open();
  control_.waitUntilIdle();
  EXPECT_EQ(server_.mostInFlight(), 4);
  EXPECT_EQ(finalEvents(), std::vector<Json>{progress(kItems, kItems, 0, false, false)});
}

TEST_F(PrefetchTest, PauseStopsAfterTheItemsInFlight) {
  serveImages(8, true);
  prefetch(items(0, 8));
  // Four downloads are certainly under way before the cancel, which fixes how many of the eight
  // can still complete.
  gate_.waitForArrivals(4);
  EXPECT_EQ(host::card_images::cancelCardImagePrefetch(control_).value(), Json(nullptr));
  gate_.open();
  control_.waitUntilIdle();
  // The four items in flight complete and are counted; nothing else starts.
  EXPECT_EQ(events().size(), 1u + 4u + 1u);
  // The four items that never started count neither as cached nor as failed, so 4 + 0 stays below
  // the total of 8.
  EXPECT_EQ(events().back(), progress(8, 4, 0, false, true));
  EXPECT_EQ(server_.totalHits(), 4);
}

TEST_F(PrefetchTest, ResumeWhileFinishingRunsTheNewListNext) {
  serveImages(8, true);
  prefetch(items(0, 8));
  gate_.waitForArrivals(4);
  host::card_images::cancelCardImagePrefetch(control_);
  // Sent while the first batch is still held at the gate, so this list has to wait its turn.
  prefetch(items(0, 8));
  gate_.open();
  control_.waitUntilIdle();
  // The resumed list ran as its own batch after the first, with the flag cleared.
  EXPECT_EQ(finalEvents().size(), 2u);
  // The second batch reaches 8 because the images stored by the first count as cached; the hits
  // below show that no image was fetched twice.
  EXPECT_EQ(finalEvents().back(), progress(8, 8, 0, false, false));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(server_.hits("/img/" + std::to_string(i)), 1) << i;
}

TEST_F(PrefetchTest, LatestPendingListReplacesTheEarlierOne) {
  serveImages(9, true);
  prefetch(items(0, 4));
  gate_.waitForArrivals(4);
  // The first batch is still running, so this list becomes the pending one. The next call replaces
  // it, and images 4 and 5 are never asked for.
  prefetch(items(4, 6));
  prefetch(items(6, 9));
  gate_.open();
  control_.waitUntilIdle();
  EXPECT_EQ(finalEvents(), (std::vector<Json>{progress(4, 4, 0, false, false), progress(3, 3, 0, false, false)}));
  EXPECT_EQ(server_.hits("/img/4"), 0);
  EXPECT_EQ(server_.hits("/img/5"), 0);
}

TEST_F(PrefetchTest, PrefetchAndImageRequestForOneIdDownloadOnce) {
  serveImages(1, true);
  prefetch(items(0, 1));
  gate_.waitForArrivals(1);
  host::card_images::ImageResponse response;
  // The request blocks until it is answered, and the download is held at the gate, so it needs a
  // thread of its own. The response is read only after the join.
  std::jthread page([&] { response = request("LF01-0", server_.url("/img/0")); });
  gate_.open();
  page.join();
  control_.waitUntilIdle();
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(server_.hits("/img/0"), 1);
}

TEST_F(PrefetchTest, UnavailableDataDirectoryFailsAndRunsNothing) {
  const CardImageCache homeless(
      []() -> lumenfall::core::Result<std::filesystem::path> { return lumenfall::core::fail("no home directory"); },
      policy());
  const auto outcome =
      host::card_images::prefetchCardImages(homeless, control_, workers_, emitter(), Json{{"items", items(0, 1)}});
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(), "app data directory unavailable: no home directory");
  // A refused start must leave the control idle, since the fixture's destructor waits for it.
  EXPECT_FALSE(control_.running);
  EXPECT_TRUE(events().empty());
}

TEST_F(PrefetchTest, CancelWhileIdleIsClearedByTheNextRequest) {
  host::card_images::cancelCardImagePrefetch(control_);
  // Cancelling sets the flag even when nothing runs. If the next request kept it, the batch below
  // would end as cancelled.
  EXPECT_TRUE(control_.cancelled);
  seed("LF01-0.png", images::png());
  prefetch(items(0, 1));
  control_.waitUntilIdle();
  EXPECT_EQ(events().back(), progress(1, 1, 0, false, false));
}

}  // namespace
}  // namespace lumenfall::testing
