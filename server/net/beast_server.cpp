// The network side of the practice service: the listener, HTTP sessions and WebSocket sessions. All of
// them run on one event thread, the same thread the room service and the HTTP endpoints run on.
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <iostream>
#include <limits>
#include <unordered_map>

#include "server/http/http_api.h"
#include "server/practice_server.h"
#include "server/protocol/error_codes.h"
#include "server/protocol/error_texts.h"

namespace lumenfall::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Reading a request and writing its answer each get this long: readHeader and respond restart the
// countdown, and a body shares the time its header started with.
constexpr auto kHttpTimeout = std::chrono::seconds(30);
constexpr auto kSweepInterval = std::chrono::seconds(60);
// How often the practice opponent looks at its rooms; its own delays are counted from its settings.
constexpr auto kOpponentInterval = std::chrono::milliseconds(50);
// Longest time awaitSessions keeps the loop running for sessions that are still closing.
constexpr auto kStopGrace = std::chrono::seconds(2);
constexpr std::size_t kHeaderLimit = 16 * 1024;
constexpr std::size_t kDrainLimit = 32 * 1024 * 1024;

// An IPv6 host goes in brackets so its own colons can't be taken for the one before the port: ::1
// and 8080 give [::1]:8080.
std::string describe(const tcp::endpoint& endpoint) {
  const auto address = endpoint.address();
  const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
  return host + ":" + std::to_string(endpoint.port());
}

// The common face of both session kinds for beginStop. A session may finish its current write
// before it closes, so shutdown is a request, not an immediate end.
class Stoppable {
 public:
  virtual ~Stoppable() = default;
  virtual void shutdown() = 0;
};

}  // namespace

// Owns the event loop, the listener, the timers and the services, and keeps weak references to its
// sessions. A session stays alive through the handlers of its pending operations, each holding a
// shared pointer, so an expired entry in sessions_ means that connection is gone. The state has no
// locks; work from another thread has to be posted to the loop, as stop does.
class PracticeServer::Impl {
 public:
  explicit Impl(PracticeServerOptions options)
      : options_(std::move(options)),
        acceptor_(ioc_),
        sweepTimer_(ioc_),
        opponentTimer_(ioc_),
        stopTimer_(ioc_),
        signals_(ioc_),
        rooms_(options_.rooms),
        api_(options_.issueReports) {}

  // Returns an empty string on success, otherwise a message. Each step runs only while ec is
  // clear, so the message names the first failure. The host must be a numeric address, because
  // make_address does not resolve names.
  std::string bind() {
    beast::error_code ec;
    const auto address = asio::ip::make_address(options_.host, ec);
    if (ec) return "invalid listen address '" + options_.host + "': " + ec.message();
    const tcp::endpoint endpoint(address, options_.port);
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return "cannot listen on " + describe(endpoint) + ": " + ec.message();
    return {};
  }

  // Asks the socket rather than the options: with port 0 the system picks a free port, and this
  // tells the caller which. The result is 0 when the acceptor isn't open.
  std::uint16_t port() const {
    beast::error_code ec;
    const auto endpoint = acceptor_.local_endpoint(ec);
    return ec ? 0 : endpoint.port();
  }

  void run(bool handleSignals) {
    log("listening on " + options_.host + ":" + std::to_string(port()));
    if (handleSignals) {
      signals_.add(SIGINT);
      signals_.add(SIGTERM);
      signals_.async_wait([this](beast::error_code ec, int signal) {
        if (!ec) {
          log("signal " + std::to_string(signal) + ": shutting down");
          beginStop();
        }
      });
    }
    // The first waits are set up before ioc_.run, because the loop returns at once when it has no
    // work.
    accept();
    scheduleSweep();
    if (options_.rooms.opponent.enabled) scheduleOpponent();
    ioc_.run();
    log("stopped");
  }

  // Posting moves the work to the event thread, so another thread can call this while run blocks.
  // If posted before run, it takes effect once the loop starts.
  void stop() {
    asio::post(ioc_, [this] { beginStop(); });
  }

  void log(const std::string& line) {
    if (options_.log) {
      options_.log(line);
    } else {
      std::cerr << "[practice-server] " << line << '\n';
    }
  }

  void track(const std::shared_ptr<Stoppable>& session) { sessions_.emplace(++nextSession_, session); }

