// A WebSocket on Boost.Beast for integration tests: its I/O runs on a thread of its own and every
// event is delivered on the test's RealTimeLoop, as a browser delivers them on the event thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/platform/web_socket.h"
#include "tests/native/support/real_time_loop.h"

namespace lumenfall::testing {

class BeastWebSocket;

class BeastWebSocketFactory : public platform::WebSocketFactory {
 public:
  explicit BeastWebSocketFactory(RealTimeLoop& loop) : loop_(loop) {}
  // Only "ws://host:port/path" addresses; null for anything else.
  std::unique_ptr<platform::WebSocket> open(const std::string& url, platform::WebSocketHandlers handlers) override;

  // Cuts the TCP connection of the newest socket still open, as a network failure would.
  void dropNewest();

 private:
  RealTimeLoop& loop_;
  std::vector<std::weak_ptr<BeastWebSocket>> sockets_;
  friend class BeastSocketHandle;
};

}  // namespace lumenfall::testing
