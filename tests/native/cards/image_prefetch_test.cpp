/*
 * Covers the way from a catalogue to images fetched ahead of time: choosing the items, reading
 * progress payloads, and the controller that hands the list to the host bridge. A controller with
 * a bridge and a non-empty list starts when it is created, and pausing or resuming sends further
 * commands. The fake bridge records those commands, while the tests play the host by emitting
 * progress events or answering a call. The controller listens for progress until it is destroyed,
 * so the bridge has to outlive it.
 */
#include "client/cards/image_prefetch.h"

#include <gtest/gtest.h>

#include "client/core/allowed_image_origin.h"
#include "client/platform/fake/fake_host_bridge.h"

namespace lumenfall::cards {
namespace {

using core::Json;
using platform::BridgeResult;
using platform::FakeHostBridge;

// Made a std::string so that paths can be appended to it with +.
const std::string kOrigin(kAllowedImageOrigin);

// Fills in only the id and the image address; the other fields keep their defaults.
CatalogCard card(std::string id, std::optional<std::string> imageUrl) {
  CatalogCard card;
  card.id = std::move(id);
  card.imageUrl = std::move(imageUrl);
  return card;
}

TEST(PrefetchItems, KeepsFirstOfEachIdWithAnAllowedImage) {
  const std::vector<CatalogCard> cards{
      card("LF01-001", kOrigin + "/a.png"),
      card("LF01-001", kOrigin + "/b.png"),
      card("LF01-002", "https://elsewhere.example/c.png"),
      card("-bad", kOrigin + "/d.png"),
      card("LF01-003", std::nullopt),
      card("LF01-004", kOrigin + "/e.png"),
  };
  // The second LF01-001 is a repeat, LF01-002 has a foreign origin, "-bad" is refused for its id
  // and LF01-003 has no image. That leaves two items in catalogue order.
  EXPECT_EQ(prefetchItemsFromCatalog(&cards),
            (std::vector<PrefetchItem>{{"LF01-001", kOrigin + "/a.png"}, {"LF01-004", kOrigin + "/e.png"}}));
  EXPECT_TRUE(prefetchItemsFromCatalog(nullptr).empty());
}

TEST(PrefetchProgressCheck, AcceptsOnlyWellFormedPayloads) {
  // The expected values stand in the order total, cached, failed, running, cancelled.
  EXPECT_EQ(parsePrefetchProgress(Json::parse(R"({"total":3,"cached":1,"failed":0,"running":true,"cancelled":false})")),
            (PrefetchProgress{3, 1, 0, true, false}));
  // A whole number written as 3.0 is accepted as a count, and the unknown field "x" is ignored.
  EXPECT_EQ(parsePrefetchProgress(
                Json::parse(R"({"total":3.0,"cached":1,"failed":0,"running":false,"cancelled":true,"x":1})")),
            (PrefetchProgress{3, 1, 0, false, true}));
  // All of these are valid JSON, so the refusal comes from the check and not the parser. They
  // cover values that aren't objects, a negative, fractional or text count, a missing flag and a
  // number used as a flag.
  const char* refused[] = {
      "null",
      "[]",
      "3",
      R"({"total":-1,"cached":1,"failed":0,"running":true,"cancelled":false})",
      R"({"total":3,"cached":1.5,"failed":0,"running":true,"cancelled":false})",
      R"({"total":3,"cached":1,"failed":"0","running":true,"cancelled":false})",
      R"({"total":3,"cached":1,"failed":0,"cancelled":false})",
      R"({"total":3,"cached":1,"failed":0,"running":1,"cancelled":false})",
  };
  for (const char* payload : refused) EXPECT_FALSE(parsePrefetchProgress(Json::parse(payload))) << payload;
}

class PrefetchControllerTest : public ::testing::Test {
 protected:
  std::vector<PrefetchItem> items() const { return {{"LF01-001", kOrigin + "/a.png"}}; }
  FakeHostBridge bridge_;
  int changes_ = 0;
  // Captures the fixture, so it may only be called while the fixture exists. Controllers are
  // locals of the test body and are gone before that.
  std::function<void()> onChange_ = [this] { ++changes_; };
};

TEST_F(PrefetchControllerTest, StartsWithItsListAndKeepsTheLastGoodProgress) {
  CardImagePrefetchController controller(&bridge_, items(), onChange_);
  ASSERT_EQ(bridge_.invoked, std::vector<std::string>{"prefetch_card_images"});
  EXPECT_EQ(bridge_.pending.front().args,
            Json::parse(R"({"items":[{"id":"LF01-001","url":")" + kOrigin + R"(/a.png"}]})"));
  bridge_.emit("card-images-progress",
               Json::parse(R"({"total":1,"cached":0,"failed":0,"running":true,"cancelled":false})"));
  // The negative count makes this payload invalid, so the values of the previous event stay.
  bridge_.emit("card-images-progress",
               Json::parse(R"({"total":1,"cached":-1,"failed":0,"running":true,"cancelled":false})"));
  EXPECT_EQ(controller.progress(), (PrefetchProgress{1, 0, 0, true, false}));
}

TEST_F(PrefetchControllerTest, EmptyListSendsNothing) {
  CardImagePrefetchController controller(&bridge_, {}, onChange_);
  EXPECT_TRUE(bridge_.invoked.empty());
  // Support depends on having a bridge, not on having work to do.
  EXPECT_TRUE(controller.supported());
}

TEST_F(PrefetchControllerTest, WithoutBridgeNothingHappens) {
  CardImagePrefetchController controller(nullptr, items(), onChange_);
  // Both calls must be harmless without a bridge to send to.
  controller.resume();
  controller.pause();
  EXPECT_FALSE(controller.supported());
}

TEST_F(PrefetchControllerTest, PauseCancelsAndResumeSendsTheWholeListAgain) {
  CardImagePrefetchController controller(&bridge_, items(), onChange_);
  controller.pause();
  EXPECT_TRUE(controller.paused());
  controller.setItems({{"LF01-002", kOrigin + "/b.png"}});  // paused: no start
  controller.resume();
  EXPECT_FALSE(controller.paused());
  // Creation, pause and resume account for the three commands; the list set while paused adds
  // none.
  EXPECT_EQ(bridge_.invoked,
            (std::vector<std::string>{"prefetch_card_images", "cancel_card_image_prefetch", "prefetch_card_images"}));
  EXPECT_EQ(bridge_.pending.back().args["items"][0]["id"], "LF01-002");
}

TEST_F(PrefetchControllerTest, NewListStartsUnchangedListDoesNot) {
  CardImagePrefetchController controller(&bridge_, items(), onChange_);
  // items() builds a new vector each time, so the lists are compared by content.
  controller.setItems(items());
  controller.setItems({{"LF01-002", kOrigin + "/b.png"}});
  EXPECT_EQ(bridge_.invoked, (std::vector<std::string>{"prefetch_card_images", "prefetch_card_images"}));
}

TEST_F(PrefetchControllerTest, FailedStartShowsItsErrorUntilTheNextStart) {
  CardImagePrefetchController controller(&bridge_, items(), onChange_);
  // Answers the start command with a failure, whose text the controller shows unchanged.
  bridge_.answerNext({false, nullptr, "app data directory unavailable: no home"});
  EXPECT_EQ(controller.error(), "app data directory unavailable: no home");
  // Resuming starts again even though nothing was paused, and a new start clears the error.
  controller.resume();
  EXPECT_FALSE(controller.error());
}

// A bridge whose listen registration completes only when the test says so.
class SlowListenBridge : public FakeHostBridge {
 public:
  // The handler is registered at once and only the report of it is held back, so events could
  // arrive before the controller knows how to stop listening.
  void listen(std::string event, std::function<void(const Json&)> handler,
              std::function<void(platform::Unlisten)> registered) override {
    FakeHostBridge::listen(std::move(event), std::move(handler), [this, registered](platform::Unlisten unlisten) {
      // Copies both functions, because complete runs long after this call has returned.
      complete = [registered, unlisten] { registered(unlisten); };
    });
  }
  std::function<void()> complete;
};

TEST(PrefetchControllerDisposal, RemovesTheHandlerEvenBeforeRegistrationCompletes) {
  SlowListenBridge bridge;
  {
    CardImagePrefetchController controller(&bridge, {}, [] {});
  }
  // The controller is gone but has not yet received its unlisten function, so the handler is still
  // there. Once the registration completes, the function must be called straight away or the
  // handler would stay for good.
  EXPECT_EQ(bridge.listeners.size(), 1u);
  bridge.complete();
  EXPECT_TRUE(bridge.listeners.empty());

  // Here the registration completes without delay, so the destructor can remove the handler
  // itself.
  FakeHostBridge fast;
  {
    CardImagePrefetchController controller(&fast, {}, [] {});
  }
  EXPECT_TRUE(fast.listeners.empty());
}

}  // namespace
}  // namespace lumenfall::cards