  asio::io_context& ioc() { return ioc_; }
  RoomService& rooms() { return rooms_; }
  HttpApi& api() { return api_; }
  const PracticeServerOptions& options() const { return options_; }
  bool stopping() const { return stopping_; }

 private:
  void accept();
  // Rearms itself after its work, so two sweeps can't overlap. The stopping_ check covers a timer
  // that had already expired when beginStop cancelled it and so arrives without an error.
  void scheduleSweep() {
    sweepTimer_.expires_after(kSweepInterval);
    sweepTimer_.async_wait([this](beast::error_code ec) {
      if (ec || stopping_) return;
      rooms_.sweep(Clock::now());
      std::erase_if(sessions_, [](const auto& entry) { return entry.second.expired(); });
      scheduleSweep();
    });
  }

  void scheduleOpponent() {
    opponentTimer_.expires_after(kOpponentInterval);
    opponentTimer_.async_wait([this](beast::error_code ec) {
      if (ec || stopping_) return;
      rooms_.tick(Clock::now());
      scheduleOpponent();
    });
  }

  // Takes effect once, so a signal followed by stop does no harm. stopping_ is set before anything
  // is cancelled, because the handlers that wake up afterwards look at it to decide whether to go
  // on.
  void beginStop() {
    if (stopping_) return;
    stopping_ = true;
    beast::error_code ignored;
    acceptor_.close(ignored);
    sweepTimer_.cancel();
    opponentTimer_.cancel();
    signals_.cancel();
    for (auto& [key, weak] : sessions_) {
      if (auto session = weak.lock()) session->shutdown();
    }
    // Connections get a moment to close politely; then the loop ends whatever is left.
    awaitSessions(Clock::now() + kStopGrace);
  }

  // Checks every 20 ms whether the sessions have expired, and stops the loop when none is left or
  // the deadline passes. beginStop fixes the deadline and it is handed along unchanged, so
  // checking again doesn't extend the wait.
  void awaitSessions(Clock::time_point deadline) {
    std::erase_if(sessions_, [](const auto& entry) { return entry.second.expired(); });
    if (sessions_.empty() || Clock::now() >= deadline) {
      ioc_.stop();
      return;
    }
    stopTimer_.expires_after(std::chrono::milliseconds(20));
    stopTimer_.async_wait([this, deadline](beast::error_code ec) {
      if (!ec) awaitSessions(deadline);
    });
  }

  // The event loop is declared first so it outlives every socket that the members below may hold.
  asio::io_context ioc_{1};
  PracticeServerOptions options_;
  tcp::acceptor acceptor_;
  asio::steady_timer sweepTimer_;
  asio::steady_timer opponentTimer_;
  asio::steady_timer stopTimer_;
  asio::signal_set signals_;
  std::unordered_map<std::uint64_t, std::weak_ptr<Stoppable>> sessions_;
  std::uint64_t nextSession_ = 0;
  bool stopping_ = false;
  RoomService rooms_;
  HttpApi api_;
};

namespace {

// One player connection after the upgrade. A read loop passes text frames to the room service;
// outgoing frames wait in queue_ and are written one at a time. close and shutdown set
// closeRequested_, and onWrite starts the close handshake once the queue is empty. When the
// connection ends, finish tells the room service.
class WebSocketSession : public ClientLink, public Stoppable, public std::enable_shared_from_this<WebSocketSession> {
 public:
  WebSocketSession(PracticeServer::Impl& server, tcp::socket&& socket, std::string peer)
      : server_(server), ws_(std::move(socket)), peer_(std::move(peer)) {}

