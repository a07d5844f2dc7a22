// The socket harness of the practice server tests, and the tests of the connection itself: handshake,
// keep-alive, and how malformed, oversized and foreign input is answered.
#include <gtest/gtest.h>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>

#include "server/catalog/starter_decks.h"
#include "tests/native/server/practice_server_harness.h"

namespace lumenfall::server::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {
// Provides an in-process server and blocking clients for the tests, then uses them to test the
// connection itself. RunningServer runs the server on its own thread while the test thread talks
// to it through WsClient. Reads after the handshake go through next(), on which expect, until,
// drain and closeCode are built. createRoom and joinRoom do the handshake and return a seat whose
// pending messages are already read. A helper that fails records it and returns what it has, so
// the test goes on. This limit bounds one message read or one raw exchange, not a whole test.
constexpr auto kPatience = std::chrono::seconds(5);
}

RunningServer::RunningServer(PracticeServerOptions options) {
  options.host = "127.0.0.1";
  // Port 0 lets the system choose a free port, so several test processes can run at once. The real
  // number is known only after create.
  options.port = 0;
  auto started = PracticeServer::create(std::move(options));
  // On failure server_ stays null, which the destructor takes as the sign that there is no thread
  // to join.
  if (!started.server) {
    ADD_FAILURE() << "practice server did not start: " << started.error;
    return;
  }
  server_ = std::move(started.server);
  port_ = server_->port();
  // The thread gets a plain pointer while server_ keeps ownership, so it must be joined before
  // server_ is released.
  thread_ = std::thread([server = server_.get()] { server->run(false); });
}

// The stop must come first, or the join would wait for a run that nobody ends. Destroying a thread
// that is still joinable would terminate the process.
RunningServer::~RunningServer() {
  if (!server_) return;
  server_->stop();
  thread_.join();
}

// Silences only the log. The other options keep their defaults, so a test can read the real frame
// limit from here.
PracticeServerOptions RunningServer::quietOptions() {
  PracticeServerOptions options;
  options.log = [](const std::string&) {};
  return options;
}

// The stream is built on ioc, so ioc is declared first and destroyed last.
struct WsClient::Impl {
  asio::io_context ioc;
  websocket::stream<beast::tcp_stream> ws{ioc};
  beast::flat_buffer buffer;
  // Set once and never cleared; from then on next() returns at once without touching the socket.
  bool closed = false;
  // Filled only when the connection ended by a WebSocket close, so it stays empty after a timeout
  // or a dropped socket.
  std::optional<int> closeCode;
};

WsClient::WsClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, because the unique_ptr has to delete it.
WsClient::~WsClient() = default;

// Returns null if the connection or the handshake fails. The status is left untouched when not
// even the TCP connection succeeds.
std::unique_ptr<WsClient> WsClient::open(std::uint16_t port, std::optional<std::string> origin, int* status) {
  auto impl = std::make_unique<Impl>();
  beast::error_code ec;
  beast::get_lowest_layer(impl->ws).socket().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  if (ec) return nullptr;
  // Must be set before the handshake, as it edits the upgrade request that the handshake sends.
  impl->ws.set_option(websocket::stream_base::decorator([origin](websocket::request_type& request) {
    if (origin) request.set(http::field::origin, *origin);
  }));
  websocket::response_type response;
  impl->ws.handshake(response, "127.0.0.1:" + std::to_string(port), "/ws", ec);
  // Stored before the error check, so a refused upgrade still reports its HTTP status, such as
  // 403.
  if (status) *status = static_cast<int>(response.result_int());
  if (ec) return nullptr;
  return std::unique_ptr<WsClient>(new WsClient(std::move(impl)));
}

void WsClient::send(const Json& message) {
  sendText(message.dump());
}

// A write error is not reported here; a broken connection shows up at the next read.
void WsClient::sendText(const std::string& text) {
  beast::error_code ec;
  // The mode stays on the stream between writes, so each send sets its own.
  impl_->ws.text(true);
  impl_->ws.write(asio::buffer(text), ec);
}

void WsClient::sendBinary(const std::string& bytes) {
  beast::error_code ec;
  impl_->ws.binary(true);
  impl_->ws.write(asio::buffer(bytes), ec);
}

