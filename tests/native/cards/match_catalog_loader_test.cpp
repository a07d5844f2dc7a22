// The match catalogue loader: visible states, reuse by catalogue key, generations, time-out and
// retry, and card lookups.
#include <gtest/gtest.h>

#include "client/cards/match_catalog_loader.h"
#include "client/platform/fake/fake_host_bridge.h"
#include "client/platform/fake/manual_timers.h"
#include "client/platform/fake/scripted_http.h"
#include "tests/native/cards/catalog_fixtures.h"

namespace lumenfall::cards {
namespace {

using core::Json;
using testing::cardJson;
using testing::catalogText;

// The version and digest that an answer must carry to be accepted for this match.
const CatalogStamp kStamp{"v1", "d1"};

// Shared, so that tests can compare pointers and tell a reused catalogue from an equal one.
CatalogPtr catalogOf(const std::string& dataVersion, const std::string& digest) {
  auto read = readCardCatalogText(catalogText({cardJson("a")}, dataVersion, digest));
  return std::make_shared<const CardCatalog>(std::move(read.value()));
}

TEST(CatalogMatchLoaderTest, ServerBaseAndStampKey) {
  // ws becomes http and wss becomes https; the port stays, while path, query and fragment go. An
  // address without a scheme gets http. Blank text, a foreign scheme or a missing host gives no
  // base.
  const std::pair<std::string_view, std::optional<std::string>> bases[] = {
      {"ws://h:8787/ws", "http://h:8787"},
      {"wss://h/room/ws?x=1#f", "https://h"},
      {"h:9/ws", "http://h:9"},
      {"//h/ws", "http://h"},
      {"http://h/x", "http://h"},
      {"  ", std::nullopt},
      {"ftp://h/", std::nullopt},
      {"ws://", std::nullopt},
  };
  for (const auto& [address, base] : bases) EXPECT_EQ(matchServerBase(address), base) << address;

  // The key joins both parts with a NUL character. The explicit length is needed because a plain C
  // string would end at that NUL: 2 + 1 + 2 = 5.
  EXPECT_EQ(stampKey(kStamp), std::string("v1\0d1", 5));
  // Spaces around a part are kept in the key, so the length is 4 + 1 + 2 = 7. A part that is blank
  // throughout gives no key, as the checks below show.
  EXPECT_EQ(stampKey(CatalogStamp{" v1 ", "d1"}), std::string(" v1 \0d1", 7));
  EXPECT_FALSE(stampKey(std::nullopt));
  EXPECT_FALSE(stampKey(CatalogStamp{" ", "d1"}));
  EXPECT_FALSE(stampKey(CatalogStamp{"v1", ""}));
}

// The loader here has no bridge. The lookup test, which needs one for its image addresses, creates
// its own.
struct CatalogMatchLoaderFixture : ::testing::Test {
  platform::ScriptedHttp http;
  platform::ManualTimers timers;
  CardCatalogClient client{http, timers};
  platform::FakeHostBridge bridge;
  MatchCatalogLoader loader{client, timers, nullptr};
  int changes = 0;

  void SetUp() override {
    loader.setOnChange([this] { ++changes; });
  }