  void start(http::request<http::string_body> request) {
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& response) { response.set(http::field::server, "lumenfall-practice-server"); }));
    ws_.read_message_max(server_.options().maxFrameBytes);
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) { self->onAccept(ec); });
  }

  // queuedBytes_ includes the frame being written, since onWrite subtracts it on completion, so
  // the limit covers everything a slow client has yet to take. Frames that arrive after a close
  // request are dropped.
  void send(Frame frame) override {
    if (finished_ || closeRequested_) return;
    queuedBytes_ += frame->size();
    if (queuedBytes_ > server_.options().maxQueuedBytes) {
      server_.log("ws " + peer_ + " dropped: it stopped reading");
      beast::error_code ignored;
      // A polite close would wait behind the stuck writes. Closing the socket makes the pending
      // operations fail, and finish then reports the disconnect from their handlers, not from
      // inside a call to send.
      beast::get_lowest_layer(ws_).socket().close(ignored);
      return;
    }
    queue_.push_back(std::move(frame));
    if (!writing_) writeNext();
  }

  // While a write is in flight the close is left to onWrite, so frames queued earlier go out
  // first.
  void close() override {
    closeRequested_ = true;
    if (!writing_) closeNow(websocket::close_code::normal);
  }

  void shutdown() override {
    closeRequested_ = true;
    if (!writing_) closeNow(websocket::close_code::going_away);
  }

 private:
  void onAccept(beast::error_code ec) {
    if (ec) {
      server_.log("ws " + peer_ + " handshake failed: " + ec.message());
      return;
    }
    accepted_ = true;
    // The id must be known before the first read, because receive identifies the sender by it.
    id_ = server_.rooms().connect(shared_from_this());
    server_.log("ws " + peer_ + " opened (connection " + std::to_string(id_) + ")");
    // A stop that came during the handshake had no effect, as closeNow ignores a session that
    // isn't accepted yet, so it is repeated here.
    if (server_.stopping()) shutdown();
    readNext();
  }

  void readNext() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
  }

  void onRead(beast::error_code ec) {
    if (ec) {
      finish(ec == websocket::error::message_too_big ? "frame too large" : ec.message());
      return;
    }
    if (!ws_.got_text()) {
      buffer_.consume(buffer_.size());
      send(toFrame(errorMessage(codes::kProtocolError, texts::kTextFramesOnly, std::nullopt)));
      // Set before close, which usually finds the error frame still being written; onWrite then
      // closes with this code.
      closeCode_ = websocket::close_code::unknown_data;
      close();
    } else {
      const auto data = buffer_.cdata();
      // A flat_buffer keeps the message in one piece, so a single view covers it. The view points
      // into buffer_, which is why consume comes after the room service returns.
      const std::string_view text(static_cast<const char*>(data.data()), data.size());
      server_.rooms().receive(id_, text, Clock::now());
      buffer_.consume(buffer_.size());
    }
    if (!finished_) readNext();
  }

  void writeNext() {
    writing_ = true;
    ws_.text(true);
    // The frame stays at the front of the queue until onWrite, because the write refers to its
    // bytes. Appending to a deque leaves existing elements in place.
    ws_.async_write(asio::buffer(*queue_.front()),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onWrite(ec); });
  }

  void onWrite(beast::error_code ec) {
    writing_ = false;
    if (ec) {
      finish(ec.message());
      return;
    }
    queuedBytes_ -= queue_.front()->size();
    queue_.pop_front();
    if (!queue_.empty() && !finished_) {
      writeNext();
    } else if (closeRequested_) {
      closeNow(closeCode_);
    }
  }

  // Starts the close handshake at most once. The handler does nothing because the read loop ends
  // with an error when the connection closes, and onRead does the cleanup.
  void closeNow(websocket::close_code code) {
    if (closing_ || finished_ || !accepted_) return;
    closing_ = true;
    ws_.async_close(code, [self = shared_from_this()](beast::error_code) {});
  }

  // A lost connection can fail both the read and the write. The first failure is reported and the
  // second returns here, so the room service hears of one disconnect.
  void finish(const std::string& reason) {
    if (finished_) return;
    finished_ = true;
    if (!accepted_) return;
    server_.rooms().disconnect(id_, Clock::now());
    server_.log("ws " + peer_ + " closed (connection " + std::to_string(id_) + "): " + reason);
  }

  PracticeServer::Impl& server_;
  websocket::stream<beast::tcp_stream> ws_;
  std::string peer_;
  beast::flat_buffer buffer_;
  std::deque<Frame> queue_;
  std::size_t queuedBytes_ = 0;
  ConnectionId id_ = 0;
  websocket::close_code closeCode_ = websocket::close_code::normal;
  bool accepted_ = false;
  bool writing_ = false;
  bool closing_ = false;
  bool closeRequested_ = false;
  bool finished_ = false;
};

