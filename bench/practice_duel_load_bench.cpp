// Load check of the practice server's duels: 200 "lumenfall-duel" rooms of two players each play a whole
// match at once over loopback. Each player submits a starter deck, gets ready and then plays random enabled
// offered actions read from its own projections with the client's own reader, keeping the client's pacing:
// one command at a time, and after an acknowledgement the next one only once a projection newer in both
// state version and event sequence has arrived. Nothing may be lost, repeated or reordered: each player's
// projections advance one state version at a time, every command is answered exactly once with its command
// id, and every match ends with both seats seeing the ended phase.
// Prints the matches finished, the acknowledged commands per second, the median and 99th percentile
// command round trip, the fault counts and the peak memory of the process (server and clients together).
// Exits non-zero on any fault.
//
// usage: practice_duel_load_bench [rooms] [seconds]
// Options of the benchmark runner (--benchmark_...) are accepted and ignored.
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "client/duel/command_correspondence.h"
#include "client/duel/duel_projection.h"
#include "server/catalog/deck_wire.h"
#include "server/catalog/starter_decks.h"
#include "server/practice_server.h"
#include "tests/native/server/duel_random_player.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace cd = ::lumenfall::duel;
using tcp = asio::ip::tcp;
using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// Short matches: a random player scores slowly, and the point is the traffic, not the length of a game.
constexpr int kVictoryScore = 2;
constexpr std::string_view kActionsSchema = "lumenfall-duel-v3-actions-1";

struct Tally {
  std::size_t lost = 0;        // a projection skipped, a command never answered, a seat that missed the end
  std::size_t duplicated = 0;  // a projection or an answer delivered twice
  std::size_t reordered = 0;   // a projection older than one already seen
  std::size_t other = 0;       // a message that should not have come at all
  std::size_t stale = 0;       // refused because the other seat moved first (expected under contention)
  std::size_t refused = 0;     // refused for another reason
  std::size_t acknowledged = 0;
  std::vector<double> roundTripsMs;
};

struct Player : std::enable_shared_from_this<Player> {
  Player(asio::io_context& ioc, Tally& tally, int index)
      : ws(ioc), tally(tally), index(index), random(static_cast<std::uint64_t>(index) * 7919 + 17) {}

  struct Pending {
    std::string requestId;
    std::string commandId;
    std::int64_t expectedVersion = 0;
    std::int64_t eventSeq = 0;
    Clock::time_point sentAt;
  };
  // What the last acknowledgement asks of the next projection before another command may go.
  struct AckClock {
    std::int64_t version = 0;
    std::int64_t eventSeq = 0;
    bool requireNewer = false;
  };

  websocket::stream<beast::tcp_stream> ws;
  beast::flat_buffer buffer;
  Tally& tally;
  int index = 0;
  std::mt19937_64 random;
  std::string roomId;
  std::string playerId;
  std::int64_t roomVersion = 0;

  Json projection;
  bool haveProjection = false;
  std::int64_t version = -1;
  std::int64_t eventSeq = -1;
  bool ended = false;
  bool playing = false;
  int triesOnProjection = 0;
  std::optional<Pending> pending;
  std::optional<AckClock> ackClock;
  std::unordered_set<std::string> answered;
  std::uint64_t counter = 0;
  Clock::time_point stopAt;

  std::deque<std::string> outgoing;
  bool writing = false;

  Json readSync() {
    buffer.consume(buffer.size());
    ws.read(buffer);
    return Json::parse(beast::buffers_to_string(buffer.data()));
  }

  void writeSync(const Json& message) {
    ws.text(true);
    ws.write(asio::buffer(message.dump()));
  }

  // Reads until `wanted` says yes; whatever comes before is handled as during play.
  template <typename Wanted>
  Json readUntil(Wanted wanted) {
    while (true) {
      Json message = readSync();
      if (wanted(message)) return message;
      handle(message);
    }
  }

