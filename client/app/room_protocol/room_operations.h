// Deck submission, ready and deck switching in a waiting room, tracked until the room view catches up
// with the server's receipt; the confirmed deck; and the room gate built from all of it. Evaluation
// is idempotent, so the controller simply re-evaluates after every change it hears of.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "client/cards/deck.h"
#include "client/room/room_gate.h"
#include "client/room/room_records.h"
#include "client/room/room_session_state.h"

namespace lumenfall::app {

// What the session shows now, as the trackers read it.
struct RoomFacts {
  bool connected = false;     // status connected and handshake ready
  bool reconnecting = false;  // connecting or reconnecting
  std::optional<std::string> roomId;
  std::optional<std::string> playerId;
  std::optional<std::string> serverUrl;
  const room::RoomRecord* roomView = nullptr;
  bool roomRequestPending = false;
  const room::RoomRequestReceipt* lastReceipt = nullptr;
  const room::RoomRequestFailure* lastFailure = nullptr;
  std::uint64_t errorRevision = 0;
  const room::AcceptedDeckConfirmation* ownerDeckConfirmation = nullptr;
};

struct RoomOperationsServices {
  // Each answers the request id, or none when the session did not send it.
  std::function<std::optional<std::string>(const cards::Deck&)> submitDeck;
  std::function<std::optional<std::string>(bool ready)> setReady;
  // Makes the library deck the current deck; false when the library no longer holds it.
  std::function<bool(const std::string& deckId)> applyDeck;
  // Makes a copy of a deck taken earlier the current one, under its library id and name.
  std::function<void(const std::string& deckId, const cards::Deck& deck, const std::string& name)> applySwitchedDeck;
  std::function<void()> clearSelection;
  std::function<void(std::string)> notice;
};

struct LibraryDeckRef {
  std::string id;
  std::string name;
  cards::Deck deck;
};

class RoomOperations {
 public:
  explicit RoomOperations(RoomOperationsServices services) : services_(std::move(services)) {}

  room::RoomGate gate(const RoomFacts& facts, const cards::Deck& current) const;
  std::optional<std::string> confirmedFingerprint(const RoomFacts& facts, const cards::Deck& current) const;

  void submitCurrentDeck(const RoomFacts& facts, const cards::Deck& current);
  void toggleReady(const RoomFacts& facts, const cards::Deck& current);
  // None: back to the unnamed draft. `deck` is the library's entry when it still exists.
  void selectDeck(const RoomFacts& facts, const cards::Deck& current, const std::optional<std::string>& deckId,
                  const std::optional<LibraryDeckRef>& deck);

  // Runs every tracker's rules against the current facts.
  void evaluate(const RoomFacts& facts);

  bool switching() const { return pendingSwitch_.has_value(); }
  bool readyPending() const { return pendingReadyRequestId_.has_value(); }
  const std::optional<std::string>& pendingFingerprint() const { return pendingFingerprint_; }

 private:
  struct Context {
    std::string roomId;
    std::string playerId;
  };
  struct DeckSwitch {
    std::string requestId;
    Context context;
    LibraryDeckRef deck;
    std::uint64_t baselineErrorRevision = 0;
  };

  room::GateInputs gateInputs(const RoomFacts& facts, const cards::Deck& current) const;
  void evaluateSubmission(const RoomFacts& facts);
  void evaluateReady(const RoomFacts& facts);
  void evaluateSwitch(const RoomFacts& facts);
  void clearSubmission();

  RoomOperationsServices services_;
  std::optional<std::string> confirmedFingerprint_;
  std::optional<std::string> pendingFingerprint_;
  std::optional<std::string> pendingSubmissionRequestId_;
  std::optional<cards::Deck> pendingDeckSnapshot_;
  std::optional<Context> submissionContext_;
  std::optional<std::string> pendingReadyRequestId_;
  std::optional<Context> readyContext_;
  std::optional<DeckSwitch> pendingSwitch_;
  std::uint64_t seenErrorRevision_ = 0;
  bool wasConnected_ = false;
};

}  // namespace lumenfall::app
