// Card art in the match pages comes from the catalogue server, even when the room service is elsewhere.
#include <gtest/gtest.h>

#include "client/cards/match_catalog_loader.h"
#include "tests/native/cards/catalog_fixtures.h"
#include "tests/native/support/app_fixture.h"

namespace lumenfall::app {
namespace {

// The room service address is checked in each case too, which shows that a stored catalogue
// address moves only the image base. With nothing stored, both resolve to port 8787.
TEST(CardImageSource, TheControllerNamesTheCatalogueServerNotTheRoomService) {
  struct Case {
    const char* storedCatalogueServer;
    const char* expectedImageBase;
  };
  const Case cases[] = {
      {"http://127.0.0.1:9900", "http://127.0.0.1:9900"},
      {"https://cards.example/base", "https://cards.example/base"},
      {nullptr, "http://127.0.0.1:8787"},
  };
  for (const Case& c : cases) {
    testing::AppFixture app;
    // The preference goes into local storage before the first controller() call; a null case
    // leaves the key absent instead of storing an empty address.
    if (c.storedCatalogueServer) {
      app.local.entries["lumenfall.desktop-client.ui-preferences.v1"] =
          std::string(R"({"schemaVersion":1,"catalogServerUrl":")") + c.storedCatalogueServer + R"("})";
    }
    EXPECT_EQ(app.controller().roomServiceHttpBase(), "http://127.0.0.1:8787");
    EXPECT_EQ(app.controller().cardImageServerBase(), c.expectedImageBase) << c.expectedImageBase;
  }
}

TEST(CardImageSource, DuelCardsTakeTheirArtFromTheImageServerBase) {
  // No request is answered in this test, so the card has to come from the reusable catalogue set
  // below.
  platform::ScriptedHttp http;
  platform::ManualTimers timers;
  cards::CardCatalogClient client{http, timers};
  cards::MatchCatalogLoader loader{client, timers, nullptr};
  auto read =
      cards::readCardCatalogText(cards::testing::catalogText({cards::testing::cardJson("lf1-001")}, "v1", "d1"));
  ASSERT_TRUE(read.ok());
  auto catalog = std::make_shared<const cards::CardCatalog>(std::move(read.value()));

  struct Case {
    std::string imageServerBase;
    std::string expected;
  };
  const Case cases[] = {
      {"http://127.0.0.1:9900", "http://127.0.0.1:9900/api/card-images/lf1-001"},
      {"", "http://127.0.0.1:8787/api/card-images/lf1-001"},  // no catalogue server known: the match server
  };
  // The loader is shared by both cases, so the second also shows that the image address follows
  // changed inputs for the same card and catalogue.
  for (const Case& c : cases) {
    cards::MatchCatalogInputs inputs;
    // For the empty base this becomes the image address: ws turns into http, the /ws path is
    // dropped, and /api/card-images/lf1-001 is appended to host and port.
    inputs.serverAddress = "ws://127.0.0.1:8787/ws";
    // Has to match the version and digest given to catalogText above, so that the inputs describe
    // the catalogue being reused.
    inputs.stamp = cards::CatalogStamp{"v1", "d1"};
    inputs.reusableCatalog = catalog;
    inputs.imageServerBase = c.imageServerBase;
    loader.setInputs(inputs);
    const auto card = loader.resolveCard("lf1-001");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->imageUrl, c.expected);
  }
}

}  // namespace
}  // namespace lumenfall::app
