// The room gate: which deck and ready controls of the lobby are enabled, with the reason shown when one
// is not, and the state of the current deck as the room sees it. Recomputed from the current state
// every time it is read; holds nothing itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumenfall::room {

enum class DeckStateKind { Pending, Submitted, Stale, Draft };

struct DeckState {
  DeckStateKind kind = DeckStateKind::Draft;
  std::string_view label;
  bool operator==(const DeckState&) const = default;
};

std::string_view deckStateKindName(DeckStateKind kind);  // "pending", "submitted", "stale", "draft"

struct GateInputs {
  bool connected = false;                 // socket open and handshake complete
  bool reconnecting = false;              // connecting or reconnecting
  std::optional<std::string> roomStatus;  // none without a room view
  bool requestPending = false;            // the session's room request, or a ready request, is pending
  bool switching = false;                 // a deck switch is pending
  bool selfReady = false;
  bool selfDeckSubmitted = false;
  std::string currentFingerprint;
  bool currentDeckEmpty = true;
  std::optional<std::string> confirmedFingerprint;
  std::optional<std::string> pendingFingerprint;
};

struct RoomGate {
  bool canSelectDeck = false;
  std::optional<std::string_view> selectBlockedReason;
  bool needsResubmit = false;
  bool canSubmitDeck = false;
  std::optional<std::string_view> submitBlockedReason;
  bool canToggleReady = false;
  std::optional<std::string_view> readyBlockedReason;
  std::string_view readyLabel;
  DeckState deckState;
};

RoomGate computeRoomGate(const GateInputs& in);

}  // namespace lumenfall::room
