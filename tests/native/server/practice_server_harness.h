#pragma once
// Drives a practice server started in-process over real loopback sockets: a WebSocket client and a
// plain HTTP client built on Beast, and helpers for the room protocol's common steps.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/practice_server.h"

namespace lumenfall::server::testing {

using Json = nlohmann::ordered_json;

// A practice server on an ephemeral loopback port, served by a background thread for the test's life.
class RunningServer {
 public:
  explicit RunningServer(PracticeServerOptions options = quietOptions());
  ~RunningServer();
  std::uint16_t port() const { return port_; }

  static PracticeServerOptions quietOptions();

 private:
  std::unique_ptr<PracticeServer> server_;
  std::thread thread_;
  std::uint16_t port_ = 0;
};

class WsClient {
 public:
  // Opens /ws (or `target`); nothing when the handshake is refused, with the HTTP status in `status`.
  static std::unique_ptr<WsClient> open(std::uint16_t port, std::optional<std::string> origin = std::nullopt,
                                        int* status = nullptr);
  ~WsClient();

  void send(const Json& message);
  void sendText(const std::string& text);
  void sendBinary(const std::string& bytes);

  // The next message, or nothing when the connection closed (or nothing came within a few seconds).
  std::optional<Json> next();
  // The next message, which must be of `type`; a failure is recorded in the running test.
  Json expect(const std::string& type);
  // Every message up to and including the first of `type`.
  std::vector<Json> until(const std::string& type);
  // Everything the server had queued for this client: sends a ping and returns what came before the pong.
  std::vector<Json> drain();
  // Reads until the server closes the connection and returns its close code.
  std::optional<int> closeCode();
  void closeAbruptly();

  struct Impl;

 private:
  explicit WsClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

struct HttpReply {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  Json json() const { return Json::parse(body, nullptr, false); }
  std::string header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

HttpReply httpRequest(std::uint16_t port, const std::string& method, const std::string& target,
                      const std::string& body = {},
                      const std::vector<std::pair<std::string, std::string>>& headers = {});
// Sends raw bytes and returns everything the server wrote back before closing.
std::string rawExchange(std::uint16_t port, const std::string& bytes);

// A player seated in a room, with the session the server granted.
// NOLINTNEXTLINE(bugprone-exception-escape): its implicit move may throw like any std::string member.
struct Seat {
  std::unique_ptr<WsClient> ws;
  std::string roomId;
  std::string playerId;
  std::string resumeToken;
  Json room;  // the room record as the seat was granted
};

std::string nextRequestId(const std::string& kind);
Json helloMessage();
Seat createRoom(std::uint16_t port, const std::string& name, const std::string& rulesetId,
                std::optional<Json> region = std::nullopt);
Seat joinRoom(std::uint16_t port, const std::string& name, const std::string& roomId);
// The last `room` record among messages, or null.
Json lastOfType(const std::vector<Json>& messages, const std::string& type);
// A starter deck in wire form, built from the catalogue the server serves.
Json starterDeckWire(std::size_t which);

}  // namespace lumenfall::server::testing