// Returns the next message, or nothing once the connection has ended or the time is up. The read
// is asynchronous only so that run_for can limit how long it waits.
std::optional<Json> WsClient::next() {
  if (impl_->closed) return std::nullopt;
  beast::error_code result;
  bool done = false;
  impl_->ws.async_read(impl_->buffer, [&](beast::error_code ec, std::size_t) {
    result = ec;
    done = true;
  });
  // An io_context that has run out of work stays stopped until restart, so without this the second
  // read would never run.
  impl_->ioc.restart();
  impl_->ioc.run_for(kPatience);
  if (!done) {
    // The handler writes to the locals result and done. It is cancelled and then run to
    // completion, so that it cannot fire after this function has returned.
    beast::get_lowest_layer(impl_->ws).socket().cancel();
    impl_->ioc.restart();
    impl_->ioc.run();
    impl_->closed = true;
    return std::nullopt;
  }
  if (result) {
    impl_->closed = true;
    if (result == websocket::error::closed) impl_->closeCode = impl_->ws.reason().code;
    return std::nullopt;
  }
  const std::string text = beast::buffers_to_string(impl_->buffer.data());
  // The buffer outlives the call, so without this the next message would be appended to the
  // current one.
  impl_->buffer.consume(impl_->buffer.size());
  // With exceptions turned off, text that is not JSON gives a discarded value instead of a throw.
  return Json::parse(text, nullptr, false);
}

// Takes exactly one message and skips none. One of another type is used up as well and still
// returned, after the failure is recorded.
Json WsClient::expect(const std::string& type) {
  const auto message = next();
  if (!message) {
    ADD_FAILURE() << "expected '" << type << "' but the connection ended";
    return Json();
  }
  if (!message->is_object() || message->value("type", "") != type) {
    ADD_FAILURE() << "expected '" << type << "' but got " << message->dump();
  }
  return *message;
}

// Collects messages up to and including the first of the wanted type, so callers find that one
// with back().
std::vector<Json> WsClient::until(const std::string& type) {
  std::vector<Json> messages;
  while (auto message = next()) {
    messages.push_back(*message);
    if (message->value("type", "") == type) return messages;
  }
  ADD_FAILURE() << "the connection ended before a '" << type << "' message";
  return messages;
}

// The ping serves as a marker: what arrives before its pong was already on its way. The pong
// itself is dropped from the result.
std::vector<Json> WsClient::drain() {
  send({{"type", "ping"}});
  auto messages = until("pong");
  if (!messages.empty()) messages.pop_back();
  return messages;
}

// Reads and discards whatever is left, since the close code is known only after the last message.
// A server that stays silent without closing costs the full waiting time.
std::optional<int> WsClient::closeCode() {
  while (next()) {
  }
  return impl_->closeCode;
}

void WsClient::closeAbruptly() {
  beast::error_code ignored;
  beast::get_lowest_layer(impl_->ws).socket().close(ignored);
  // Keeps a later next() from reading on the closed socket.
  impl_->closed = true;
}

// On any error the reply is returned as first constructed, without a recorded failure, so callers
// must check the status.
HttpReply httpRequest(std::uint16_t port, const std::string& method, const std::string& target, const std::string& body,
                      const std::vector<std::pair<std::string, std::string>>& headers) {
  asio::io_context ioc;
  tcp::socket socket(ioc);
  beast::error_code ec;
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  HttpReply reply;
  if (ec) return reply;
  http::request<http::string_body> request(http::string_to_verb(method), target, 11);
  request.set(http::field::host, "127.0.0.1");
  // Applied after Host, so a caller can replace it by passing its own.
  for (const auto& [name, value] : headers) request.set(name, value);
  request.body() = body;
  // Derives the content length from the body, so the body has to be in place by now.
  request.prepare_payload();
  http::write(socket, request, ec);
  if (ec) return reply;
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(64 * 1024 * 1024);
  http::read(socket, buffer, parser, ec);
  if (ec) return reply;
  const auto& response = parser.get();
  reply.status = static_cast<int>(response.result_int());
  for (const auto& field : response) {
    std::string name(field.name_string());
    // Header names ignore case in HTTP, so lower-case keys let tests look them up one way. If a
    // field repeats, its last value stays.
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    reply.headers[name] = std::string(field.value());
  }
  reply.body = response.body();
  return reply;
}

// Sends the bytes unchanged and collects the answer until the server closes or the time is up. If
// the server keeps the connection open, the call takes the full five seconds.
std::string rawExchange(std::uint16_t port, const std::string& bytes) {
  asio::io_context ioc;
  tcp::socket socket(ioc);
  beast::error_code ec;
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  if (ec) return {};
  asio::write(socket, asio::buffer(bytes), ec);
  std::string received;
  std::array<char, 4096> chunk{};
  // Each completed read starts the next one through this function object, which is captured by
  // reference and so must outlive the run below.
  std::function<void()> readMore = [&] {
    socket.async_read_some(asio::buffer(chunk), [&](beast::error_code error, std::size_t n) {
      received.append(chunk.data(), n);
      if (!error) readMore();
    });
  };
  readMore();
  ioc.run_for(kPatience);
  return received;
}

