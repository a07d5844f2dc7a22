// Writes the duel projections of a full table for the browser table benchmark: given the last
// "duel-projection" message a player received in a real practice room, it prints, one message per
// line, projections of the same room, match and players at later state versions, each with both hands
// full, twelve units on the table, gears and a spell on the chain. Consecutive messages differ in one
// unit's damage, as consecutive projections of a match do.
//
// usage: duel_board_messages CAPTURED_MESSAGE.json [COUNT]
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "server/catalog/starter_decks.h"
#include "server/duel/duel_room_adapter.h"
#include "tests/native/server/duel_fixture.h"

namespace {

namespace duel = lumenfall::server::duel;
using Json = nlohmann::json;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: duel_board_messages CAPTURED_MESSAGE.json [COUNT]\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  const Json captured = Json::parse(in);
  const int count = argc > 2 ? std::atoi(argv[2]) : 30;
  const Json& match = captured["projection"]["match"];
  const Json& viewerId = captured["projection"]["viewerPlayerId"];

  const auto& catalog = lumenfall::server::DemoCatalog::instance();
  const auto decks = lumenfall::server::starterDecks(catalog);
  std::array<duel::DuelSeatInput, 2> seats;
  std::optional<std::size_t> viewer;
  for (std::size_t i = 0; i < 2; ++i) {
    const Json& entry = match["roster"][i];
    seats[i] = {entry["playerId"].get<std::string>(), entry["displayName"].get<std::string>(),
                lumenfall::server::starterDeckPrintings(decks[i], catalog)};
    if (viewerId.is_string() && entry["playerId"] == viewerId) viewer = i;
  }
  duel::PracticeDuel table(match["matchId"].get<std::string>(), seats, 1);
  using F = duel::DuelFixture;
  for (int n = 0; n < 2; ++n) {
    duel::DuelCommand keep;
    keep.kind = duel::ActionKind::mulligan;
    table.apply(*table.mulliganOwner(), keep);
  }
  const char* ownUnits[] = {"cinder-pup", "forge-apprentice", "kiln-warden",
                            "slag-brute", "ember-drake",      "quarry-hauler"};
  const char* theirUnits[] = {"gale-sprite",  "thunderhead-scout", "squall-lancer",
                              "static-adept", "cyclone-rider",     "tempest-roc"};
  std::vector<std::string> uids;
  for (std::size_t seat = 0; seat < 2; ++seat) {
    F::control(table, duel::kBattlefieldOffset + static_cast<int>(seat), seat);
    const auto& names = seat == 0 ? ownUnits : theirUnits;
    for (int i = 0; i < 6; ++i) {
      // Three at the base, three holding a battlefield of their own (both sides on one battlefield would
      // be a showdown).
      const int location = i < 3 ? duel::baseOf(seat) : duel::kBattlefieldOffset + static_cast<int>(seat);
      uids.push_back(F::unit(table, seat, names[i], location, i % 3 != 0));
    }
    for (const char* slug :
         {"flare-burst", "stoke-the-coals", "rockslide", "tailwind", "anvil-blade", "prism-fencer"}) {
      F::give(table, seat, slug);
    }
  }
  F::gear(table, 0, "anvil-blade", uids[3]);
  F::gear(table, 1, "stormglass-charm", uids[9]);
  F::chain(table, 0, "flare-burst", uids[9]);
  const std::int64_t version = match["stateVersion"].get<std::int64_t>();
  const std::int64_t eventSeq = match["eventSeq"].get<std::int64_t>();
  const duel::DuelCatalogStamp stamp{match["dataVersion"].get<std::string>(),
                                     match["catalogDigest"].get<std::string>()};
  for (int i = 0; i < count; ++i) {
    F::advanceClock(table, version + 1 + i, eventSeq + 1 + i);
    // Each projection marks a different amount on one unit: the table always has something to patch.
    F::damage(table, uids[3 + (i % 6)], (i / 6) % 2 + 1);
    std::cout << Json{{"type", "duel-projection"},
                      {"roomId", captured["roomId"]},
                      {"projection", duel::duelProjectionFor(table, viewer, stamp)}}
                     .dump()
              << '\n';
  }
  return 0;
}