// Serves one connection's requests in turn: header, body, answer, then the next header while the
// connection is kept alive. An accepted upgrade hands the socket to a WebSocketSession and ends
// this one; a refusal is written, drained and closed. busy_ is set from the end of one header read
// until the next begins, which tells shutdown whether a request is being handled.
class HttpSession : public Stoppable, public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(PracticeServer::Impl& server, tcp::socket&& socket, std::string peer)
      : server_(server), stream_(std::move(socket)), peer_(std::move(peer)) {}

  void start() { readHeader(); }

  // An idle connection is closed at once, which ends the waiting header read. A busy one finishes
  // its answer; after that, either respond has turned keep-alive off or readHeader declines to
  // start again.
  void shutdown() override {
    stopping_ = true;
    if (!busy_) {
      beast::error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
      stream_.close();
    }
  }

 private:
  void readHeader() {
    if (stopping_) return;
    // A parser serves one message, so each request gets a fresh one. buffer_ is kept, because it
    // may already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    // No limit while the header is read, so that a refusal can still name the request's origin; each
    // request is held to its own endpoint's limit once the header is known.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    stream_.expires_after(kHttpTimeout);
    busy_ = false;
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
  }

  std::optional<std::string> origin() const {
    const auto& request = parser_->get();
    const auto it = request.find(http::field::origin);
    if (it == request.end()) return std::nullopt;
    return std::string(it->value());
  }

  void onHeader(beast::error_code ec) {
    busy_ = true;
    // The client has left, gone quiet or been cut off by shutdown, so no answer is attempted.
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::operation_aborted ||
        ec == asio::error::connection_reset) {
      close();
      return;
    }
    if (ec == http::error::body_limit) {
      refuse(413, "request body too large");
      return;
    }
    if (ec) {
      refuse(400, "malformed request: " + ec.message());
      return;
    }
    auto& request = parser_->get();
    const std::string target(request.target());
    const std::string path = target.substr(0, target.find('?'));
    if (websocket::is_upgrade(request)) {
      upgrade(path);
      return;
    }
    const std::size_t limit = server_.api().bodyLimit(std::string(request.method_string()), target);
    // A declared length is checked before reading the body. A chunked body declares none, so the
    // parser counts it against the limit set below and onBody refuses it.
    if (parser_->content_length() && *parser_->content_length() > limit) {
      refuse(413, "request body too large");
      return;
    }
    parser_->body_limit(limit);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onBody(ec); });
  }

  void upgrade(const std::string& path) {
    if (path != "/ws") {
      refuse(404, "no WebSocket endpoint at " + path);
      return;
    }
    const auto from = origin();
    // Pages of other sites must not drive a player's local service; programs without an origin may.
    if (from && !isAllowedOrigin(*from)) {
      refuse(403, "origin not allowed");
      return;
    }
    // The HTTP deadline must not end a connection meant to stay open; the timeouts chosen in
    // WebSocketSession::start take over.
    stream_.expires_never();
    auto session = std::make_shared<WebSocketSession>(server_, stream_.release_socket(), peer_);
    server_.track(session);
    session->start(parser_->release());
  }

  void onBody(beast::error_code ec) {
    if (ec == http::error::body_limit) {
      refuse(413, "request body too large");
      return;
    }
    if (ec) {
      close();
      return;
    }
    auto& request = parser_->get();
    HttpRequestView view;
    view.method = std::string(request.method_string());
    view.target = std::string(request.target());
    view.origin = origin();
    view.body = std::move(request.body());
    const HttpAnswer answer = server_.api().handle(view, Clock::now());
    respond(answer, request.keep_alive(), view.method + " " + view.target);
  }

  // Method and target are used once the header is complete; before that the log says the request
  // was unreadable. Keep-alive is off because unread body bytes would otherwise be taken for the
  // next request.
  void refuse(int status, std::string message) {
    const std::string line = parser_ && parser_->is_header_done() ? std::string(parser_->get().method_string()) + " " +
                                                                        std::string(parser_->get().target())
                                                                  : std::string("(unreadable request)");
    const auto from = parser_ && parser_->is_header_done() ? origin() : std::nullopt;
    draining_ = true;
    respond(HttpApi::refusal(status, std::move(message), from), false, line);
  }

  void respond(const HttpAnswer& answer, bool keepAlive, const std::string& line) {
    // The write finishes after this method returns, so the response lives on the heap and the
    // completion handler shares it.
    auto response = std::make_shared<http::response<http::string_body>>();
    response->version(11);
    response->result(static_cast<unsigned>(answer.status));
    response->set(http::field::server, "lumenfall-practice-server");
    response->set(http::field::content_type, answer.contentType);
    for (const auto& [name, value] : answer.headers) response->set(name, value);
    if (answer.body) response->body() = *answer.body;
    response->keep_alive(keepAlive && !stopping_);
    response->prepare_payload();
    server_.log("http " + peer_ + " " + line + " -> " + std::to_string(answer.status));
    stream_.expires_after(kHttpTimeout);
    http::async_write(stream_, *response, [self = shared_from_this(), response](beast::error_code ec, std::size_t) {
      self->onWritten(ec, response->keep_alive());
    });
  }

  void onWritten(beast::error_code ec, bool keepAlive) {
    if (ec) {
      close();
      return;
    }
    // Checked before keepAlive, because a refusal has keep-alive off too and would be closed
    // without draining.
    if (draining_) {
      drain();
      return;
    }
    if (!keepAlive) {
      close();
      return;
    }
    readHeader();
  }

  // After a refusal the client may still be sending its body. Reading it away before closing keeps the
  // refusal from being lost to a connection reset.
  void drain() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    // Set once for the whole drain, not per read, so a client that trickles data can't hold the
    // connection longer than five seconds.
    stream_.expires_after(std::chrono::seconds(5));
    drainStep();
  }

  void drainStep() {
    drainBuffer_.resize(64 * 1024);
    stream_.async_read_some(asio::buffer(drainBuffer_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              self->drained_ += n;
                              if (ec || self->drained_ > kDrainLimit) {
                                self->close();
                                return;
                              }
                              self->drainStep();
                            });
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  PracticeServer::Impl& server_;
  beast::tcp_stream stream_;
  std::string peer_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::vector<char> drainBuffer_;
  std::size_t drained_ = 0;
  bool busy_ = false;
  bool stopping_ = false;
  bool draining_ = false;
};

}  // namespace

