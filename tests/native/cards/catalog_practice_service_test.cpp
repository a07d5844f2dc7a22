// The catalogue client against the real practice room service over loopback HTTP: what the service
// publishes must pass the client's strict checks, and a starter-sized deck built from it must validate.
#include <gtest/gtest.h>

#include <set>

#include "client/cards/card_catalog_client.h"
#include "client/platform/fake/manual_timers.h"
#include "server/catalog/demo_catalog.h"
#include "server/catalog/starter_decks.h"
#include "tests/native/server/practice_server_harness.h"

namespace lumenfall::cards {
namespace {

// Sends each request synchronously over a real socket and hands the answer back through the timers,
// so it arrives later on the "event thread" as the client expects.
class LoopbackHttp : public platform::HttpClient {
 public:
  LoopbackHttp(std::uint16_t port, platform::Timers& timers) : port_(port), timers_(timers) {}

  void fetch(platform::HttpRequest request, std::function<void(platform::HttpResponse)> done) override {
    requests.push_back(request.method + " " + request.url);
    const std::string origin = "http://127.0.0.1:" + std::to_string(port_);
    platform::HttpResponse response;
    if (request.url.rfind(origin, 0) != 0) {
      response.failure = "unexpected address";
    } else {
      const auto reply = server::testing::httpRequest(port_, request.method, request.url.substr(origin.size()),
                                                      request.body, request.headers);
      response.received = reply.status != 0;
      response.status = reply.status;
      response.body = reply.body;
    }
    timers_.setTimeout(0, [done = std::move(done), response = std::move(response)] { done(response); });
  }

  std::vector<std::string> requests;

 private:
  std::uint16_t port_;
  platform::Timers& timers_;
};

class CatalogAgainstPracticeService : public ::testing::Test {
 protected:
  CatalogPtr loadCatalog() {
    std::optional<Outcome<CatalogPtr>> outcome;
    client.loadCatalog(address, std::nullopt, [&](Outcome<CatalogPtr> result) { outcome = std::move(result); });
    timers.advance(0);
    EXPECT_TRUE(outcome.has_value());
    if (!outcome) return nullptr;
    EXPECT_TRUE(outcome->ok()) << outcome->error().message;
    return outcome->ok() ? outcome->value() : nullptr;
  }

  server::testing::RunningServer server;
  platform::ManualTimers timers;
  LoopbackHttp http{server.port(), timers};
  CardCatalogClient client{http, timers};
  std::string address = "http://127.0.0.1:" + std::to_string(server.port());
};

TEST_F(CatalogAgainstPracticeService, ThePublishedCatalogueLoadsAndPassesEveryCheck) {
  const CatalogPtr catalog = loadCatalog();
  ASSERT_NE(catalog, nullptr);
  EXPECT_EQ(http.requests, std::vector<std::string>{"GET " + address + "/api/cards"});
  // Nothing was dropped on the way in: every card the service publishes is in the client's catalogue.
  const auto published = server::testing::httpRequest(server.port(), "GET", "/api/cards").json();
  ASSERT_EQ(catalog->cards.size(), published["cards"].size());
  std::set<std::string> types;
  for (const auto& card : catalog->cards) types.insert(card.cardType);
  EXPECT_EQ(types, (std::set<std::string>{"unit", "spell", "gear", "rune", "legend", "champion", "battlefield"}));
  EXPECT_FALSE(catalog->digest.empty());
}

TEST_F(CatalogAgainstPracticeService, StarterSizedDecksValidateAndABrokenOneDoesNot) {
  const CatalogPtr catalog = loadCatalog();
  ASSERT_NE(catalog, nullptr);
  std::set<std::string> printings;
  for (const auto& card : catalog->cards) printings.insert(card.id);

  const auto& demo = server::DemoCatalog::instance();
  for (const auto& starter : server::starterDecks(demo)) {
    SCOPED_TRACE(starter.id);
    const server::DeckWire served = server::starterDeckPrintings(starter, demo);
    DeckWire deck;
    for (std::size_t zone = 0; zone < kDeckZoneCount; ++zone) {
      for (const auto& entry : served.zones[zone]) {
        EXPECT_TRUE(printings.contains(entry.cardId)) << entry.cardId;
        deck.zones[zone].push_back({entry.cardId, entry.quantity});
      }
    }

    std::optional<Outcome<DeckValidationResult>> verdict;
    client.validateDeck(address, deck, std::nullopt, [&](auto result) { verdict = std::move(result); });
    timers.advance(0);
    ASSERT_TRUE(verdict && verdict->ok()) << (verdict ? verdict->error().message : "no answer");
    EXPECT_TRUE(verdict->value().valid);
    EXPECT_TRUE(verdict->value().issues.empty());
    EXPECT_GE(verdict->value().totalCards, 40);

    // Over the copy limit the same deck is refused, with the reasons listed.
    auto& mainDeck = deck.zones[static_cast<std::size_t>(DeckZone::MainDeck)];
    ASSERT_FALSE(mainDeck.empty());
    mainDeck.front().quantity = 9;
    verdict.reset();
    client.validateDeck(address, deck, std::nullopt, [&](auto result) { verdict = std::move(result); });
    timers.advance(0);
    ASSERT_TRUE(verdict && verdict->ok());
    EXPECT_FALSE(verdict->value().valid);
    EXPECT_FALSE(verdict->value().issues.empty());
  }
}

}  // namespace
}  // namespace lumenfall::cards
