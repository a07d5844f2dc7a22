// A protocol v2 session on a scripted socket, hand-driven timers and memory storage, with the server
// frames the tests push.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "client/platform/fake/manual_timers.h"
#include "client/platform/fake/memory_storage.h"
#include "client/platform/fake/scripted_socket.h"
#include "client/v2/session.h"

namespace lumenfall::v2::testing {

using core::Json;

// Supplies the server's half of the conversation and a harness that holds the session's other
// half. The frame builders return serialized JSON, which SessionRig pushes into the newest
// scripted socket; what the session sends is read back from the same socket as parsed JSON. Start
// and open must come before a welcome, and connect() does all three in order. Outcome records how
// an asynchronous operation ended, so a test can check both the result and the number of
// completions.
inline const V2SessionInfo kSeat{"room-1", "p1", "token-secret-1"};

inline std::string welcomeFrame(const std::optional<V2SessionInfo>& seat) {
  Json welcome = {{"type", "welcome"}, {"protocolVersion", "2.0.0"}};
  // Without a seat the session key is left out altogether, not sent as null.
  if (seat) {
    welcome["session"] = {{"roomId", seat->roomId}, {"playerId", seat->playerId}, {"resumeToken", seat->resumeToken}};
  }
  return welcome.dump();
}

inline std::string roomFrame(const std::string& roomId, const std::string& status = "waiting", int version = 1) {
  Json player = {{"id", "p1"}, {"name", "晨星"}, {"connected", true}, {"ready", false}, {"deckSubmitted", false}};
  return Json{{"type", "room"},
              {"room",
               {{"roomId", roomId},
                {"status", status},
                {"rulesetId", "lumenfall-duel"},
                {"roomVersion", version},
                {"players", Json::array({player})}}}}
      .dump();
}

inline std::string resultFrame(const std::string& requestId) {
  return Json{{"type", "request-result"}, {"requestId", requestId}, {"ok", true}}.dump();
}

inline std::string errorFrame(const std::string& code, const std::string& message,
                              const std::optional<std::string>& requestId = std::nullopt) {
  Json error = {{"type", "error"}, {"code", code}, {"message", message}};
  // With an id the error belongs to one request; without it the key is absent and the error stands
  // for the connection as a whole.
  if (requestId) error["requestId"] = *requestId;
  return error.dump();
}

// The defaults 8 and 6 are one step past the state version 7 and event position 5 that the tests
// see after pushing baseProjection(). A missing rejection is sent as null, so the key is present
// in every receipt.
inline std::string receiptFrame(const std::string& commandId, bool accepted, bool duplicate = false,
                                const std::optional<std::string>& rejection = std::nullopt, int stateVersion = 8,
                                int eventSeq = 6) {
  return Json{{"type", "command-receipt"}, {"protocolVersion", "2.0.0"},
              {"commandId", commandId},    {"stateVersion", stateVersion},
              {"eventSeq", eventSeq},      {"accepted", accepted},
              {"duplicate", duplicate},    {"rejection", rejection ? Json(*rejection) : Json()}}
      .dump();
}

struct SessionRig {
  // Declared before the session because members are destroyed in reverse order: the session refers
  // to the sockets, timers and storage and has to go first.
  platform::ScriptedSocketFactory sockets;
  platform::ManualTimers timers;
  platform::MemoryStorage storage;
  std::unique_ptr<V2Session> session;
  int publications = 0;

  explicit SessionRig(V2SessionOptions options = {}, std::optional<V2SessionInfo> resume = std::nullopt) {
    if (options.serverUrl.empty()) options.serverUrl = "ws://127.0.0.1:9100/ws";
    options.diagnosticStorage = &storage;
    auto created = V2Session::create(std::move(options), {sockets, timers}, std::move(resume));
    session = std::move(created).value();
    // The subscription captures this, so a rig must stay where it was built.
    session->subscribe([this](const V2SessionSnapshot&) { ++publications; });
  }

  // The newest socket, which changes with each reconnect. Keep the reference to go on examining an
  // earlier one.
  platform::ScriptedSocketPeer& socket() { return sockets.last(); }
  const V2SessionSnapshot& snapshot() const { return session->snapshot(); }
  V2ConnectionStatus status() const { return snapshot().state.connectionStatus; }
  std::size_t socketCount() const { return sockets.created.size(); }

  std::vector<Json> sentOn(platform::ScriptedSocketPeer& peer) const {
    std::vector<Json> sent;
    for (const std::string& frame : peer.sent()) sent.push_back(Json::parse(frame));
    return sent;
  }
  std::vector<Json> sent() { return sentOn(socket()); }
  // Needs at least one frame on the newest socket, so after a reconnect call it only once that
  // socket has been opened.
  Json lastSent() { return Json::parse(socket().sent().back()); }

  // Starts, opens the socket and answers the hello.
  void connect(const std::optional<V2SessionInfo>& seat = kSeat) {
    session->start();
    socket().pushOpen();
    socket().pushMessage(welcomeFrame(seat));
  }
  void push(const std::string& frame) { socket().pushMessage(frame); }
  void push(const Json& packet) { socket().pushMessage(packet.dump()); }
};

// Collects what one operation completed with.
template <typename T>
struct Outcome {
  // Counts every completion, since value alone would hide a second call by overwriting the first.
  int calls = 0;
  std::optional<V2Outcome<T>> value;

  std::function<void(const V2Outcome<T>&)> callback() {
    // Captures this, so the Outcome must still exist, at the same address, when the operation
    // completes.
    return [this](const V2Outcome<T>& outcome) {
      ++calls;
      value = outcome;
    };
  }
  bool succeeded() const { return value && value->ok(); }
  // Empty both while pending and after a success, so a match with a non-empty text proves that the
  // operation ended in failure.
  std::string failure() const { return value && !value->ok() ? value->error() : std::string(); }
};

}  // namespace lumenfall::v2::testing
