#pragma once

#include "client/platform/web_socket.h"

namespace lumenfall::platform::web {

// The browser's WebSocket through <emscripten/websocket.h>; text frames only.
class WebSocketClientFactory : public WebSocketFactory {
 public:
  std::unique_ptr<WebSocket> open(const std::string& url, WebSocketHandlers handlers) override;
};

}  // namespace lumenfall::platform::web
