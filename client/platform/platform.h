// Everything the client application reaches outside itself, handed in at start so tests control it.
#pragma once

#include <memory>

#include "client/platform/host_bridge.h"
#include "client/platform/storage.h"

namespace lumenfall::platform {

struct Platform {
  Storage& localStorage;
  Storage& sessionStorage;
  // Null when the client runs outside the desktop host (an ordinary browser). Evaluated once at start.
  std::shared_ptr<HostBridge> hostBridge;
};

}  // namespace lumenfall::platform