  Json requestSync(const Json& request) {
    writeSync(request);
    const std::string requestId = request["requestId"];
    const Json answer = readUntil([&](const Json& m) {
      const std::string type = m.value("type", "");
      return (type == "request-result" || type == "error") && m.value("requestId", "") == requestId;
    });
    if (answer["type"] != "request-result") throw std::runtime_error("refused: " + answer.dump());
    roomVersion = answer["roomVersion"];
    return answer;
  }

  void start(Clock::time_point until) {
    stopAt = until;
    playing = true;
    readNext();
    maybeAct();
  }

  void write(std::string text) {
    outgoing.push_back(std::move(text));
    if (!writing) writeFront();
  }

  void writeFront() {
    writing = true;
    ws.text(true);
    ws.async_write(asio::buffer(outgoing.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->writing = false;
      self->outgoing.pop_front();
      if (ec) ++self->tally.other;
      if (!ec && !self->outgoing.empty()) self->writeFront();
    });
  }

  void readNext() {
    buffer.consume(buffer.size());
    ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return;
      self->handle(Json::parse(beast::buffers_to_string(self->buffer.data()), nullptr, false));
      self->readNext();
    });
  }

  void handle(const Json& message) {
    const std::string type = message.is_object() ? message.value("type", "") : "";
    if (type == "duel-projection") {
      onProjection(message["projection"]);
    } else if (type == "request-result") {
      onResult(message);
    } else if (type == "error") {
      onError(message);
    } else if (type != "room" && type != "room-events" && type != "owner-deck-confirmation" && type != "pong") {
      ++tally.other;
    }
  }

  void onProjection(const Json& value) {
    if (value.value("viewerPlayerId", "") != playerId) {
      ++tally.other;
      return;
    }
    const std::int64_t v = value["match"]["stateVersion"];
    const std::int64_t e = value["match"]["eventSeq"];
    if (haveProjection) {
      // Every applied command moves the match one state version on and is shown to both seats.
      if (v < version || e < eventSeq) {
        ++tally.reordered;
        return;
      }
      if (v == version) {
        ++tally.duplicated;
        return;
      }
      if (v > version + 1) tally.lost += static_cast<std::size_t>(v - version - 1);
    }
    projection = value;
    haveProjection = true;
    version = v;
    eventSeq = e;
    triesOnProjection = 0;
    const Json& match = value["match"];
    if (match.contains("frame") && match["frame"].value("phase", "") == "ended") ended = true;
    maybeAct();
  }

  void onResult(const Json& message) {
    const std::string commandId = message.value("commandId", "");
    if (!pending || commandId != pending->commandId || message.value("requestId", "") != pending->requestId) {
      if (answered.contains(commandId))
        ++tally.duplicated;
      else
        ++tally.other;
      return;
    }
    tally.roundTripsMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - pending->sentAt).count());
    ++tally.acknowledged;
    answered.insert(commandId);
    const std::int64_t applied = message["appliedVersion"];
    const std::int64_t seq = message["eventSeq"];
    ackClock = AckClock{std::max(applied, pending->expectedVersion), std::max(seq, pending->eventSeq),
                        applied <= pending->expectedVersion || seq <= pending->eventSeq};
    pending.reset();
    maybeAct();
  }

  void onError(const Json& message) {
    if (!pending || message.value("requestId", "") != pending->requestId) {
      ++tally.other;
      return;
    }
    answered.insert(pending->commandId);
    if (message.value("code", "") == "stale-version") {
      // The other seat moved first: wait for the projection that shows its move.
      ++tally.stale;
      ackClock = AckClock{std::max(pending->expectedVersion, version), std::max(pending->eventSeq, eventSeq), true};
    } else {
      ++tally.refused;
      ++triesOnProjection;
    }
    pending.reset();
    maybeAct();
  }

  bool heldBack() const {
    if (!ackClock) return false;
    return version < ackClock->version || eventSeq < ackClock->eventSeq ||
           (ackClock->requireNewer && (version == ackClock->version || eventSeq == ackClock->eventSeq));
  }

  void maybeAct() {
    if (!playing || pending || !haveProjection || ended || Clock::now() >= stopAt) return;
    if (heldBack()) return;
    ackClock.reset();
    // A refused pick is tried again on the same projection a few times; after that the seat waits.
    if (triesOnProjection >= 20) return;
    const auto view = cd::readDuelProjection(projection);
    if (!view) {
      ++tally.other;
      return;
    }
    for (int attempt = 0; attempt < 8; ++attempt) {
      const auto pick = lumenfall::server::testing::pickRandomCommand(*view, random);
      if (!pick) return;  // nothing offered to this seat now
      if (!pick->command || !cd::commandMatchesOffer(*pick->command, *pick->action, *view)) continue;
      send(cd::toJson(*pick->command));
      return;
    }
    ++triesOnProjection;
  }

  void send(const Json& command) {
    ++counter;
    pending = Pending{"command-" + std::to_string(counter),
                      "duel-" + std::to_string(index) + "-" + std::to_string(counter), version, eventSeq, Clock::now()};
    Json message = {{"type", "duel-command"}};
    if (projection.value("projectionSchema", "") == kActionsSchema)
      message["commandProfile"] = "duel-command-v3-actions-1";
    message["requestId"] = pending->requestId;
    message["commandId"] = pending->commandId;
    message["expectedVersion"] = version;
    message["command"] = command;
    write(message.dump());
  }
};

