// Which address each feature uses, in its order of preference, from one set of sources.
#include <gtest/gtest.h>

#include "client/app/shell/service_addresses.h"

namespace lumenfall::app {
namespace {

// Checks how each feature picks its server address out of one AddressSources value, and how card
// image addresses are built from the picked catalogue address. Each test starts from
// baseSources(), which knows just the room service and the catalogue server, and then sets the
// sources it is about. The first test compares five choices side by side, since the same sources
// can give different features different addresses; the second follows one choice through to the
// finished image address.
AddressSources baseSources() {
  AddressSources sources;
  sources.roomServiceHttpBase = "http://127.0.0.1:8787";
  sources.catalogueServer = "http://cards.test:9000";
  return sources;
}

TEST(ServiceAddressesTest, EachFeatureTakesTheFirstKnownAddressInItsOrder) {
  // The fields up to v2Chosen are inputs and the rest are expected results. v2Session is the live
  // session's address, while v2SessionAddress is the one the v2 session should use.
  struct Case {
    std::string_view name;
    std::string typed;
    std::optional<std::string> activeRoom;
    std::string v2Session;
    bool v2Chosen;
    std::string v2SessionAddress;
    std::string v2Catalogue;
    std::string v2Shown;
    std::string matchCatalogue;
    std::string issueReport;
  };
  const Case cases[] = {
      {"nothing but the catalogue server", "", std::nullopt, "", true, "http://cards.test:9000",
       "http://cards.test:9000", "http://cards.test:9000", "http://cards.test:9000", "http://cards.test:9000"},
      {"a room connection comes before the catalogue for the v2 session only", "", "ws://room.test/ws", "", true,
       "ws://room.test/ws", "http://cards.test:9000", "http://cards.test:9000", "ws://room.test/ws",
       "http://cards.test:9000"},
      {"the typed v2 address comes first", "127.0.0.1:8790", "ws://room.test/ws", "", true, "127.0.0.1:8790",
       "127.0.0.1:8790", "127.0.0.1:8790", "ws://room.test/ws", "127.0.0.1:8790"},
      {"blank typing counts as none", "   ", std::nullopt, "", true, "http://cards.test:9000", "http://cards.test:9000",
       "http://cards.test:9000", "http://cards.test:9000", "http://cards.test:9000"},
      {"the live v2 session is what the lobby shows and the report names", "127.0.0.1:8790", std::nullopt,
       "ws://127.0.0.1:8790/ws", true, "127.0.0.1:8790", "127.0.0.1:8790", "ws://127.0.0.1:8790/ws",
       "http://cards.test:9000", "ws://127.0.0.1:8790/ws"},
      {"with the room protocol chosen the report names the room connection", "", "ws://room.test/ws", "", false,
       "ws://room.test/ws", "http://cards.test:9000", "http://cards.test:9000", "ws://room.test/ws",
       "ws://room.test/ws"},
  };
  for (const Case& c : cases) {
    // Fresh sources for each case, so no address carries over from the one before.
    AddressSources sources = baseSources();
    sources.typedV2Address = c.typed;
    sources.activeRoomAddress = c.activeRoom;
    sources.v2SessionAddress = c.v2Session;
    sources.protocolV2Chosen = c.v2Chosen;
    EXPECT_EQ(v2SessionAddress(sources), c.v2SessionAddress) << c.name;
    EXPECT_EQ(v2TableCatalogueAddress(sources), c.v2Catalogue) << c.name;
    EXPECT_EQ(v2DisplayedAddress(sources), c.v2Shown) << c.name;
    EXPECT_EQ(matchCatalogueAddress(sources), c.matchCatalogue) << c.name;
    EXPECT_EQ(issueReportAddress(sources), c.issueReport) << c.name;
  }
}

// The v2 table's card art comes from the same server as its catalogue, however its address was typed;
// the duel's and the replay's from the catalogue server with its path.
TEST(ServiceAddressesTest, CardImagesComeFromTheCatalogueTheCardsCameFrom) {
  AddressSources sources = baseSources();
  // A bare host and port gets the http scheme.
  sources.typedV2Address = "127.0.0.1:8790";
  EXPECT_EQ(v2TableImageEndpoint(sources, "lf-001"), "http://127.0.0.1:8790/api/card-images/lf-001");
  // The secure socket scheme turns into https, and the /ws/ path gives way to the image path.
  sources.typedV2Address = "wss://play.test/ws/";
  EXPECT_EQ(v2TableImageEndpoint(sources, "lf-001"), "https://play.test/api/card-images/lf-001");
  sources.typedV2Address = "";
  EXPECT_EQ(v2TableImageEndpoint(sources, "lf-001"), "http://cards.test:9000/api/card-images/lf-001");
  // Unlike the socket path above, a path on the catalogue server is kept; only the trailing slash
  // goes, so that joining a path cannot double it.
  sources.catalogueServer = "https://cards.test/base/";
  EXPECT_EQ(cardImageServerBase(sources), "https://cards.test/base");
  // An address carrying a user name and password gives an empty endpoint, not a partly built one.
  sources.catalogueServer = "user:pw@cards.test";
  EXPECT_EQ(v2TableImageEndpoint(sources, "lf-001"), "");
}

}  // namespace
}  // namespace lumenfall::app
