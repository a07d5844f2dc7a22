// The deck service: catalogue loading with generations and time-out, the working deck written
// through, and validation runs that a change of deck, server or region discards.
#include <gtest/gtest.h>

#include "client/cards/deck_service.h"
#include "client/cards/working_deck.h"
#include "client/platform/fake/manual_timers.h"
#include "client/platform/fake/memory_storage.h"
#include "client/platform/fake/scripted_http.h"
#include "tests/native/cards/catalog_fixtures.h"

namespace lumenfall::cards {
namespace {

using testing::cardJson;
using testing::catalogText;
using testing::validationJson;

// Declaration order matters: the client refers to http and timers, and the service uses storage,
// timers and the client. Members are destroyed in reverse, so the service goes before the things
// it uses.
struct DeckServiceTest : ::testing::Test {
  platform::MemoryStorage storage;
  platform::ScriptedHttp http;
  platform::ManualTimers timers;
  CardCatalogClient client{http, timers};
  std::unique_ptr<DeckService> service;
  int changes = 0;

  // Creating the service already reads the stored deck and sends the catalogue request, so storage
  // must be prepared before this call. The callback is set afterwards, and changes counts only
  // what happens from then on.
  void start(DeckServiceOptions options = {"http://h"}) {
    service = std::make_unique<DeckService>(&storage, timers, client, std::move(options));
    service->setOnChange([this] { ++changes; });
  }
  // Answers the oldest pending request, which matters when several loads are under way.
  void answerCatalog() { http.respond(200, catalogText({cardJson("a")})); }
  // Sends the whole zone back with one more row, because the service takes complete zones and not
  // single additions.
  void addCard(std::string id, std::int64_t quantity) {
    auto entries = toDeckWire(service->deck()).zone(DeckZone::MainDeck);
    entries.push_back({std::move(id), quantity});
    service->setZoneFromEntries(DeckZone::MainDeck, entries);
  }
};

TEST_F(DeckServiceTest, LoadsTheCatalogueAtCreation) {
  start({"h:1", 0, kDeckCatalogTimeoutMs, EventRegion{"CN", "2024-05-01"}});
  EXPECT_EQ(service->catalogStatus(), CatalogStatus::Loading);
  ASSERT_EQ(http.requests.size(), 1u);
  // An address without a scheme gets http, and the region turns into the two query parameters.
  EXPECT_EQ(http.requests[0].url, "http://h:1/api/cards?regionCode=CN&eventDate=2024-05-01");
  answerCatalog();
  EXPECT_EQ(service->catalogStatus(), CatalogStatus::Ready);
  ASSERT_TRUE(service->catalog());
  EXPECT_EQ(service->catalog()->cards.size(), 1u);
  EXPECT_FALSE(service->catalogError());
  EXPECT_EQ(changes, 1);
}

TEST_F(DeckServiceTest, OnlyTheNewestLoadApplies) {
  start();
  // This starts a second load while the first is still waiting. Answers are given in request
  // order, so the first one below belongs to the old server and must change neither the status nor
  // the counter.
  service->setOptions({"http://other"});
  EXPECT_EQ(http.requests.size(), 2u);
  answerCatalog();  // the answer from the first server
  EXPECT_EQ(service->catalogStatus(), CatalogStatus::Loading);
  EXPECT_EQ(changes, 0);
  http.respond(404, "");
  EXPECT_EQ(service->catalogStatus(), CatalogStatus::Error);
  EXPECT_EQ(service->catalogError(), "仓库服务返回错误 404。");

  // Unchanged options start nothing; each changed one reloads and clears what was shown.
  service->setOptions({"http://other"});
  EXPECT_EQ(http.requests.size(), 2u);
  // Only the second option differs here, and a new value is enough to load again from the same
  // server.
  service->setOptions({"http://other", 1});
  EXPECT_EQ(http.requests.size(), 3u);
  EXPECT_EQ(service->catalogStatus(), CatalogStatus::Loading);
  EXPECT_FALSE(service->catalogError());
  service->setOptions({"http://other", 1, kDeckCatalogTimeoutMs, EventRegion{"CN", "2024-05-01"}});
  EXPECT_EQ(http.requests.size(), 4u);
}

TEST_F(DeckServiceTest, SlowCataloguesTimeOutAndRetryReloads) {
  start();
  // The limit is exactly 15,000 ms: one millisecond earlier the load is still running.
  timers.advance(14'999);
  EXPECT_EQ(service->catalogStatus(), CatalogStatus::Loading);
  timers.advance(1);
  EXPECT_EQ(service->catalogStatus(), CatalogStatus::Error);
  EXPECT_EQ(service->catalogError(), "仓库服务连接超时，请检查服务后重试。");
  answerCatalog();
  // An answer after the time-out must not turn the error into Ready; only a new load can.
  EXPECT_EQ(service->catalogStatus(), CatalogStatus::Error);

  service->retryCatalog();
  EXPECT_EQ(service->catalogStatus(), CatalogStatus::Loading);
  answerCatalog();
  EXPECT_EQ(service->catalogStatus(), CatalogStatus::Ready);
}

TEST_F(DeckServiceTest, WorkingDeckIsReadAtStartAndWrittenOnEveryChange) {
  // Entries stored in this flat form, without zones, are read into the main deck.
  storage.entries[std::string(kWorkingDeckKey)] = R"({"schemaVersion":1,"entries":{"a":2}})";
  start();
  EXPECT_EQ(service->deck().zone(DeckZone::MainDeck), (ZoneMap{{"a", 2}}));
  // The row with the empty id is dropped. The check reads the deck back from storage, which proves
  // that the edit was written at once.
  service->setZoneFromEntries(DeckZone::Runes, {{"r", 12}, {"", 1}});
  EXPECT_EQ(loadWorkingDeck(&storage).zone(DeckZone::Runes), (ZoneMap{{"r", 12}}));

  Deck snapshot;
  snapshot.zone(DeckZone::Legend)["hero"] = 1;
  // A snapshot replaces the whole deck and is cleaned on the way in. The negative quantity is
  // dropped and the earlier "a" is gone, so the main deck ends up empty.
  snapshot.zone(DeckZone::MainDeck)["bad"] = -1;
  service->setDeckFromSnapshot(snapshot);
  EXPECT_EQ(service->deck().zone(DeckZone::MainDeck), ZoneMap{});
  EXPECT_EQ(loadWorkingDeck(&storage), service->deck());

  // A full storage never blocks editing.
  storage.failWrites = true;
  addCard("b", 3);
  // The write fails, yet the deck in memory still takes the edit.
  EXPECT_EQ(service->deck().zone(DeckZone::MainDeck), (ZoneMap{{"b", 3}}));
}

TEST_F(DeckServiceTest, ValidationRunsOnceAtATimeAndStoresTheResult) {
  start();
  answerCatalog();
  addCard("a", 3);
  service->validateDeck();
  EXPECT_EQ(service->validationStatus(), ValidationStatus::Pending);
  service->validateDeck();
  // The first request is the catalogue load and the second the validation, so a repeated run would
  // make it three.
  ASSERT_EQ(http.requests.size(), 2u) << "a second run while pending";
  EXPECT_EQ(http.requests[1].url, "http://h/api/decks/validate");
  EXPECT_NE(http.requests[1].body.find(R"("mainDeck":[{"cardId":"a","quantity":3}])"), std::string::npos);
  http.respond(200, validationJson().dump());
  EXPECT_EQ(service->validationStatus(), ValidationStatus::Done);
  ASSERT_TRUE(service->validation());
  EXPECT_TRUE(service->validation()->valid);

  // A finished run doesn't block the next one; only a pending run does.
  service->validateDeck();
  http.respond(500, "");
  EXPECT_EQ(service->validationStatus(), ValidationStatus::Error);
  EXPECT_EQ(service->validationError(), "卡组校验服务返回错误 500。");
  // Only a reset (a deck, region or retry change) clears the last result.
  EXPECT_TRUE(service->validation());
  addCard("b", 1);
  EXPECT_FALSE(service->validation());
  EXPECT_FALSE(service->validationError());
  EXPECT_EQ(service->validationStatus(), ValidationStatus::Idle);
}

TEST_F(DeckServiceTest, ChangesWhileValidatingDiscardTheAnswer) {
  start();
  answerCatalog();
  // Each case names a change, applies it during a pending validation and gives the status expected
  // once the answers are in.
  struct Change {
    std::string_view what;
    std::function<void()> apply;
    ValidationStatus afterAnswer;
  };
  std::uint64_t token = 0;
  // The cases run in order on one service and build on each other. The region case leaves EU set,
  // so the server case, which passes the same region, differs only in its address.
  const Change changesToTry[] = {
      {"deck edit", [&] { addCard("x", 1); }, ValidationStatus::Idle},
      {"region",
       [&] {
         service->setOptions({"http://h", token, kDeckCatalogTimeoutMs, EventRegion{"EU", "2024-05-01"}});
       },
       ValidationStatus::Idle},
      {"retry", [&] { service->retryCatalog(); }, ValidationStatus::Idle},
      {"server",
       [&] {
         service->setOptions({"http://elsewhere", token, kDeckCatalogTimeoutMs, EventRegion{"EU", "2024-05-01"}});
       },
       ValidationStatus::Idle},
  };
  for (const auto& change : changesToTry) {
    service->validateDeck();
    ASSERT_EQ(service->validationStatus(), ValidationStatus::Pending) << change.what;
    change.apply();
    // Some changes also start a catalogue load, so everything pending is answered, not just one
    // request. The method tells the two kinds apart: validation is the POST.
    while (!http.pending.empty()) {
      const bool isValidation = http.pending.front().request.method == "POST";
      http.respond(200, isValidation ? validationJson().dump() : catalogText({cardJson("a")}));
    }
    // The answer was a good one, so a run that had not been discarded would show Done here.
    EXPECT_EQ(service->validationStatus(), change.afterAnswer) << change.what;
    EXPECT_FALSE(service->validation()) << change.what;
  }
}

TEST_F(DeckServiceTest, AnswersAfterTheServiceIsGoneAreDropped) {
  start();
  service->validateDeck();
  // The catalogue load and the validation are both still open at this point. Their answers, and a
  // clock moved beyond the 15-second limit, must not reach the destroyed service or its callback.
  service.reset();
  http.respond(200, catalogText({cardJson("a")}));
  http.respond(200, validationJson().dump());
  timers.advance(20'000);
  EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace lumenfall::cards