// One counter serves all kinds and connections in the process, so a "join-1" may be followed by
// "create-2" but a number is not used twice.
std::string nextRequestId(const std::string& kind) {
  static std::atomic<int> counter{0};
  return kind + "-" + std::to_string(++counter);
}

Json helloMessage() {
  return {{"type", "hello"}, {"protocolVersion", "0.2.1"}};
}

namespace {

// Must follow a create or join request on a greeted connection: the welcome read here is the
// second one, which carries the session.
Seat seatFrom(std::unique_ptr<WsClient> ws) {
  Seat seat;
  const Json welcome = ws->expect("welcome");
  if (welcome.contains("session")) {
    seat.roomId = welcome["session"].value("roomId", "");
    seat.playerId = welcome["session"].value("playerId", "");
    seat.resumeToken = welcome["session"].value("resumeToken", "");
  } else {
    ADD_FAILURE() << "welcome without session: " << welcome.dump();
  }
  // Draining here leaves the seat with no pending messages and keeps the latest room state of this
  // step.
  seat.room = lastOfType(ws->drain(), "room")["room"];
  seat.ws = std::move(ws);
  return seat;
}

}  // namespace

Seat createRoom(std::uint16_t port, const std::string& name, const std::string& rulesetId, std::optional<Json> region) {
  auto ws = WsClient::open(port);
  if (!ws) {
    ADD_FAILURE() << "cannot open a WebSocket";
    return {};
  }
  ws->send(helloMessage());
  ws->expect("welcome");
  Json create = {
      {"type", "create-room"}, {"requestId", nextRequestId("create")}, {"playerName", name}, {"rulesetId", rulesetId}};
  if (region) create["constructedRegion"] = *region;
  ws->send(create);
  return seatFrom(std::move(ws));
}

Seat joinRoom(std::uint16_t port, const std::string& name, const std::string& roomId) {
  auto ws = WsClient::open(port);
  if (!ws) {
    ADD_FAILURE() << "cannot open a WebSocket";
    return {};
  }
  ws->send(helloMessage());
  ws->expect("welcome");
  ws->send({{"type", "join-room"}, {"requestId", nextRequestId("join")}, {"roomId", roomId}, {"playerName", name}});
  return seatFrom(std::move(ws));
}

// Searches from the back, because one batch can hold several updates of the same type and the
// newest counts. Returns null if there is none.
Json lastOfType(const std::vector<Json>& messages, const std::string& type) {
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (it->value("type", "") == type) return *it;
  }
  return Json();
}

// Passing through text gives the deck the form a receiver would parse, so it can be compared with
// what the server sends back.
Json starterDeckWire(std::size_t which) {
  const auto& catalog = DemoCatalog::instance();
  const auto decks = starterDecks(catalog);
  return Json::parse(deckWireJson(starterDeckPrintings(decks.at(which), catalog)).dump());
}

