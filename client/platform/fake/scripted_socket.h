// A WebSocket for tests: it records what the client sends and delivers only the events the test
// pushes, so every opening, message, close and error happens exactly when the test says.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/platform/web_socket.h"

namespace lumenfall::platform {

// The test's side of one socket. It outlives the client's handle, so a test can still look at what
// a socket sent after the client dropped it.
class ScriptedSocketPeer {
 public:
  explicit ScriptedSocketPeer(std::string url, WebSocketHandlers handlers)
      : url_(std::move(url)), handlers_(std::move(handlers)) {}

  const std::string& url() const { return url_; }
  SocketState state() const { return state_; }
  // The client still holds this socket.
  bool attached() const { return attached_; }
  const std::vector<std::string>& sent() const { return sent_; }
  // Close requests of the client, as {code, reason}.
  const std::vector<std::pair<int, std::string>>& closeRequests() const { return closeRequests_; }

  // Events; each is delivered only while the client still holds the socket.
  void pushOpen();
  void pushMessage(const std::string& text);
  void pushClose(int code = 1006, const std::string& reason = "", bool wasClean = false);
  void pushError();

  // When set, every later send reports failure and keeps nothing.
  bool failSends = false;

 private:
  friend class ScriptedSocket;
  std::string url_;
  WebSocketHandlers handlers_;
  SocketState state_ = SocketState::Connecting;
  bool attached_ = true;
  std::vector<std::string> sent_;
  std::vector<std::pair<int, std::string>> closeRequests_;
};

class ScriptedSocket : public WebSocket {
 public:
  explicit ScriptedSocket(std::shared_ptr<ScriptedSocketPeer> peer) : peer_(std::move(peer)) {}
  ~ScriptedSocket() override { peer_->attached_ = false; }
  SocketState state() const override { return peer_->state_; }
  bool send(std::string_view text) override;
  void close(int code, std::string_view reason) override;

 private:
  std::shared_ptr<ScriptedSocketPeer> peer_;
};

class ScriptedSocketFactory : public WebSocketFactory {
 public:
  std::unique_ptr<WebSocket> open(const std::string& url, WebSocketHandlers handlers) override;

  // Every socket created, oldest first.
  std::vector<std::shared_ptr<ScriptedSocketPeer>> created;
  // When set, open() fails (as for an address the platform cannot connect to at all).
  bool failOpens = false;

  ScriptedSocketPeer& last() { return *created.back(); }
};

}  // namespace lumenfall::platform
