// A WebSocket of the event thread: text frames only, every event delivered on the event thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace lumenfall::platform {

enum class SocketState { Connecting, Open, Closing, Closed };

struct WebSocketHandlers {
  std::function<void()> onOpen;
  std::function<void(const std::string& text)> onMessage;
  std::function<void(int code, const std::string& reason, bool wasClean)> onClose;
  std::function<void()> onError;
};

// Implementations invoke a copy of each handler, so a socket may be destroyed from inside its own
// event; a destroyed socket delivers nothing further.
class WebSocket {
 public:
  virtual ~WebSocket() = default;
  virtual SocketState state() const = 0;
  // False when the frame could not be handed to the connection (not open, or the send failed).
  virtual bool send(std::string_view text) = 0;
  // Starts the closing handshake; the close event follows later.
  virtual void close(int code, std::string_view reason) = 0;
};

class WebSocketFactory {
 public:
  virtual ~WebSocketFactory() = default;
  // Starts connecting to `url`; null when no socket can be created for it at all.
  virtual std::unique_ptr<WebSocket> open(const std::string& url, WebSocketHandlers handlers) = 0;
};

}  // namespace lumenfall::platform