namespace {

class PracticeServerConnection : public ::testing::Test {
 protected:
  RunningServer server;
};

TEST_F(PracticeServerConnection, HelloIsAnsweredByWelcomeAndPingByPong) {
  auto ws = WsClient::open(server.port());
  ASSERT_TRUE(ws);
  ws->send(helloMessage());
  const Json welcome = ws->expect("welcome");
  // Comparing the whole object also shows that a welcome without a room carries no session.
  EXPECT_EQ(welcome, Json({{"type", "welcome"}, {"protocolVersion", "0.2.1"}}));
  ws->send({{"type", "ping"}});
  EXPECT_EQ(ws->expect("pong"), Json({{"type", "pong"}}));
}

TEST_F(PracticeServerConnection, MalformedFramesGetProtocolErrorsAndTheConnectionLivesOn) {
  auto ws = WsClient::open(server.port());
  ASSERT_TRUE(ws);
  ws->send(helloMessage());
  ws->expect("welcome");
  const std::vector<std::pair<std::string, std::string>> frames = {
      {"not json", "{"},
      {"not an object", "[1,2]"},
      {"type not a string", R"({"type":5})"},
      {"unknown type", R"({"type":"teleport","requestId":"x-1"})"},
      {"unexpected field", R"({"type":"ping","extra":true})"},
      {"name too long",
       R"({"type":"create-room","requestId":"create-2","playerName":"123456789012345678901234567890123","rulesetId":"synthetic-demo"})"},
      {"unknown ruleset", R"({"type":"create-room","requestId":"create-3","playerName":"A","rulesetId":"chess"})"},
      {"region outside duel",
       R"({"type":"create-room","requestId":"create-4","playerName":"A","rulesetId":"synthetic-demo","constructedRegion":{"regionCode":"CN","eventDate":"2025-01-01"}})"},
      {"negative version", R"({"type":"set-ready","requestId":"set-ready-5","expectedRoomVersion":-1,"ready":true})"},
  };
  // All frames go over one connection, so each answer also proves that the frame before it did not
  // close it. The overlong name has 33 characters.
  for (const auto& [why, frame] : frames) {
    ws->sendText(frame);
    const Json error = ws->expect("error");
    EXPECT_EQ(error.value("code", ""), "protocol-error") << why;
  }
  // Row 3 is the frame with the unknown type and must stay at that index. Its request id is
  // returned even though the type is not understood.
  const Json unknown = Json::parse(frames[3].second);
  ws->sendText(frames[3].second);
  EXPECT_EQ(ws->expect("error").value("requestId", ""), unknown["requestId"]);
  ws->send({{"type", "ping"}});
  ws->expect("pong");
}

TEST_F(PracticeServerConnection, RequestsBeforeHelloNeedTheHandshake) {
  auto ws = WsClient::open(server.port());
  ASSERT_TRUE(ws);
  ws->send({{"type", "join-room"}, {"requestId", "join-1"}, {"roomId", "ABCDEF"}, {"playerName", "A"}});
  const Json error = ws->expect("error");
  EXPECT_EQ(error["code"], "handshake-required");
  EXPECT_EQ(error["requestId"], "join-1");
}

TEST_F(PracticeServerConnection, OversizedFrameClosesTheConnectionAsTooBig) {
  auto ws = WsClient::open(server.port());
  ASSERT_TRUE(ws);
  ws->send(helloMessage());
  ws->expect("welcome");
  const std::size_t limit = RunningServer::quietOptions().maxFrameBytes;
  // The padding alone fills the limit, so the JSON around it pushes the frame over.
  ws->sendText(R"({"type":"ping","pad":")" + std::string(limit, 'x') + "\"}");
  EXPECT_EQ(ws->closeCode(), static_cast<int>(websocket::close_code::too_big));
}

TEST_F(PracticeServerConnection, BinaryFrameIsRefusedAndTheConnectionClosed) {
  auto ws = WsClient::open(server.port());
  ASSERT_TRUE(ws);
  // Sent without a hello: the refusal of binary data does not wait for the handshake, and the
  // error arrives before the close.
  ws->sendBinary("\x01\x02");
  EXPECT_EQ(ws->expect("error")["code"], "protocol-error");
  EXPECT_EQ(ws->closeCode(), static_cast<int>(websocket::close_code::unknown_data));
}

TEST_F(PracticeServerConnection, AnotherProtocolVersionSeesOursAndIsClosed) {
  auto ws = WsClient::open(server.port());
  ASSERT_TRUE(ws);
  ws->send({{"type", "hello"}, {"protocolVersion", "0.1.0"}});
  // The server answers with its own version before closing, so the client can see what it would
  // have to speak.
  EXPECT_EQ(ws->expect("welcome")["protocolVersion"], "0.2.1");
  EXPECT_EQ(ws->closeCode(), static_cast<int>(websocket::close_code::normal));
}

TEST_F(PracticeServerConnection, SocketOriginsFollowTheClientOrigins) {
  // The last origin begins with an allowed address but names a different host, so comparing only
  // the start would let it in.
  const std::vector<std::pair<std::string, bool>> origins = {
      {"lumenfall://app", true},      {"http://127.0.0.1:5173", true},         {"http://localhost:8080", true},
      {"https://example.com", false}, {"http://127.0.0.1.example.com", false},
  };
  for (const auto& [origin, allowed] : origins) {
    int status = 0;
    auto ws = WsClient::open(server.port(), origin, &status);
    EXPECT_EQ(ws != nullptr, allowed) << origin;
    if (!allowed) {
      EXPECT_EQ(status, 403) << origin;
    }
  }
}

// Written as raw bytes because WsClient always asks for /ws. The rest is a complete upgrade
// request, so the 404 comes from the path.
TEST_F(PracticeServerConnection, OnlyTheRoomPathUpgrades) {
  const std::string request =
      "GET /chat HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  EXPECT_EQ(rawExchange(server.port(), request).rfind("HTTP/1.1 404", 0), 0u);
}

}  // namespace
}  // namespace lumenfall::server::testing