// Each handler starts the next wait. When beginStop closes the acceptor, the wait comes back with
// an error and the chain ends.
void PracticeServer::Impl::accept() {
  acceptor_.async_accept(ioc_, [this](beast::error_code ec, tcp::socket socket) {
    if (ec) {
      if (!stopping_ && ec != asio::error::operation_aborted) {
        log("accept failed: " + ec.message());
        accept();
      }
      return;
    }
    beast::error_code endpointError;
    // Room messages are small and answered at once; waiting to coalesce them only adds latency.
    socket.set_option(tcp::no_delay(true), endpointError);
    const auto endpoint = socket.remote_endpoint(endpointError);
    auto session = std::make_shared<HttpSession>(*this, std::move(socket),
                                                 endpointError ? std::string("unknown") : describe(endpoint));
    track(session);
    session->start();
    accept();
  });
}

PracticeServer::PracticeServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

PracticeServer::~PracticeServer() = default;

// Binds before handing out a server, so the caller gets either one that is already listening or a
// null pointer with the reason.
PracticeServer::Started PracticeServer::create(PracticeServerOptions options) {
  auto impl = std::make_unique<Impl>(std::move(options));
  std::string error = impl->bind();
  if (!error.empty()) return {nullptr, std::move(error)};
  return {std::unique_ptr<PracticeServer>(new PracticeServer(std::move(impl))), {}};
}

std::uint16_t PracticeServer::port() const {
  return impl_->port();
}

void PracticeServer::run(bool handleSignals) {
  impl_->run(handleSignals);
}

void PracticeServer::stop() {
  impl_->stop();
}

bool parseListenAddress(const std::string& text, std::string& host, std::uint16_t& port) {
  std::string hostPart;
  std::string portPart;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
    hostPart = text.substr(1, close - 1);
    portPart = text.substr(close + 2);
  } else {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    hostPart = text.substr(0, colon);
    portPart = text.substr(colon + 1);
    // IPv6 without brackets is ambiguous: the 80 in ::1:80 could be a port or part of the address.
    if (hostPart.find(':') != std::string::npos) return false;
  }
  // At most five digits keep value at or below 99999, so it can't overflow before the range check.
  if (portPart.empty() || portPart.size() > 5) return false;
  unsigned value = 0;
  for (char c : portPart) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 65535) return false;
  // bind needs a numeric address, so the name is replaced here. An empty host means this machine,
  // not every interface.
  if (hostPart == "localhost") hostPart = "127.0.0.1";
  host = hostPart.empty() ? "127.0.0.1" : hostPart;
  port = static_cast<std::uint16_t>(value);
  return true;
}

}  // namespace lumenfall::server
