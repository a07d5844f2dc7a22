// The catalogue client against a scripted HTTP peer and a hand-driven clock: addresses, retries and
// their waits, and every failure kind with its message.
#include <gtest/gtest.h>

#include "client/cards/card_catalog_client.h"
#include "client/cards/server_base_url.h"
#include "client/platform/fake/manual_timers.h"
#include "client/platform/fake/scripted_http.h"
#include "tests/native/cards/catalog_fixtures.h"

namespace lumenfall::cards {
namespace {

using core::Json;
using testing::cardJson;
using testing::catalogText;
using testing::validationJson;

// Drives the catalogue client through a fake HTTP peer that records requests and answers only when
// told, and a fake clock that moves only on advance. The address and query tests call plain
// functions. The client tests start a load or validation, answer or fail the pending request,
// advance the clock past any retry wait, and then read the outcome the callback stored in the
// fixture. That order matters: an outcome read before the answer or the clock step is still empty.
// Expected errors are compared by kind and exact message, so a change in wording fails here too.
TEST(CatalogServerAddressTest, NormalisesTypedAddresses) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"example.com:8787", "http://example.com:8787"},
      {"  //example.com/  ", "http://example.com"},
      {"https://Example.com/base/", "https://example.com/base"},
      {"HTTP://example.com/a/b?x=1#top", "http://example.com/a/b"},
      {"http://example.com//", "http://example.com/"},
      {"http://user:pw@h:80", std::nullopt},
      {"ftp://example.com", std::nullopt},
      {"ws://example.com", std::nullopt},
      {"http://", std::nullopt},
      {"http://exa mple.com", std::nullopt},
      {"http://[::1", std::nullopt},
      {"", "http://default.test:1"},
      {" \t", "http://default.test:1"},
  };
  for (const auto& [typed, expected] : cases) {
    // The default is passed with a trailing slash and expected back without it, so the fallback
    // goes through the same normalising as typed text.
    EXPECT_EQ(normalizeServerBaseUrl(typed, "http://default.test:1/"), expected) << typed;
  }
}

TEST(CatalogServerAddressTest, ImageEndpointEncodesTheId) {
  // The slash inside the id must become %2F, otherwise it would split the id into two path
  // segments. The typed address is normalised on the way, hence the added scheme and the single
  // slash before "api".
  EXPECT_EQ(cardImageEndpoint("h:8/", "lf1/001 a"), "http://h:8/api/card-images/lf1%2F001%20a");
  // A refused address or an empty id is reported as an empty string here, not as nullopt.
  EXPECT_EQ(cardImageEndpoint("ftp://h", "a"), "");
  EXPECT_EQ(cardImageEndpoint("http://h", ""), "");
}

TEST(CatalogRegionQueryTest, BuildsTheQueryOrRefusesTheRegion) {
  // No region is a success with an empty query, so the result can be appended to a path without a
  // special case.
  EXPECT_EQ(regionQuery(std::nullopt).value(), "");
  EXPECT_EQ(regionQuery(EventRegion{"CN-EAST", "2024-02-29"}).value(), "?regionCode=CN-EAST&eventDate=2024-02-29");
  // The refused codes are lower case, a single letter, 17 characters long, led by a digit, or
  // contain an underscore. The date 2023-02-29 has the right shape but does not exist, whereas
  // 2024-02-29 above falls in a leap year and passes.
  for (const EventRegion bad : {EventRegion{"cn", "2024-01-01"}, EventRegion{"C", "2024-01-01"},
                                EventRegion{"CN", "2023-02-29"}, EventRegion{"ABCDEFGHIJKLMNOPQ", "2024-01-01"},
                                EventRegion{"1CN", "2024-01-01"}, EventRegion{"CN_1", "2024-01-01"}}) {
    const auto query = regionQuery(bad);
    ASSERT_FALSE(query.ok()) << bad.regionCode << " " << bad.eventDate;
    EXPECT_EQ(query.error(),
              (CardCatalogClientError{CatalogErrorKind::InvalidRegion, std::string(kInvalidRegionMessage)}));
  }
}

struct CatalogClientTest : ::testing::Test {
  platform::ScriptedHttp http;
  platform::ManualTimers timers;
  // Members are built in declaration order, so http and timers must stay above client, which is
  // constructed from them.
  CardCatalogClient client{http, timers};
  // The outer optional tells whether the callback has run, and the Outcome inside tells success
  // from error. Tests therefore check both before reading a value.
  std::optional<Outcome<CatalogPtr>> catalog;
  std::optional<Outcome<DeckValidationResult>> validation;

