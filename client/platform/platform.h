// Everything the client application reaches outside itself, handed in at start so tests control it.
#pragma once

#include <memory>
#include <string>

#include "client/platform/diagnostic_capture.h"
#include "client/platform/host_bridge.h"
#include "client/platform/http.h"
#include "client/platform/random_source.h"
#include "client/platform/storage.h"
#include "client/platform/timers.h"
#include "client/platform/web_socket.h"

namespace lumenfall::platform {

// What the browser says about itself (navigator.userAgent, navigator.platform, navigator.language);
// empty where unknown.
struct ClientEnvironment {
  std::string userAgent;
  std::string platform;
  std::string language;
};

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
  // The page's error and console capture; none where there is no page (tests that do not ask for it).
  DiagnosticCapture* diagnostics = nullptr;
  ClientEnvironment environment;
};

}  // namespace lumenfall::platform
