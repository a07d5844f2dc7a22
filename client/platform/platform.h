// Everything the client application reaches outside itself, handed in at start so tests control it.
#pragma once

#include <memory>
#include <string>

#include "client/platform/host_bridge.h"
#include "client/platform/http.h"
#include "client/platform/random_source.h"
#include "client/platform/storage.h"
#include "client/platform/timers.h"
#include "client/platform/web_socket.h"

namespace lumenfall::platform {

struct Platform {
  Storage& localStorage;
  Storage& sessionStorage;
  // Null when the client runs outside the desktop host (an ordinary browser). Evaluated once at start.
  std::shared_ptr<HostBridge> hostBridge;
  Timers& timers;
  HttpClient& http;
  RandomSource& random;
  // The origin the client application was loaded from ("lumenfall://app", "http://127.0.0.1:8080").
  std::string locationOrigin;
  WebSocketFactory& sockets;
};

}  // namespace lumenfall::platform