  void load(std::string_view address, std::optional<EventRegion> region = std::nullopt) {
    // The callback captures the fixture and runs later, from respond, failNetwork or advance, so
    // the fixture must outlive the request.
    client.loadCatalog(address, region, [this](Outcome<CatalogPtr> outcome) { catalog = std::move(outcome); });
  }
  void validate(std::string_view address, const DeckWire& deck, std::optional<EventRegion> region = std::nullopt) {
    client.validateDeck(address, deck, region,
                        [this](Outcome<DeckValidationResult> outcome) { validation = std::move(outcome); });
  }
};

TEST_F(CatalogClientTest, CatalogRequestCarriesTheRegionAndReturnsTheCheckedCatalogue) {
  load("h:9/", EventRegion{"EU", "2025-01-31"});
  ASSERT_EQ(http.requests.size(), 1u);
  EXPECT_EQ(http.requests[0].method, "GET");
  EXPECT_EQ(http.requests[0].url, "http://h:9/api/cards?regionCode=EU&eventDate=2025-01-31");
  http.respond(200, catalogText({cardJson("a"), cardJson("b")}, "v7", "d7"));
  ASSERT_TRUE(catalog && catalog->ok());
  // The key joins data version and digest with a NUL character. The explicit length 5 (2 + 1 + 2)
  // is needed because a string built from the bare literal would end at "v7".
  EXPECT_EQ(catalogKey(*catalog->value()), std::string("v7\0d7", 5));
  EXPECT_EQ(catalog->value()->cards.size(), 2u);
}

TEST_F(CatalogClientTest, NetworkFailuresAreRetriedAfter250And500And1000Ms) {
  load("http://h");
  http.respond(503, "busy");
  // Each pass begins with no request in flight and one wait running. Stepping to 1 ms before the
  // end and then over it pins the wait from both sides, so a retry that is early or late fails.
  for (const double wait : {250.0, 500.0, 1000.0}) {
    EXPECT_EQ(http.pending.size(), 0u);
    EXPECT_EQ(timers.nextDelay(), wait);
    timers.advance(wait - 1);
    EXPECT_EQ(http.pending.size(), 0u) << "sent before " << wait << " ms";
    timers.advance(1);
    ASSERT_EQ(http.pending.size(), 1u) << "not sent after " << wait << " ms";
    EXPECT_FALSE(catalog);
    // The last pass leaves its request pending, so that the 502 below answers the fourth and final
    // attempt.
    if (wait < 1000) http.failNetwork();
  }
  http.respond(502, "");
  ASSERT_TRUE(catalog && !catalog->ok());
  // The error describes the last attempt, the 502, not the 503 or the network failures before it.
  // Four requests are the first one plus three retries, and no timer may be left behind.
  EXPECT_EQ(catalog->error(), (CardCatalogClientError{CatalogErrorKind::Network, "仓库服务返回错误 502。"}));
  EXPECT_EQ(http.requests.size(), 4u);
  EXPECT_EQ(timers.pendingCount(), 0u);
}

TEST_F(CatalogClientTest, ARetryThatSucceedsDeliversTheCatalogue) {
  load("http://h");
  http.failNetwork();
  timers.advance(250);
  http.respond(200, catalogText({cardJson("a")}));
  ASSERT_TRUE(catalog && catalog->ok());
  EXPECT_EQ(http.requests.size(), 2u);
}

TEST_F(CatalogClientTest, OtherFailuresAreNotRetried) {
  struct Case {
    std::optional<int> status;  // none: the fetch itself failed
    std::string body;
    CardCatalogClientError error;
    std::size_t requests;
  };
  const std::string duplicate = catalogText({cardJson("a"), cardJson("a")});
  // The last row is the contrast: a failed fetch is a Network error and is retried, so it takes
  // four failures before the outcome arrives. The other rows end after one request, including the
  // two whose status is 200 but whose body is unusable.
  const Case cases[] = {
      {404, "", {CatalogErrorKind::InvalidCatalog, "仓库服务返回错误 404。"}, 1},
      {200, "<html>", {CatalogErrorKind::InvalidCatalog, "仓库响应不是有效的 JSON。"}, 1},
      {200, duplicate, {CatalogErrorKind::InvalidCatalog, "仓库数据格式无效。"}, 1},
      {std::nullopt, "", {CatalogErrorKind::Network, "无法连接仓库服务。"}, 4},
  };
  for (const auto& c : cases) {
    // The outcome and the recorded requests are cleared for each row, since a leftover outcome
    // would satisfy the checks below and old requests would spoil the count.
    catalog.reset();
    http.requests.clear();
    load("http://h");
    for (std::size_t i = 0; i < c.requests; ++i) {
      if (c.status) {
        http.respond(*c.status, c.body);
      } else {
        http.failNetwork();
      }
      // 1000 ms covers the longest default wait, so one step fires whichever retry is due. In the
      // single-request rows the same step would expose an unwanted retry as a second request.
      timers.advance(1000);
    }
    ASSERT_TRUE(catalog && !catalog->ok()) << c.error.message;
    EXPECT_EQ(catalog->error(), c.error);
    EXPECT_EQ(http.requests.size(), c.requests) << c.error.message;
  }
}

