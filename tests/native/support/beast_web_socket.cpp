/*
 * Connects a WebSocket on a thread of its own and hands each result to the RealTimeLoop as a
 * posted task. Commands go the other way: send, close and drop post work to the I/O context, so
 * the stream and the outbox are touched by one thread. The factory gives the client a handle that
 * owns the connection and keeps only a weak reference itself. Destroying the handle silences
 * further events, stops the context and joins the thread.
 */
#include "tests/native/support/beast_web_socket.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <regex>
#include <thread>

namespace lumenfall::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// The connection itself. Its stream is touched only on its I/O thread; `state` and `handlers` only on
// the loop, where `attached` is cleared when the client lets go.
class BeastWebSocket : public std::enable_shared_from_this<BeastWebSocket> {
 public:
  BeastWebSocket(RealTimeLoop& loop, platform::WebSocketHandlers handlers)
      : loop_(loop), handlers_(std::move(handlers)) {}

  // I/O handlers capture `this` alone: shutdown() joins the thread before the client's reference
  // goes, so none outlives the object, and none keeps it alive from inside its own io_context.
  void start(std::string host, std::string port, std::string path) {
    // The strings are captured by value because the thread goes on after start() has returned.
    thread_ = std::thread([this, host, port, path] { run(host, port, path); });
  }

  // Detaching comes first, so events already queued on the loop are skipped when their turn comes.
  // A stop during connecting still counts, as a stopped context makes the later run() return at
  // once; the join, however, waits for the blocking connect steps to finish.
  void shutdown() {
    attached_ = false;
    ioc_.stop();
    if (thread_.joinable()) thread_.join();
  }

  platform::SocketState state() const { return state_; }

  bool send(std::string_view text) {
    if (state_ != platform::SocketState::Open) return false;
    // The text is copied because the view may no longer be valid when the I/O thread gets to it.
    asio::post(ioc_, [this, frame = std::string(text)] {
      outbox_.push_back(frame);
      // Beast allows one write at a time. A size of 1 means none is under way; a second frame
      // makes it 2 and is picked up when the first write completes.
      if (outbox_.size() == 1) writeNext();
    });
    return true;
  }

  void close(int code, std::string_view reason) {
    if (state_ == platform::SocketState::Open || state_ == platform::SocketState::Connecting) {
      state_ = platform::SocketState::Closing;
    }
    asio::post(ioc_, [this, code, why = std::string(reason)] {
      // The outcome is ignored because the client hears of the close through the read loop.
      ws_.async_close(websocket::close_reason(static_cast<websocket::close_code>(code), why), [](beast::error_code) {});
    });
  }

  // Shuts the TCP socket beneath the WebSocket layer, with no close frame, so the pending read
  // fails and the client gets an error followed by code 1006.
  void drop() {
    asio::post(ioc_, [this] {
      beast::error_code ignored;
      beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
      beast::get_lowest_layer(ws_).socket().close(ignored);
    });
  }

 private:
  // Runs on the I/O thread. Each step is skipped once an earlier one has failed, so one check
  // covers resolving, connecting and the handshake.
  void run(const std::string& host, const std::string& port, const std::string& path) {
    beast::error_code ec;
    tcp::resolver resolver(ioc_);
    const auto endpoints = resolver.resolve(host, port, ec);
    if (!ec) beast::get_lowest_layer(ws_).connect(endpoints, ec);
    if (!ec) ws_.handshake(host + ":" + port, path, ec);
    if (ec) {
      deliverFailure();
      return;
    }
    // Posted before the first read starts, so onOpen reaches the client ahead of any message.
    deliver([](BeastWebSocket& socket) {
      socket.state_ = platform::SocketState::Open;
      auto handler = socket.handlers_.onOpen;
      if (handler) handler();
    });
    readNext();
    // Keeps run() going after the read loop has ended, so posted work is still served until
    // shutdown() stops the context.
    auto guard = asio::make_work_guard(ioc_);
    ioc_.run();
  }

