// A new projection reaching the duel table with a full board: both hands, 12 units, an active chain
// and gears. Measures building the table's view tree and serialising it for the browser, the share of a
// render the client does before the page patches its DOM. Prints
// "duel table render: X.XXX ms (frame 16.7 ms)" (goal: well below one frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "client/duel/duel_table.h"
#include "client/duel/location_id.h"
#include "client/ui/renderer.h"

namespace {

namespace duel = lumenfall::duel;

// Copies the prefix into the result, so callers may pass the c_str() of a temporary string.
std::string id(const char* prefix, int n) {
  return prefix + std::to_string(n);
}

// Builds one player's seat. Both seats report seven cards in hand, but the cards themselves are
// filled in only when withHand is true.
duel::PlayerSeat seat(const std::string& player, bool withHand) {
  duel::PlayerSeat seat;
  seat.playerId = player;
  seat.legend = {"legend-" + player, player, duel::LegendReadiness::Ready};
  seat.champion = duel::CardRef{"champion-" + player};
  seat.handCount = 7;
  seat.mainDeckCount = 30;
  for (int i = 0; i < 6; ++i) seat.trash.push_back({id(("t-" + player + "-").c_str(), i), id("card-", i)});
  // The hand is optional and has to be created before cards are pushed into it. Without this step
  // the seat has no hand at all, which is different from an empty one.
  if (withHand) {
    seat.hand.emplace();
    for (int i = 0; i < 7; ++i) seat.hand->push_back({id(("h-" + player + "-").c_str(), i), id("card-", 10 + i)});
  }
  return seat;
}

// A legal-looking full board as typed records; the table reads only what a checked projection holds.
duel::DuelProjection fullBoard() {
  duel::DuelProjection projection;
  projection.projectionSchema = duel::ProjectionSchema::V3Actions1;
  projection.viewerPlayerId = "p1";
  // A reference into the projection, so everything set through it is part of the returned object.
  duel::DuelMatch& match = projection.match;
  match.schemaVersion = 3;
  match.matchId = "bench-match";
  match.roster = {{{"p1", "晨星"}, {"p2", "暮影"}}};
  match.turnOrder = {"p1", "p2"};
  match.stage = duel::MatchStage::Playing;
  duel::PlayingMatch playing;
  // Only p1, the viewer, gets a visible hand.
  playing.players = {seat("p1", true), seat("p2", false)};
  // Bases come first and battlefields second, both in player order, so places[s] and places[2 + s]
  // belong to player s.
  const std::array<std::string, 4> places = {duel::baseLocationId("p1"), duel::baseLocationId("p2"),
                                             duel::battlefieldLocationId("bf-1"), duel::battlefieldLocationId("bf-2")};
  for (int s = 0; s < 2; ++s) {
    const std::string player = s == 0 ? "p1" : "p2";
    playing.board.bases[s] = {places[s], player, {}};
    // These records are filled by position, so a field added or moved in one of the structs
    // changes what the values here mean.
    playing.board.battlefields[s] = {
        places[2 + s], s == 0 ? "bf-1" : "bf-2", id("field-", s),          player, player, false,
        std::nullopt,  duel::ContestState::None, duel::ContestState::None, {}};
    playing.resources.players[s] = {player, {2, {1, 0, 0, 0, 0, 1, 0}}, 8};
    playing.resources.bases[s].playerId = player;
    playing.resources.bases[s].locationId = places[s];
    for (int r = 0; r < 4; ++r) {
      playing.resources.bases[s].baseRunes.push_back({id(("r-" + player + "-").c_str(), r), "rune-card",
                                                      duel::Domain::Ember, r % 2 == 0, player, player, places[s]});
    }
    playing.resources.bases[s].goldTokens.push_back({"g-" + player, true, player, player, places[s]});
    playing.scoring.playerIds[s] = player;
    playing.scoring.battlefieldLocationIds[s] = places[2 + s];
    playing.scoring.players[s] = {player, 3 + s, {}};
  }
  // The gears list is optional and must exist before the loop below pushes into it.
  playing.board.gears.emplace();
  // Even units belong to p1 and stand on the first battlefield, odd ones belong to p2 and stand on
  // the second, six on each side. Units 0, 3, 6 and 9 are not readied.
  for (int u = 0; u < 12; ++u) {
    duel::Unit unit;
    unit.objectId = id("u-", u);
    unit.controllerPlayerId = u % 2 == 0 ? "p1" : "p2";
    unit.ownerPlayerId = unit.controllerPlayerId;
    unit.locationId = places[2 + u % 2];
    unit.readied = u % 3 != 0;
    unit.trait.cardId = id("unit-card-", u);
    playing.board.units.push_back(unit);
    // The first four units get one gear each, two per player. The gear copies its unit's
    // controller and location and is attached by objectId.
    if (u < 4)
      playing.board.gears->push_back(
          {id("gear-", u), id("gear-card-", u), unit.controllerPlayerId, unit.locationId, true, unit.objectId});
  }
  playing.scoring.victoryScore = 8;
  playing.scoring.turnNumber = 5;
  playing.frame.phase = duel::Phase::Main;
  playing.frame.turnNumber = 5;
  playing.frame.turnPlayerId = "p1";
  playing.frame.priorityPlayerId = "p1";
  duel::FrameExtension extension;
  extension.chain.active = true;
  // Has to match the number of cards listed next.
  extension.chain.itemCount = 3;
  extension.chain.cards = std::vector<duel::ChainCard>{{"chain-0", "p2", duel::ChainCardStatus::Finalized},
                                                       {"chain-1", "p1", duel::ChainCardStatus::Finalized},
                                                       {"chain-2", "p2", duel::ChainCardStatus::Finalized}};
  playing.frame.extension = extension;
  // The record is moved into the match, so it must be complete by now and playing is not to be
  // used afterwards.
  match.playing = std::move(playing);
  for (int i = 0; i < 7; ++i) {
    duel::OfferedAction play;
    play.id = id("play-", i);
    play.kind = duel::ActionKind::PlayCard;
    play.label = "打出";
    play.enabled = true;
    // Repeats the uid that seat() gives to p1's hand cards, such as h-p1-0, so that each play
    // refers to a card in the hand.
    play.cardUID = id("h-p1-", i);
    play.windowId = "w";
    projection.actions.push_back(play);
  }
  duel::OfferedAction move;
  move.id = "move";
  move.kind = duel::ActionKind::StandardMove;
  move.label = "移动";
  move.enabled = true;
  move.windowId = "w";
  // Steps by two to pick p1's units, u-0 to u-10. The one destination is the other battlefield,
  // where p2's units stand.
  for (int u = 0; u < 12; u += 2) move.selectableUnitUIDs.push_back(id("u-", u));
  move.destinations.push_back({places[3], move.selectableUnitUIDs});
  projection.actions.push_back(move);
  duel::OfferedAction pass;
  pass.id = "pass";
  pass.kind = duel::ActionKind::PassPriority;
  pass.label = "让过优先权";
  pass.enabled = true;
  pass.windowId = "w";
  projection.actions.push_back(pass);
  return projection;
}

// Keeps a pointer to the projection, which must therefore outlive the inputs. It also means that
// callers can change the projection in place and use the same inputs again.
duel::DuelTableInputs inputs(const duel::DuelProjection& projection) {
  duel::DuelTableInputs in;
  in.projection = &projection;
  in.connectionStatus = duel::ConnectionStatus::Connected;
  // Both senders only report success, so nothing leaves the process.
  in.sendCommand = [](const duel::DuelCommand&) { return true; };
  in.sendPacket = [](const duel::CommandPacket&) { return true; };
  // The card lookups build new strings on every call, so each call the table makes adds to the
  // measured time.
  in.cards.title = [](std::string_view cardId) { return "卡牌 " + std::string(cardId); };
  in.cards.image = [](std::string_view cardId) -> std::optional<std::string> {
    return "http://127.0.0.1:8787/api/card-images/" + std::string(cardId);
  };
  in.cards.domains = [](std::string_view) { return std::vector<std::string>{"Ember", "Crown"}; };
  // A fixed time keeps the clock from making one round differ from another.
  in.nowMs = [] { return std::int64_t{1700000000000}; };
  return in;
}

// One new projection: the state version moves on, the table is rebuilt and serialised.
void BM_DuelTableNewProjection(benchmark::State& state) {
  duel::DuelProjection projection = fullBoard();
  const duel::DuelTableInputs in = inputs(projection);
  // The table state and the handler list live outside the loop and are carried from one iteration
  // to the next. The board is also built out here, so it is not timed.
  duel::DuelTableState table;
  std::vector<lumenfall::ui::Handler> handlers;
  std::size_t bytes = 0;
  for (auto _ : state) {
    // This is the only field that changes between iterations, and it makes each pass present a
    // newer state.
    ++projection.match.stateVersion;
    const lumenfall::ui::Node tree = duel::duelTable(in, table, [] {});
    const std::string frame = lumenfall::ui::serialiseTree(tree, 1, handlers);
    bytes = frame.size();
    // Keeps the compiler from dropping the serialised frame as unused. The tree and the frame are
    // destroyed at the end of the loop body, so freeing them counts here.
    benchmark::DoNotOptimize(frame.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DuelTableNewProjection)->Unit(benchmark::kMillisecond);

}  // namespace

// Runs the registered benchmark first and then times its own rounds. The final line comes from
// those rounds, so it is printed even when a filter leaves the benchmark out.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // The figure for the note: the median of plain timed rounds.
  duel::DuelProjection projection = fullBoard();
  const duel::DuelTableInputs in = inputs(projection);
  duel::DuelTableState table;
  std::vector<lumenfall::ui::Handler> handlers;
  std::vector<double> rounds;
  // An odd number of rounds has a true middle: after sorting, index 25 has 25 rounds on either
  // side. A few slow rounds, such as the first one, barely move it.
  for (int i = 0; i < 51; ++i) {
    ++projection.match.stateVersion;
    const auto start = std::chrono::steady_clock::now();
    const lumenfall::ui::Node tree = duel::duelTable(in, table, [] {});
    const std::string frame = lumenfall::ui::serialiseTree(tree, 1, handlers);
    benchmark::DoNotOptimize(frame.data());
    // The clock is read while the tree and the frame still exist, so freeing them is not counted,
    // unlike in the benchmark loop above.
    rounds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(rounds.begin(), rounds.end());
  std::printf("duel table render: %.3f ms (frame 16.7 ms)\n", rounds[rounds.size() / 2]);
  benchmark::Shutdown();
  return 0;
}
