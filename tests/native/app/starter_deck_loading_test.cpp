// The starter decks offered in the room lobby: one press puts a whole starter deck into the working deck.
#include <gtest/gtest.h>

#include <algorithm>

#include "client/app/room_protocol/current_deck_panel.h"
#include "client/cards/starter_decks.h"
#include "tests/native/support/app_fixture.h"

namespace lumenfall::app {
namespace {

// A catalogue with one kvt standard printing, id "p-{n}", of every card both starter decks name; the
// card named by `leaveOut` (when set) is absent.
std::string starterCatalogue(std::string_view leaveOut = {}) {
  core::Json cards = core::Json::array();
  // Cards that already have a printing. A card named by several rows or by both decks must enter
  // the catalogue just once.
  std::vector<std::string_view> seen;
  for (const auto& deck : cards::starterDecks()) {
    for (const auto& row : deck.rows) {
      if (row.canonicalCardId == leaveOut || std::find(seen.begin(), seen.end(), row.canonicalCardId) != seen.end()) {
        continue;
      }
      // Added before the id is made, so numbering starts at p-1. A left-out card takes no number,
      // and the cards after it move up by one.
      seen.push_back(row.canonicalCardId);
      const std::string id = "p-" + std::to_string(seen.size());
      cards.push_back({{"id", id},
                       {"canonicalCardId", std::string(row.canonicalCardId)},
                       {"name", id},
                       {"fullName", id},
                       {"cardType", "unit"},
                       {"domains", core::Json::array({"Ember"})},
                       {"tags", core::Json::array()},
                       {"setCode", "kvt"},
                       {"cardNumber", "001"},
                       {"variant", "standard"},
                       {"imageUrl", nullptr},
                       {"energy", 1},
                       {"power", nullptr},
                       {"might", 1},
                       {"ability", ""}});
    }
  }
  core::Json catalogue = {{"schemaVersion", 1}, {"dataVersion", "v1"}, {"digest", "d"}, {"cards", cards}};
  return catalogue.dump();
}

// Finds the button by accessible name, which contains the deck id. The result is null when the
// panel has no such button.
const ui::Node* starterButton(const ui::Node& view, std::string_view deckId) {
  return ui::findByRole(view, "button", "载入预组 " + std::string(deckId));
}

// Renders the panel twice from the same library, gate and events. Only the offer differs, so the
// blocked reason alone accounts for the disabled buttons.
TEST(StarterDeckLoading, PanelOffersEachStarterDeckAndExplainsABlock) {
  cards::DeckLibraryPanel library;
  std::vector<std::string> loaded;
  CurrentDeckPanelEvents events;
  events.loadStarterDeck = [&loaded](std::string id) { loaded.push_back(std::move(id)); };

  const ui::Node blocked = currentDeckPanel(library, {}, room::computeRoomGate({}),
                                            StarterDeckOffer{"卡牌目录加载完成后才能载入预组。"}, events);
  for (const auto* id : {"ironclad-kvt", "duelist-kvt"}) {
    const ui::Node* button = starterButton(blocked, id);
    ASSERT_NE(button, nullptr) << id;
    EXPECT_TRUE(ui::isDisabled(*button));
    ASSERT_NE(button->attr("title"), nullptr);
    EXPECT_EQ(*button->attr("title"), "卡牌目录加载完成后才能载入预组。");
  }

  const ui::Node open = currentDeckPanel(library, {}, room::computeRoomGate({}), StarterDeckOffer{}, events);
  ASSERT_NE(ui::findByRole(open, "group", "预组卡组"), nullptr);
  // The presses run in the opposite order to the loop above, and the recorded ids must follow the
  // presses, so each button has to pass its own deck id.
  ui::click(*starterButton(open, "duelist-kvt"));
  ui::click(*starterButton(open, "ironclad-kvt"));
  EXPECT_EQ(loaded, (std::vector<std::string>{"duelist-kvt", "ironclad-kvt"}));
}

TEST(StarterDeckLoading, ThePressPutsTheResolvedDeckIntoTheWorkingDeckOnceTheCatalogueIsReady) {
  testing::AppFixture app;
  // Starts the application and with it the catalogue request, which stays unanswered until
  // respond() below.
  app.controller();
  EXPECT_EQ(app.controller().starterDeckBlockedReason(), "卡牌目录加载完成后才能载入预组。");
  // Called directly, without the disabled button in between: the controller has to refuse by
  // itself, and the working deck stays empty.
  app.controller().loadStarterDeck("ironclad-kvt");
  EXPECT_EQ(cards::deckTotal(app.controller().deckService().deck()), 0);

  app.http.respond(200, starterCatalogue());
  ASSERT_EQ(app.controller().deckService().catalogStatus(), cards::CatalogStatus::Ready);
  EXPECT_EQ(app.controller().starterDeckBlockedReason(), std::nullopt);
  app.controller().loadStarterDeck("ironclad-kvt");

  const cards::Deck& deck = app.controller().deckService().deck();
  EXPECT_EQ(cards::deckTotal(deck), 56);
  // Resolves the starter deck a second time from the catalogue the controller holds, so the
  // expected printings need no list of their own here.
  const auto expected = cards::resolveStarterDeck("ironclad-kvt", app.controller().deckService().catalog()->cards);
  ASSERT_TRUE(expected);
  // The resolved deck keeps its zones as entries and the working deck as card-to-quantity maps.
  // The lambda converts zone by zone, and the wire form then gives both sides one comparable
  // shape.
  EXPECT_EQ(cards::toDeckWire(deck), cards::toDeckWire([&] {
              cards::Deck built;
              for (const auto zone : cards::kDeckZones)
                built.zone(zone) = cards::zoneFromEntries(expected->deck.zone(zone));
              return built;
            }()));
  // The deck did not come from the library, so no saved deck may look selected; otherwise the
  // player would take it for that one.
  EXPECT_EQ(app.controller().deckLibrary().selectedDeckId, std::nullopt);
  EXPECT_EQ(app.controller().deckLibrary().notice, "已载入预组 ironclad-kvt。");
  // The working deck is written through, so the loaded deck is what a reload starts from.
  EXPECT_NE(app.local.entries["lumenfall.desktop-client.deck"].find("p-1"), std::string::npos);
}

TEST(StarterDeckLoading, ACatalogueMissingACardLoadsNothing) {
  testing::AppFixture app;
  app.controller();
  // The second row of the second starter deck. The generated catalogue leaves out this one card
  // and keeps the others, so exactly one printing is missing.
  const std::string_view champion = cards::starterDecks()[1].rows[1].canonicalCardId;
  app.http.respond(200, starterCatalogue(champion));
  app.controller().loadStarterDeck("duelist-kvt");
  // Loading is all or nothing: the other cards could be resolved, but a partial deck must not
  // reach the working deck.
  EXPECT_EQ(cards::deckTotal(app.controller().deckService().deck()), 0);
  EXPECT_EQ(app.controller().deckLibrary().notice, "目录缺少 1 个预组印刷，未载入。");
}

}  // namespace
}  // namespace lumenfall::app