  void readNext() {
    ws_.async_read(buffer_, [this](beast::error_code ec, std::size_t) {
      if (ec) {
        // A close handshake reports the peer's code and reason as clean; any other error counts as
        // a broken connection. Either way no further read is started.
        if (ec == websocket::error::closed) {
          const auto reason = ws_.reason();
          deliverClose(static_cast<int>(reason.code), std::string(reason.reason.c_str()), true);
        } else {
          deliverFailure();
        }
        return;
      }
      std::string text = beast::buffers_to_string(buffer_.data());
      // Reads append to the buffer, so without this the next message would begin with the text of
      // this one.
      buffer_.consume(buffer_.size());
      deliver([text = std::move(text)](BeastWebSocket& socket) {
        auto handler = socket.handlers_.onMessage;
        if (handler) handler(text);
      });
      readNext();
    });
  }

  void writeNext() {
    ws_.text(true);
    // The buffer only refers to the front string, which must stay queued until the write
    // completes. Appending to a deque does not move it.
    ws_.async_write(asio::buffer(outbox_.front()), [this](beast::error_code ec, std::size_t) {
      outbox_.pop_front();
      if (!ec && !outbox_.empty()) writeNext();
    });
  }

  void deliverFailure() {
    deliver([](BeastWebSocket& socket) {
      auto handler = socket.handlers_.onError;
      if (handler) handler();
    });
    // The error comes before the close, in the order a browser reports them, and 1006 is the
    // standard code for a connection lost without a close frame.
    deliverClose(1006, "", false);
  }

  void deliverClose(int code, std::string reason, bool wasClean) {
    deliver([code, reason = std::move(reason), wasClean](BeastWebSocket& socket) {
      socket.state_ = platform::SocketState::Closed;
      auto handler = socket.handlers_.onClose;
      if (handler) handler(code, reason, wasClean);
    });
  }

  // Runs `event` on the loop, unless the client has let go of this socket by then.
  template <class Event>
  void deliver(Event event) {
    // The shared pointer keeps the object alive until the loop reaches the task, even if the
    // handle is gone by then.
    loop_.post([self = shared_from_this(), event = std::move(event)] {
      if (self->attached_) event(*self);
    });
  }

  RealTimeLoop& loop_;
  platform::WebSocketHandlers handlers_;
  platform::SocketState state_ = platform::SocketState::Connecting;
  bool attached_ = true;
  asio::io_context ioc_;
  // Declared after `ioc_`, which it is built on and must not outlive.
  websocket::stream<beast::tcp_stream> ws_{ioc_};
  beast::flat_buffer buffer_;
  std::deque<std::string> outbox_;
  std::thread thread_;
};

// What the client holds: letting go of it detaches and stops the connection.
class BeastSocketHandle : public platform::WebSocket {
 public:
  explicit BeastSocketHandle(std::shared_ptr<BeastWebSocket> socket) : socket_(std::move(socket)) {}
  ~BeastSocketHandle() override { socket_->shutdown(); }
  platform::SocketState state() const override { return socket_->state(); }
  bool send(std::string_view text) override { return socket_->send(text); }
  void close(int code, std::string_view reason) override { socket_->close(code, reason); }

 private:
  std::shared_ptr<BeastWebSocket> socket_;
};

std::unique_ptr<platform::WebSocket> BeastWebSocketFactory::open(const std::string& url,
                                                                 platform::WebSocketHandlers handlers) {
  static const std::regex kAddress(R"(^ws://([^/:]+):(\d+)(/.*)?$)");
  std::smatch parts;
  if (!std::regex_match(url, parts, kAddress)) return nullptr;
  auto socket = std::make_shared<BeastWebSocket>(loop_, std::move(handlers));
  socket->start(parts[1], parts[2], parts[3].matched ? std::string(parts[3]) : "/");
  sockets_.push_back(socket);
  return std::make_unique<BeastSocketHandle>(socket);
}

void BeastWebSocketFactory::dropNewest() {
  // Searched from the newest back, passing over sockets that are gone or not open; with none open,
  // nothing happens.
  for (auto it = sockets_.rbegin(); it != sockets_.rend(); ++it) {
    if (auto socket = it->lock(); socket && socket->state() == platform::SocketState::Open) {
      socket->drop();
      return;
    }
  }
}

}  // namespace lumenfall::testing
