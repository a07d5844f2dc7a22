// Load check of the practice server: 200 rooms of two players chat over loopback for a bounded time.
// Every player must see its room's messages exactly once, in order, with no gap. Prints the accepted
// chat messages per second and the peak memory of the process (server and clients together).
//
// usage: practice_server_load_bench [seconds] [rooms]
// Options of the benchmark runner (--benchmark_...) are accepted and ignored.
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/practice_server.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// One instance in main is shared by reference among the players and the final comparison. It needs
// no lock, because the handlers run only inside main's calls to ioc.run_for. The exit code is 0
// only if all four counters stay zero.
struct Failures {
  std::size_t lost = 0;
  std::size_t duplicated = 0;
  std::size_t reordered = 0;
  std::size_t other = 0;
};

// Upper 32 bits of n fill the first group, its low 48 bits the last. Index 3 with counter 5 gives
// n = 0x300000005 and the text 00000003-0000-4000-8000-000300000005: 36 characters and the
// terminator, which fit in 40.
std::string uuidFor(std::uint64_t n) {
  char text[40];
  std::snprintf(text, sizeof text, "%08llx-0000-4000-8000-%012llx", static_cast<unsigned long long>(n >> 32),
                static_cast<unsigned long long>(n & 0xFFFFFFFFFFFFull));
  return text;
}

// One chat client. Setup uses the blocking calls; after start() one read stays pending, and each
// acceptance triggers the next send, so at most one message per player is unanswered. The handlers
// hold a shared_ptr, which keeps the player alive while an operation is pending.
struct Player : std::enable_shared_from_this<Player> {
  Player(asio::io_context& ioc, Failures& failures) : ws(ioc), failures(failures) {}

  websocket::stream<beast::tcp_stream> ws;
  beast::flat_buffer buffer;
  Failures& failures;
  std::string roomId;
  int index = 0;
  std::int64_t lastSeq = 0;  // highest chat sequence number received, contiguous from 1
  std::vector<std::string> received;
  std::vector<std::string> sent;
  std::string pendingId;
  // A member, not a local, because asio::buffer only points at the text and it must stay unchanged
  // until async_write completes.
  std::string outgoing;
  std::uint64_t counter = 0;
  bool sending = true;
  bool writing = false;
  bool sendWhenWritten = false;
  // Set when sendNext finds the time is up. It is reached only after the previous message was
  // accepted, so main can take it as "nothing outstanding".
  bool idle = false;
  Clock::time_point stopAt;

  Json readSync() {
    // A read appends to the buffer; without this, the previous message would be parsed together
    // with the new one.
    buffer.consume(buffer.size());
    ws.read(buffer);
    return Json::parse(beast::buffers_to_string(buffer.data()));
  }

  void writeSync(const Json& message) {
    ws.text(true);
    ws.write(asio::buffer(message.dump()));
  }

  void start(Clock::time_point until) {
    stopAt = until;
    readNext();
    sendNext();
  }

  void sendNext() {
    // An acceptance can be handled before the completion of the write it answers.
    if (writing) {
      // A stream allows one asynchronous write at a time, so the send is only noted here and the
      // completion handler makes it.
      sendWhenWritten = true;
      return;
    }
    if (!sending || Clock::now() >= stopAt) {
      idle = true;
      return;
    }
    // The index starts at 1 and differs per player, so ids never collide between players even
    // though every counter starts at 1.
    pendingId = uuidFor((static_cast<std::uint64_t>(index) << 32) | ++counter);
    // Recorded before the write starts, so a message that gets lost on the way is still expected
    // by the comparison in main.
    sent.push_back(pendingId);
    outgoing = Json{{"type", "room-chat-send"},
                    {"requestId", "chat-send-" + std::to_string(counter)},
                    {"messageId", pendingId},
                    {"text", "message " + std::to_string(counter)}}
                   .dump();
    ws.text(true);
    writing = true;
    ws.async_write(asio::buffer(outgoing), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      // Cleared before sendNext is called below, which would otherwise postpone itself again.
      self->writing = false;
      if (ec) ++self->failures.other;
      if (self->sendWhenWritten) {
        self->sendWhenWritten = false;
        self->sendNext();
      }
    });
  }

  void readNext() {
    buffer.consume(buffer.size());
    ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
  }

  void onRead(beast::error_code ec) {
    // An error ends the read chain, as no further read is posted. Messages missed because of it
    // appear in main as fewer received than sent.
    if (ec) return;
    const Json message = Json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
    const std::string type = message.value("type", "");
    if (type == "room-chat") {
      const std::int64_t after = message["afterChatSeq"];
      // With lastSeq 4, a packet that continues after 4 fits; after 3 repeats something already
      // seen, and after 6 skips 5 and 6.
      if (after < lastSeq) ++failures.duplicated;
      if (after > lastSeq) ++failures.lost;
      std::int64_t expected = after;
      for (const auto& record : message["messages"]) {
        // Records must be numbered after + 1, after + 2 and so on. After 4, the numbers 5, 7, 8
        // count two faults: 7 against 6 and 8 against 7.
        if (record["seq"].get<std::int64_t>() != ++expected) ++failures.reordered;
        received.push_back(record["messageId"]);
      }
      // The maximum keeps a repeated older packet from moving the position back.
      lastSeq = std::max(lastSeq, message["nextChatSeq"].get<std::int64_t>());
    } else if (type == "room-chat-accepted") {
      if (message["messageId"] != pendingId || message["duplicate"] != false) ++failures.other;
      sendNext();
    } else {
      // After setup only the two chat types are expected, so setup has to read every room message
      // first or the leftovers are counted here.
      ++failures.other;
    }
    readNext();
  }
};