TEST_F(CatalogClientTest, InvalidAddressOrRegionFailsLaterWithoutARequest) {
  load("ftp://example.com");
  // Even a failure known at once is delivered through a zero-delay timer, so a caller never sees
  // its callback run inside the call it is still making.
  EXPECT_FALSE(catalog) << "answered inside the call";
  timers.advance(0);
  ASSERT_TRUE(catalog && !catalog->ok());
  EXPECT_EQ(catalog->error(), (CardCatalogClientError{CatalogErrorKind::InvalidUrl, "服务地址无效，请检查后重试。"}));

  // Month 13 is refused before anything is sent; the empty request list below covers both this
  // call and the load above.
  validate("http://h", {}, EventRegion{"CN", "2024-13-01"});
  timers.advance(0);
  ASSERT_TRUE(validation && !validation->ok());
  EXPECT_EQ(validation->error().kind, CatalogErrorKind::InvalidRegion);
  EXPECT_TRUE(http.requests.empty());
}

TEST_F(CatalogClientTest, ValidationPostsAllZonesOfTheWireDeck) {
  DeckWire deck;
  // The entry with quantity 0 must not appear in the posted body, while the four zones left
  // untouched must appear as empty arrays.
  deck.zones[0] = {{"a", 3}, {"zero", 0}};
  deck.zones[5] = {{"s", 1}};
  validate("http://h/", deck, EventRegion{"CN", "2024-05-01"});
  ASSERT_EQ(http.requests.size(), 1u);
  const auto& request = http.requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.url, "http://h/api/decks/validate?regionCode=CN&eventDate=2024-05-01");
  EXPECT_EQ(request.headers, (std::vector<std::pair<std::string, std::string>>{{"content-type", "application/json"}}));
  // The body is compared as text, so the order of zones and of members within an entry is fixed as
  // well as the content.
  EXPECT_EQ(request.body, R"({"deck":{"mainDeck":[{"cardId":"a","quantity":3}],"runes":[],"legend":[],"champion":[],)"
                          R"("battlefields":[],"sideboard":[{"cardId":"s","quantity":1}]}})");
  http.respond(200, validationJson().dump());
  ASSERT_TRUE(validation && validation->ok());
  EXPECT_EQ(validation->value().totalCards, 40);
}

TEST_F(CatalogClientTest, ValidationFailuresAreNeverRetried) {
  // A 500 maps to Network and a 400 to InvalidCatalog, as for the catalogue, but the messages name
  // the validation service instead.
  const std::pair<std::optional<int>, CardCatalogClientError> cases[] = {
      {500, {CatalogErrorKind::Network, "卡组校验服务返回错误 500。"}},
      {400, {CatalogErrorKind::InvalidCatalog, "卡组校验服务返回错误 400。"}},
      {std::nullopt, {CatalogErrorKind::Network, "无法连接卡组校验服务。"}},
  };
  for (const auto& [status, error] : cases) {
    validation.reset();
    http.requests.clear();
    validate("http://h", {});
    if (status) {
      http.respond(*status, "");
    } else {
      http.failNetwork();
    }
    // 5000 ms exceeds the default waits together (250 + 500 + 1000 = 1750), so a retry scheduled
    // by mistake would show up in the request count.
    timers.advance(5000);
    ASSERT_TRUE(validation && !validation->ok());
    EXPECT_EQ(validation->error(), error);
    EXPECT_EQ(http.requests.size(), 1u);
  }
}

TEST_F(CatalogClientTest, CustomNormaliserAndDelaysAreUsed) {
  // This client shares the fixture's HTTP peer and clock, while the fixture's own client stays
  // idle. Its normaliser ignores the typed text, and its list holds one wait of 10 ms.
  CardCatalogClient custom(http, timers,
                           {[](std::string_view) { return std::optional<std::string>("http://fixed"); }, {10}});
  custom.loadCatalog("anything", std::nullopt, [this](Outcome<CatalogPtr> outcome) { catalog = std::move(outcome); });
  EXPECT_EQ(http.requests.back().url, "http://fixed/api/cards");
  http.failNetwork();
  EXPECT_EQ(timers.nextDelay(), 10);
  timers.advance(10);
  // The number of waits sets the number of retries: with a single wait, the second failure is
  // final and two requests have been made.
  http.failNetwork();
  ASSERT_TRUE(catalog && !catalog->ok());
  EXPECT_EQ(http.requests.size(), 2u);
}

}  // namespace
}  // namespace lumenfall::cards
