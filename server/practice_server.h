#pragma once
// The practice room service as one object: bind, run on the calling thread, stop from any thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "server/http/issue_reports.h"
#include "server/rooms/room_service.h"

namespace lumenfall::server {

struct PracticeServerOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 8787;
  RoomServiceLimits rooms;
  IssueReportLimits issueReports;
  std::size_t maxFrameBytes = std::size_t{64} * 1024;
  // A client that stops reading is dropped once this much waits unsent for it.
  std::size_t maxQueuedBytes = std::size_t{8} * 1024 * 1024;
  // Where the one-line connection and request log goes; empty means stderr.
  std::function<void(const std::string&)> log;
};

class PracticeServer {
 public:
  struct Started {
    std::unique_ptr<PracticeServer> server;
    std::string error;
  };
  // Binds the listening socket; a failure (address in use, bad address) is returned, not thrown.
  static Started create(PracticeServerOptions options);

  ~PracticeServer();
  PracticeServer(const PracticeServer&) = delete;
  PracticeServer& operator=(const PracticeServer&) = delete;

  std::uint16_t port() const;
  // Serves until stop() is called or SIGINT/SIGTERM arrive when `handleSignals` is set.
  void run(bool handleSignals = false);
  void stop();

  class Impl;

 private:
  explicit PracticeServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Parses "host:port", "[v6]:port" or ":port"; false for anything else.
bool parseListenAddress(const std::string& text, std::string& host, std::uint16_t& port);

}  // namespace lumenfall::server
