// lumenfall-practice-server: the practice room service for playing and testing on one machine.
#include <cstring>
#include <iostream>
#include <string>

#include "server/practice_server.h"

namespace {

constexpr const char* kUsage =
    "usage: lumenfall-practice-server [--listen HOST:PORT]\n"
    "  Serves the Lumenfall room protocol (WebSocket /ws) and the HTTP API (/api/...).\n"
    "  --listen   address to listen on (default 127.0.0.1:8787; loopback unless told otherwise)\n";

}  // namespace

int main(int argc, char** argv) {
  lumenfall::server::PracticeServerOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--listen" && i + 1 < argc) {
      if (!lumenfall::server::parseListenAddress(argv[++i], options.host, options.port)) {
        std::cerr << "invalid --listen address '" << argv[i] << "'\n" << kUsage;
        return 2;
      }
      continue;
    }
    std::cerr << "unknown argument '" << arg << "'\n" << kUsage;
    return 2;
  }
  auto started = lumenfall::server::PracticeServer::create(options);
  if (!started.server) {
    std::cerr << "lumenfall-practice-server: " << started.error << '\n';
    return 1;
  }
  started.server->run(true);
  return 0;
}