std::size_t peakMemoryKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // VmHWM is the peak resident size that Linux reports in kB. The prefix is six characters long;
    // stoul skips the blanks after it and stops at the unit. Without such a line the result is 0.
    if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<double> numbers;
  for (int i = 1; i < argc; ++i) {
    char* end = nullptr;
    const double value = std::strtod(argv[i], &end);
    // Only arguments that are entirely a number above zero count, so "5 50" means 5 seconds and 50
    // rooms, while "--benchmark_filter=x" and "0" are passed over.
    if (end != argv[i] && *end == '\0' && value > 0) numbers.push_back(value);
  }
  const double seconds = numbers.size() > 0 ? numbers[0] : 10.0;
  const int rooms = numbers.size() > 1 ? static_cast<int>(numbers[1]) : 200;

  lumenfall::server::PracticeServerOptions options;
  options.host = "127.0.0.1";
  // Port 0 lets the system choose a free port; the clients get the real one from server.port().
  options.port = 0;
  options.log = [](const std::string&) {};
  options.rooms.maxRooms = static_cast<std::size_t>(rooms) + 10;
  options.rooms.chatCapacity = 10'000'000;
  auto started = lumenfall::server::PracticeServer::create(options);
  if (!started.server) {
    std::cerr << "cannot start the practice server: " << started.error << '\n';
    return 1;
  }
  auto& server = *started.server;
  // Both ways out from here call stop() and then join(), since destroying a thread that is still
  // joinable terminates the process.
  std::thread serverThread([&] { server.run(false); });

  asio::io_context ioc;
  Failures failures;
  std::vector<std::shared_ptr<Player>> players;
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), server.port());
  try {
    for (int room = 0; room < rooms; ++room) {
      auto creator = std::make_shared<Player>(ioc, failures);
      auto joiner = std::make_shared<Player>(ioc, failures);
      for (auto* player : {&creator, &joiner}) {
        (*player)->index = static_cast<int>(players.size()) + 1;
        beast::get_lowest_layer((*player)->ws).connect(endpoint);
        beast::get_lowest_layer((*player)->ws).socket().set_option(tcp::no_delay(true));
        (*player)->ws.handshake("127.0.0.1", "/ws");
        (*player)->writeSync({{"type", "hello"}, {"protocolVersion", "0.2.1"}});
        (*player)->readSync();
        players.push_back(*player);
      }
      creator->writeSync({{"type", "create-room"},
                          {"requestId", "create-1"},
                          {"playerName", "P" + std::to_string(room)},
                          {"rulesetId", "synthetic-demo"}});
      creator->roomId = creator->readSync()["session"]["roomId"];
      creator->readSync();  // room
      creator->readSync();  // room-events
      joiner->writeSync({{"type", "join-room"},
                         {"requestId", "join-1"},
                         {"roomId", creator->roomId},
                         {"playerName", "Q" + std::to_string(room)}});
      joiner->roomId = joiner->readSync()["session"]["roomId"];
      joiner->readSync();
      joiner->readSync();
      // The join also sends the creator two messages; they are consumed here so that onRead does
      // not meet them later.
      creator->readSync();
      creator->readSync();
    }
  } catch (const std::exception& error) {
    std::cerr << "setup failed: " << error.what() << '\n';
    server.stop();
    serverThread.join();
    return 1;
  }

  const auto begin = Clock::now();
  const auto stopAt = begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (auto& player : players) player->start(stopAt);
  // Runs until every player has had its last message accepted, then lets the deliveries settle.
  while (true) {
    ioc.run_for(std::chrono::milliseconds(100));
    bool allIdle = true;
    for (const auto& player : players) allIdle = allIdle && player->idle;
    if (allIdle || Clock::now() > stopAt + std::chrono::seconds(30)) break;
  }
  // Taken before the settling time below, so that those 500 ms do not lower the rate.
  const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
  ioc.run_for(std::chrono::milliseconds(500));

  std::size_t accepted = 0;
  // Players were added as creator then joiner, so entries i and i + 1 share a room.
  for (std::size_t i = 0; i < players.size(); i += 2) {
    const auto& a = *players[i];
    const auto& b = *players[i + 1];
    accepted += a.sent.size() + b.sent.size();
    std::unordered_set<std::string> sent(a.sent.begin(), a.sent.end());
    sent.insert(b.sent.begin(), b.sent.end());
    for (const auto* player : {&a, &b}) {
      // A sender receives its own messages too, so each of the two should hold the union of both
      // sent lists. A gap already counted in onRead may be counted again, which does not change
      // the pass or fail result.
      if (player->received.size() < sent.size()) failures.lost += sent.size() - player->received.size();
      std::unordered_set<std::string> seen;
      for (const auto& id : player->received) {
        if (!seen.insert(id).second) ++failures.duplicated;
        if (!sent.contains(id)) ++failures.other;
      }
    }
    if (a.received != b.received) ++failures.reordered;
  }

  server.stop();
  serverThread.join();

  std::cout << "practice server load: " << rooms << " rooms, " << players.size() << " players, " << elapsed
            << " s, lost " << failures.lost << ", duplicated " << failures.duplicated << ", reordered "
            << failures.reordered << ", other faults " << failures.other << '\n';
  std::cout << "messages per second: " << static_cast<long long>(accepted / elapsed) << '\n';
  std::cout << "peak memory (VmHWM): " << peakMemoryKb() << " kB\n";
  const bool clean = failures.lost == 0 && failures.duplicated == 0 && failures.reordered == 0 && failures.other == 0;
  return clean ? 0 : 1;
}