std::size_t peakMemoryKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6));
  }
  return 0;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<double> numbers;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--benchmark", 11) == 0) continue;
    char* end = nullptr;
    const double value = std::strtod(argv[i], &end);
    if (end != argv[i] && *end == '\0' && value > 0) numbers.push_back(value);
  }
  const int rooms = numbers.size() > 0 ? static_cast<int>(numbers[0]) : 200;
  const double seconds = numbers.size() > 1 ? numbers[1] : 120.0;

  lumenfall::server::PracticeServerOptions options;
  options.host = "127.0.0.1";
  options.port = 0;
  options.log = [](const std::string&) {};
  options.rooms.maxRooms = static_cast<std::size_t>(rooms) + 10;
  options.rooms.duelVictoryScore = kVictoryScore;
  auto started = lumenfall::server::PracticeServer::create(options);
  if (!started.server) {
    std::cerr << "cannot start the practice server: " << started.error << '\n';
    return 1;
  }
  auto& server = *started.server;
  std::thread serverThread([&] { server.run(false); });

  const auto& catalog = lumenfall::server::DemoCatalog::instance();
  const auto decks = lumenfall::server::starterDecks(catalog);
  std::vector<Json> deckWires;
  for (const auto& deck : decks) {
    deckWires.push_back(lumenfall::server::deckWireJson(lumenfall::server::starterDeckPrintings(deck, catalog)));
  }

  asio::io_context ioc;
  Tally tally;
  std::vector<std::shared_ptr<Player>> players;
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), server.port());
  const auto setupBegin = Clock::now();
  try {
    if (deckWires.size() < 2) throw std::runtime_error("two starter decks are needed");
    for (int room = 0; room < rooms; ++room) {
      auto creator = std::make_shared<Player>(ioc, tally, static_cast<int>(players.size()) + 1);
      auto joiner = std::make_shared<Player>(ioc, tally, static_cast<int>(players.size()) + 2);
      for (auto* player : {&creator, &joiner}) {
        beast::get_lowest_layer((*player)->ws).connect(endpoint);
        beast::get_lowest_layer((*player)->ws).socket().set_option(tcp::no_delay(true));
        (*player)->ws.handshake("127.0.0.1", "/ws");
        (*player)->writeSync({{"type", "hello"}, {"protocolVersion", "0.2.1"}});
        (*player)->readSync();
        players.push_back(*player);
      }
      const auto welcomed = [](const Json& m) { return m.value("type", "") == "welcome" && m.contains("session"); };
      const auto roomUpdate = [](const Json& m) { return m.value("type", "") == "room"; };
      creator->writeSync({{"type", "create-room"},
                          {"requestId", "create-1"},
                          {"playerName", "P" + std::to_string(room)},
                          {"rulesetId", "lumenfall-duel"}});
      Json session = creator->readUntil(welcomed)["session"];
      creator->roomId = session["roomId"];
      creator->playerId = session["playerId"];
      creator->readUntil(roomUpdate);
      joiner->writeSync({{"type", "join-room"},
                         {"requestId", "join-1"},
                         {"roomId", creator->roomId},
                         {"playerName", "Q" + std::to_string(room)}});
      session = joiner->readUntil(welcomed)["session"];
      joiner->roomId = session["roomId"];
      joiner->playerId = session["playerId"];
      std::int64_t current = joiner->readUntil(roomUpdate)["room"]["roomVersion"];
      // Each request names the room version the previous one left; the match starts at the second ready.
      for (auto* player : {&creator, &joiner}) {
        current = (*player)->requestSync({{"type", "submit-deck"},
                                          {"requestId", "submit-deck-1"},
                                          {"expectedRoomVersion", current},
                                          {"deck", deckWires[player == &creator ? 0 : 1]}})["roomVersion"];
      }
      for (auto* player : {&creator, &joiner}) {
        current = (*player)->requestSync({{"type", "set-ready"},
                                          {"requestId", "set-ready-1"},
                                          {"expectedRoomVersion", current},
                                          {"ready", true}})["roomVersion"];
      }
    }
  } catch (const std::exception& error) {
    std::cerr << "setup failed: " << error.what() << '\n';
    server.stop();
    serverThread.join();
    return 1;
  }
  const double setupSeconds = std::chrono::duration<double>(Clock::now() - setupBegin).count();

  const auto begin = Clock::now();
  const auto stopAt = begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (auto& player : players) player->start(stopAt);
  // Runs until both seats of every room have seen the end, or the time is up.
  while (Clock::now() < stopAt) {
    ioc.run_for(std::chrono::milliseconds(100));
    bool allEnded = true;
    for (const auto& player : players) allEnded = allEnded && player->ended;
    if (allEnded) break;
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
  // Late deliveries still count: a duplicate or a stray answer may come after the last end.
  ioc.run_for(std::chrono::milliseconds(500));

  std::size_t finished = 0;
  std::size_t unfinished = 0;
  std::size_t unanswered = 0;
  for (std::size_t i = 0; i + 1 < players.size(); i += 2) {
    const Player& a = *players[i];
    const Player& b = *players[i + 1];
    for (const Player* player : {&a, &b}) {
      if (player->pending) ++unanswered;
    }
    if (a.ended && b.ended) {
      ++finished;
      // Both seats saw the same last state.
      if (a.version != b.version) ++tally.lost;
    } else if (a.ended || b.ended) {
      ++tally.lost;
    } else {
      ++unfinished;
    }
  }
  tally.lost += unanswered;

  server.stop();
  serverThread.join();

  std::printf("practice duel load: %d rooms, %zu players, setup %.1f s, play %.1f s (victory score %d)\n", rooms,
              players.size(), setupSeconds, elapsed, kVictoryScore);
  std::printf("matches finished: %zu of %d (%zu unfinished at the time limit)\n", finished, rooms, unfinished);
  std::printf("commands acknowledged: %zu, %.0f per second; refused: %zu stale-version, %zu other\n",
              tally.acknowledged, static_cast<double>(tally.acknowledged) / elapsed, tally.stale, tally.refused);
  std::printf("command round trip: p50 %.2f ms, p99 %.2f ms\n", percentile(tally.roundTripsMs, 0.50),
              percentile(tally.roundTripsMs, 0.99));
  std::printf("lost %zu (unanswered commands %zu), duplicated %zu, reordered %zu, other faults %zu\n", tally.lost,
              unanswered, tally.duplicated, tally.reordered, tally.other);
  std::printf("peak memory (VmHWM): %zu kB\n", peakMemoryKb());
  const bool clean =
      tally.lost == 0 && tally.duplicated == 0 && tally.reordered == 0 && tally.other == 0 && unfinished == 0;
  return clean ? 0 : 1;
}
