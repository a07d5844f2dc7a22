// lumenfall-practice-server: the practice room service for playing and testing on one machine.
#include <cstring>
#include <iostream>
#include <string>

#include "server/practice_server.h"

namespace {

// The defaults are plain text here and are not read from the options, so changing a default means
// editing this string too.
constexpr const char* kUsage =
    "usage: lumenfall-practice-server [--listen HOST:PORT] [--issue-report-max-bytes N]\n"
    "                                 [--issue-reports-per-minute N] [--opponent [--opponent-delay MS]]\n"
    "                                 [--duel-victory-score N] [--duel-seed N]\n"
    "  Serves the Lumenfall room protocol (WebSocket /ws) and the HTTP API (/api/...).\n"
    "  --listen                     address to listen on (default 127.0.0.1:8787; loopback unless told otherwise)\n"
    "  --issue-report-max-bytes     largest issue report taken (default 2097152; larger ones are answered 413)\n"
    "  --issue-reports-per-minute   reports taken per minute (default 20; more are answered 429)\n"
    "  --opponent                   seat the practice opponent \"练习对手\" in a room whose player is ready alone\n"
    "  --opponent-delay             milliseconds the player waits, ready and alone, before it joins (default 5000)\n"
    "  --duel-victory-score         points that win a 1v1 duel (default 8, at most 99; lower for short practice "
    "games)\n"
    "  --duel-seed                  deal every 1v1 duel from this seed (a positive number; default random)\n";

// A positive whole number that fits the limit; false for anything else.
bool parseLimit(const std::string& text, std::size_t& limit) {
  // The length check comes before any arithmetic: twelve digits reach at most 999999999999, so
  // with a 64-bit size_t the multiplication below cannot wrap.
  if (text.empty() || text.size() > 12) return false;
  std::size_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    // "250" builds up as 2, 25, 250; a sign, space or decimal point has already returned false.
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  if (value == 0) return false;
  // Written only on success, so a refused text leaves the caller's default as it was.
  limit = value;
  return true;
}

}  // namespace

// Reads the arguments left to right, so a repeated option keeps its last value and the first bad
// one ends the program. No server is created until the whole line is accepted. Exit status is 2
// for bad arguments, 1 when the server cannot be created and 0 otherwise.
int main(int argc, char** argv) {
  lumenfall::server::PracticeServerOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    // An option given last without its value fails the i + 1 test, as do its siblings below, and
    // ends up reported as an unknown argument.
    if (arg == "--listen" && i + 1 < argc) {
      if (!lumenfall::server::parseListenAddress(argv[++i], options.host, options.port)) {
        std::cerr << "invalid --listen address '" << argv[i] << "'\n" << kUsage;
        return 2;
      }
      continue;
    }
    if ((arg == "--issue-report-max-bytes" || arg == "--issue-reports-per-minute") && i + 1 < argc) {
      // Binds to the chosen field itself, so parseLimit writes straight into the options.
      auto& limit =
          arg == "--issue-report-max-bytes" ? options.issueReports.maxReportBytes : options.issueReports.maxPerWindow;
      if (!parseLimit(argv[++i], limit)) {
        std::cerr << "invalid " << arg << " '" << argv[i] << "'\n" << kUsage;
        return 2;
      }
      continue;
    }
    if (arg == "--opponent") {
      options.rooms.opponent.enabled = true;
      continue;
    }
    if (arg == "--opponent-delay" && i + 1 < argc) {
      std::size_t delay = 0;
      // parseLimit refuses 0, so the delay runs from 1 to 600000 ms, which is ten minutes.
      if (!parseLimit(argv[++i], delay) || delay > 600000) {
        std::cerr << "invalid --opponent-delay '" << argv[i] << "'\n" << kUsage;
        return 2;
      }
      options.rooms.opponent.joinDelay = std::chrono::milliseconds(delay);
      continue;
    }
    if (arg == "--duel-victory-score" && i + 1 < argc) {
      std::size_t score = 0;
      if (!parseLimit(argv[++i], score) || score > 99) {
        std::cerr << "invalid " << arg << " '" << argv[i] << "'\n" << kUsage;
        return 2;
      }
      // The score is 1 to 99 by now, so narrowing to int loses nothing.
      options.rooms.duelVictoryScore = static_cast<int>(score);
      continue;
    }
    if (arg == "--duel-seed" && i + 1 < argc) {
      std::size_t seed = 0;
      if (!parseLimit(argv[++i], seed)) {
        std::cerr << "invalid " << arg << " '" << argv[i] << "'\n" << kUsage;
        return 2;
      }
      options.rooms.duelSeed = seed;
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