  // Sets the inputs most tests vary and leaves the rest, such as the time-out, at their defaults.
  void setInputs(std::string address, std::optional<CatalogStamp> stamp, CatalogPtr reusable = nullptr) {
    loader.setInputs({std::move(address), std::move(stamp), std::move(reusable)});
  }
};

TEST_F(CatalogMatchLoaderFixture, IdleWithoutStampAndErrorWithoutServer) {
  // Without a stamp there is nothing to load, so even a good address leaves the loader idle.
  setInputs("ws://h/ws", std::nullopt);
  EXPECT_EQ(loader.state().status, CatalogLoadStatus::Idle);
  EXPECT_FALSE(loader.state().serverUrl);
  EXPECT_TRUE(http.requests.empty());

  // With a stamp a catalogue is wanted, so an address that gives no server is an error, reported
  // without sending a request.
  setInputs("", kStamp);
  const auto state = loader.state();
  EXPECT_EQ(state.status, CatalogLoadStatus::Error);
  EXPECT_EQ(state.error, "无法确定当前对局服务的地址，暂时无法加载卡牌名称与图片。");
  EXPECT_TRUE(http.requests.empty());
}

TEST_F(CatalogMatchLoaderFixture, LoadsFromTheMatchServerWithoutRegion) {
  setInputs("wss://match.example/ws", kStamp);
  EXPECT_EQ(loader.state().status, CatalogLoadStatus::Loading);
  EXPECT_EQ(loader.state().serverUrl, "https://match.example");
  ASSERT_EQ(http.requests.size(), 1u);
  EXPECT_EQ(http.requests[0].url, "https://match.example/api/cards");
  http.respond(200, catalogText({cardJson("a")}, "v1", "d1"));
  const auto state = loader.state();
  EXPECT_EQ(state.status, CatalogLoadStatus::Ready);
  EXPECT_EQ(state.source, CatalogSource::Loaded);
  ASSERT_TRUE(state.catalog);
  // Only the answer is reported: the move to Loading happens inside setInputs, whose caller can
  // read the state afterwards.
  EXPECT_EQ(changes, 1);
  // Setting the same inputs again starts nothing.
  setInputs("wss://match.example/ws", kStamp);
  EXPECT_EQ(http.requests.size(), 1u);
  EXPECT_EQ(loader.state().status, CatalogLoadStatus::Ready);
}

TEST_F(CatalogMatchLoaderFixture, ReusesAMatchingCatalogueWithoutLoading) {
  const auto reusable = catalogOf("v1", "d1");
  setInputs("ws://h/ws", kStamp, reusable);
  const auto state = loader.state();
  EXPECT_EQ(state.status, CatalogLoadStatus::Ready);
  EXPECT_EQ(state.source, CatalogSource::Reused);
  // Compares pointers: the very same catalogue is handed on, not a copy.
  EXPECT_EQ(state.catalog, reusable);
  EXPECT_EQ(state.serverUrl, "http://h");
  EXPECT_TRUE(http.requests.empty());
}

TEST_F(CatalogMatchLoaderFixture, VersionMismatchIsAnErrorAndAMatchingStampRecoversWithoutReload) {
  const auto deckPagesCatalog = catalogOf("v2", "d2");
  // The offered catalogue has the stamp v2 and d2, which doesn't fit, so a request goes out.
  setInputs("ws://h/ws", kStamp, deckPagesCatalog);
  // The version fits and only the digest differs, which is enough to refuse the catalogue.
  http.respond(200, catalogText({cardJson("a")}, "v1", "other-digest"));
  EXPECT_EQ(loader.state().status, CatalogLoadStatus::Error);
  EXPECT_EQ(loader.state().error, "对局卡牌目录与当前对局的版本不一致，已停止使用该目录。");
  EXPECT_FALSE(loader.state().catalog);
  EXPECT_FALSE(loader.resolveCard("a"));

  // The new stamp fits the catalogue offered from the start, so the loader recovers from the error
  // and the request count stays at 1.
  setInputs("ws://h/ws", CatalogStamp{"v2", "d2"}, deckPagesCatalog);
  EXPECT_EQ(loader.state().status, CatalogLoadStatus::Ready);
  EXPECT_EQ(loader.state().source, CatalogSource::Reused);
  EXPECT_EQ(http.requests.size(), 1u);
}

TEST_F(CatalogMatchLoaderFixture, ALoadFinishingAfterTheStampChangedIsIgnored) {
  setInputs("ws://h/ws", kStamp);
  setInputs("ws://h/ws", CatalogStamp{"v2", "d2"});
  ASSERT_EQ(http.pending.size(), 2u);
  // This answers the older load. Its stamp was right when the request went out, but the inputs
  // have changed since, so it is dropped without a notification.
  http.respond(200, catalogText({cardJson("a")}, "v1", "d1"));
  EXPECT_EQ(loader.state().status, CatalogLoadStatus::Loading);
  EXPECT_EQ(changes, 0);
  http.respond(200, catalogText({cardJson("a")}, "v2", "d2"));
  EXPECT_EQ(loader.state().status, CatalogLoadStatus::Ready);

  // Back to no stamp: idle, and a late answer changes nothing.
  setInputs("ws://h/ws", kStamp);
  setInputs("ws://h/ws", std::nullopt);
  http.respond(200, catalogText({cardJson("a")}, "v1", "d1"));
  EXPECT_EQ(loader.state().status, CatalogLoadStatus::Idle);
}

TEST_F(CatalogMatchLoaderFixture, TimeOutWinsOverALateAnswerAndRetryLoadsAgain) {
  // The last value sets the time-out to 2000 ms, so the error comes exactly at the 2000th
  // millisecond.
  loader.setInputs({"ws://h/ws", kStamp, nullptr, "", 2000});
  timers.advance(1999);
  EXPECT_EQ(loader.state().status, CatalogLoadStatus::Loading);
  timers.advance(1);
  EXPECT_EQ(loader.state().status, CatalogLoadStatus::Error);
  EXPECT_EQ(loader.state().error, "加载对局卡牌目录超时，请重试。");
  // The catalogue has the right stamp, yet it comes too late and the error stays until a retry.
  http.respond(200, catalogText({cardJson("a")}, "v1", "d1"));
  EXPECT_EQ(loader.state().status, CatalogLoadStatus::Error);

  loader.retry();
  EXPECT_EQ(loader.state().status, CatalogLoadStatus::Loading);
  ASSERT_EQ(http.pending.size(), 1u);
  http.respond(200, catalogText({cardJson("a")}, "v1", "d1"));
  EXPECT_EQ(loader.state().status, CatalogLoadStatus::Ready);
  // Moves past the time-out of the retried load, which must not turn a finished load back into an
  // error.
  timers.advance(5000);
  EXPECT_EQ(loader.state().status, CatalogLoadStatus::Ready);
}

TEST_F(CatalogMatchLoaderFixture, ClientFailuresShowTheirMessage) {
  setInputs("ws://h/ws", kStamp);
  http.respond(404, "");
  EXPECT_EQ(loader.state().status, CatalogLoadStatus::Error);
  // The client's own message is passed on, unlike the loader's texts for a time-out or a wrong
  // version.
  EXPECT_EQ(loader.state().error, "仓库服务返回错误 404。");
}

TEST_F(CatalogMatchLoaderFixture, ResolvesPrintingIdsThenCanonicalIds) {
  Json first = cardJson("lf1-001", "ember");
  first["localizedName"] = "余烬斥候";
  first["subtitle"] = "Scout";
  first["domains"] = Json::array({"fury", "calm"});
  first["imageUrl"] = "https://images.lumenfall.cn/cards/lf1-001.png";
  Json alternate = cardJson("lf1-001a", "ember");
  alternate["localizedSubtitle"] = "异画";
  Json plain = cardJson("lf1-002", "plain");
  plain["imageUrl"] = "https://elsewhere.example/x.png";
  // The alternate printing is listed before the standard one, which decides what a lookup by
  // canonical id finds.
  auto read = readCardCatalogText(catalogText({alternate, first, plain}, "v1", "d1"));
  ASSERT_TRUE(read.ok());
  const auto catalog = std::make_shared<const CardCatalog>(read.value());

  // Given a catalogue that fits the stamp, this loader is ready at once and needs no answer from
  // the server.
  MatchCatalogLoader withBridge(client, timers, &bridge);
  withBridge.setInputs({"ws://h:1/ws", kStamp, catalog});
  EXPECT_FALSE(withBridge.resolveCard(""));
  EXPECT_FALSE(withBridge.resolveCard("unknown"));

  const auto byId = withBridge.resolveCard("lf1-001");
  ASSERT_TRUE(byId);
  // The localized name is preferred to the plain one, and the subtitle is joined to it with a dot.
  EXPECT_EQ(byId->title, "余烬斥候 · Scout");
  EXPECT_EQ(byId->domains, (std::vector<std::string>{"fury", "calm"}));
  // With a bridge, an image from the allowed origin gets a local address that carries the printing
  // id and the percent-encoded source, where ":" becomes %3A and "/" becomes %2F.
  EXPECT_EQ(byId->imageUrl, "lmimg://localhost/lf1-001?src=https%3A%2F%2Fimages.lumenfall.cn%2Fcards%2Flf1-001.png");

  // No printing has the id "ember", so the lookup goes on to canonical ids and takes the first
  // printing listed for that card, the alternate one.
  const auto byCanonical = withBridge.resolveCard("ember");
  ASSERT_TRUE(byCanonical);
  EXPECT_EQ(byCanonical->title, "Ember Scout · 异画");
  // The address uses the id of the printing found, lf1-001a, and not the canonical id that was
  // asked for.
  EXPECT_EQ(byCanonical->imageUrl, "http://h:1/api/card-images/lf1-001a");

  // A source outside the image origin is never cached: the room service's address is used.
  EXPECT_EQ(withBridge.resolveCard("lf1-002")->imageUrl, "http://h:1/api/card-images/lf1-002");
}

}  // namespace
}  // namespace lumenfall::cards
