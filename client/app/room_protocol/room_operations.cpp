/*
 * Sends deck submissions, ready changes and deck switches through services_, and keeps each one
 * pending until the room view shows that it took effect. Sending first asks gate, which gateInputs
 * feeds from the facts and the pending members. A returned request id is stored with the room and
 * player it was sent for. evaluate must then run on later facts: it matches receipts and failures
 * by that id and finishes or abandons each request.
 */
#include "client/app/room_protocol/room_operations.h"

#include <set>

#include "client/cards/deck_library_actions.h"

namespace lumenfall::app {
namespace {

using room::kDuelRuleset;
using room::kFoundationRuleset;
constexpr std::int64_t kMaxSafe = 9007199254740991;  // 2^53 - 1

const room::RoomPlayer* findPlayer(const RoomFacts& facts) {
  if (!facts.roomView || !facts.playerId) return nullptr;
  for (const auto& player : facts.roomView->players) {
    if (player.id == *facts.playerId) return &player;
  }
  return nullptr;
}

bool isSafePositive(std::int64_t quantity) {
  return quantity >= 1 && quantity <= kMaxSafe;
}

// The deck the room confirmed, rebuilt zone by zone; none when any entry breaks the rules.
std::optional<cards::Deck> confirmedDeck(const duel::OwnerDeckConfirmation& confirmation) {
  if (!confirmation.deck) return std::nullopt;
  cards::Deck deck;
  std::int64_t total = 0;
  for (const auto& zone : *confirmation.deck) {
    auto& target = deck.zones[static_cast<std::size_t>(zone.zone)];
    for (const auto& entry : zone.entries) {
      // A card may appear once per zone, and one bad entry refuses the whole deck.
      if (!isSafePositive(entry.quantity) || target.contains(entry.cardId)) return std::nullopt;
      // Subtracting before adding keeps the sum within kMaxSafe without overflow: with total at
      // kMaxSafe - 2, an entry of 2 passes and an entry of 3 refuses the deck.
      if (total > kMaxSafe - entry.quantity) return std::nullopt;
      total += entry.quantity;
      target[entry.cardId] = entry.quantity;
    }
  }
  if (total == 0) return std::nullopt;
  return deck;
}

bool sameDeck(const cards::Deck& confirmed, const cards::Deck& current) {
  for (const auto& zone : current.zones) {
    for (const auto& [id, quantity] : zone) {
      if (!isSafePositive(quantity)) return false;
    }
  }
  return confirmed == current;
}

}  // namespace

// Has two sources. For the two rulesets below, the answer is worked out from the server's
// confirmation on each call; otherwise, or with no room view, it is the fingerprint that
// evaluateSubmission stored.
std::optional<std::string> RoomOperations::confirmedFingerprint(const RoomFacts& facts,
                                                                const cards::Deck& current) const {
  const auto* view = facts.roomView;
  const bool serverConfirms = view && (view->rulesetId == kFoundationRuleset || view->rulesetId == kDuelRuleset);
  if (!serverConfirms) return confirmedFingerprint_;

  const auto* accepted = facts.ownerDeckConfirmation;
  if (!accepted || !facts.connected || pendingSwitch_ || !facts.roomId || !facts.playerId || !facts.serverUrl) {
    return std::nullopt;
  }
  const auto& confirmation = accepted->confirmation;
  const room::RoomPlayer* self = findPlayer(facts);
  // The confirmation counts only for exactly the view held now: a view at version 8 voids one made
  // at 7 until a matching confirmation arrives.
  if (confirmation.roomId != *facts.roomId || view->roomId != *facts.roomId ||
      confirmation.playerId != *facts.playerId || accepted->serverUrl != *facts.serverUrl ||
      confirmation.rulesetId != view->rulesetId || confirmation.roomVersion != view->roomVersion ||
      confirmation.roomEventSeq != view->roomEventSeq || view->status != "waiting" || !self || !self->deckSubmitted) {
    return std::nullopt;
  }
  const auto deck = confirmedDeck(confirmation);
  // Editing the current deck after submitting it ends the confirmation, and restoring the same
  // cards brings it back.
  if (!deck || !sameDeck(*deck, current)) return std::nullopt;
  std::string fingerprint = cards::deckFingerprint(*deck);
  if (fingerprint.empty()) return std::nullopt;
  return fingerprint;
}

room::GateInputs RoomOperations::gateInputs(const RoomFacts& facts, const cards::Deck& current) const {
  room::GateInputs in;
  in.connected = facts.connected;
  in.reconnecting = facts.reconnecting;
  if (facts.roomView) in.roomStatus = facts.roomView->status;
  // A ready request counts as pending until evaluate drops it, even when the session itself no
  // longer reports one.
  in.requestPending = facts.roomRequestPending || pendingReadyRequestId_.has_value();
  in.switching = pendingSwitch_.has_value();
  if (const auto* self = findPlayer(facts)) {
    in.selfReady = self->ready;
    in.selfDeckSubmitted = self->deckSubmitted;
  }
  in.currentFingerprint = cards::deckFingerprint(current);
  in.currentDeckEmpty = cards::deckTotal(current) <= 0;
  in.confirmedFingerprint = confirmedFingerprint(facts, current);
  in.pendingFingerprint = pendingFingerprint_;
  return in;
}

room::RoomGate RoomOperations::gate(const RoomFacts& facts, const cards::Deck& current) const {
  return room::computeRoomGate(gateInputs(facts, current));
}

// Records a submission only once a request id came back, so an unsent one leaves earlier state
// untouched. The snapshot keeps the deck as sent, since current may change before the receipt
// arrives.
void RoomOperations::submitCurrentDeck(const RoomFacts& facts, const cards::Deck& current) {
  if (!gate(facts, current).canSubmitDeck || !services_.submitDeck) return;
  const auto requestId = services_.submitDeck(current);
  if (!requestId) return;
  submissionContext_ = Context{facts.roomId.value_or(""), facts.playerId.value_or("")};
  pendingFingerprint_ = cards::deckFingerprint(current);
  pendingSubmissionRequestId_ = requestId;
  pendingDeckSnapshot_ = current;
}

void RoomOperations::toggleReady(const RoomFacts& facts, const cards::Deck& current) {
  if (!gate(facts, current).canToggleReady || !services_.setReady) return;
  const room::RoomPlayer* self = findPlayer(facts);
  const auto requestId = services_.setReady(!(self && self->ready));
  if (!requestId) return;
  pendingReadyRequestId_ = requestId;
  readyContext_ = Context{facts.roomId.value_or(""), facts.playerId.value_or("")};
}

// Takes one of three paths: no id clears the selection without asking the gate; a player who is
// not ready gets the library deck at once; a ready player in a waiting room first has ready
// withdrawn, and evaluateSwitch applies the deck later.
void RoomOperations::selectDeck(const RoomFacts& facts, const cards::Deck& current,
                                const std::optional<std::string>& deckId, const std::optional<LibraryDeckRef>& deck) {
  if (!deckId) {
    if (services_.clearSelection) services_.clearSelection();
    return;
  }
  if (!gate(facts, current).canSelectDeck) return;
  const room::RoomPlayer* self = findPlayer(facts);
  const bool readyInWaitingRoom = facts.roomView && facts.roomView->status == "waiting" && self && self->ready;
  if (!readyInWaitingRoom) {
    if (!services_.applyDeck(*deckId)) services_.notice(std::string(cards::kLibraryDeckGone));
    return;
  }
  if (!deck) return;
  const auto requestId = services_.setReady(false);
  if (!requestId) return;
  // The deck is held as a copy, so the switch does not depend on the library keeping it. The error
  // revision is a baseline: recorded at 3, a later 4 abandons the switch. pendingReadyRequestId_
  // is not set, which leaves the receipt to evaluateSwitch.
  pendingSwitch_ = DeckSwitch{*requestId, Context{facts.roomId.value_or(""), facts.playerId.value_or("")}, *deck,
                              facts.errorRevision};
  services_.notice("已请求取消准备，收到房间确认后切换卡组。");
}

void RoomOperations::clearSubmission() {
  pendingFingerprint_.reset();
  pendingSubmissionRequestId_.reset();
  pendingDeckSnapshot_.reset();
}

// Failures clear their requests before the trackers read receipts. The disconnect cleanup comes
// last, so a submission whose receipt and view have both arrived can still be confirmed in the
// same pass.
void RoomOperations::evaluate(const RoomFacts& facts) {
  if (facts.errorRevision != seenErrorRevision_) {
    seenErrorRevision_ = facts.errorRevision;
    if (facts.errorRevision != 0) pendingReadyRequestId_.reset();
  }
  if (const auto* failure = facts.lastFailure) {
    if (failure->requestId == pendingSubmissionRequestId_) clearSubmission();
    if (failure->requestId == pendingReadyRequestId_) {
      pendingReadyRequestId_.reset();
      readyContext_.reset();
    }
  }
  evaluateSubmission(facts);
  evaluateReady(facts);
  evaluateSwitch(facts);
  if (!facts.connected) {
    clearSubmission();
    submissionContext_.reset();
    readyContext_.reset();
    pendingReadyRequestId_.reset();
  }
  wasConnected_ = facts.connected;
}

// The receipt must match the pending request, its room and its player, and then the view must
// reach the receipt's version. With a receipt at version 7, a view at 6 keeps waiting, while 7 or
// later completes the submission.
void RoomOperations::evaluateSubmission(const RoomFacts& facts) {
  const auto* receipt = facts.lastReceipt;
  if (!receipt || receipt->requestType != room::RoomRequestType::SubmitDeck ||
      receipt->requestId != pendingSubmissionRequestId_) {
    return;
  }
  const auto abandon = [&](std::string_view notice) {
    submissionContext_.reset();
    clearSubmission();
    services_.notice(std::string(notice));
  };
  const bool moved = !submissionContext_ || receipt->roomId != submissionContext_->roomId ||
                     receipt->playerId != submissionContext_->playerId || receipt->roomId != facts.roomId ||
                     receipt->playerId != facts.playerId;
  if (moved) return abandon("房间已变化，本次提交未确认，请重试。");
  if (!receipt->roomVersion) return abandon("服务器回执缺少房间版本，本次提交未确认，请重试。");
  if (!facts.roomView || facts.roomView->roomVersion < *receipt->roomVersion) return;

  submissionContext_.reset();
  if (pendingDeckSnapshot_ && cards::deckFingerprint(*pendingDeckSnapshot_) == pendingFingerprint_) {
    confirmedFingerprint_ = pendingFingerprint_;
  }
  clearSubmission();
}

void RoomOperations::evaluateReady(const RoomFacts& facts) {
  const auto* receipt = facts.lastReceipt;
  if (!receipt || receipt->requestType != room::RoomRequestType::SetReady ||
      receipt->requestId != pendingReadyRequestId_) {
    return;
  }
  const auto end = [&](std::optional<std::string_view> notice) {
    pendingReadyRequestId_.reset();
    readyContext_.reset();
    if (notice) services_.notice(std::string(*notice));
  };
  const bool moved = !readyContext_ || receipt->roomId != readyContext_->roomId ||
                     receipt->playerId != readyContext_->playerId || receipt->roomId != facts.roomId ||
                     receipt->playerId != facts.playerId;
  if (moved) return end("房间已变化，本次准备状态未确认，请重试。");
  if (!receipt->roomVersion) return end("服务器回执缺少房间版本，本次准备状态未确认，请重试。");
  const room::RoomPlayer* self = findPlayer(facts);
  if (!facts.roomView || facts.roomView->roomVersion < *receipt->roomVersion || !self) return;
  // The version alone is not enough: the player's own ready flag must also equal the receipt's. A
  // receipt without a ready value leaves the request pending until an error, failure, disconnect
  // or room change ends it.
  if (receipt->ready && self->ready == *receipt->ready) end(std::nullopt);
}

// The checks that abandon a switch come before the receipt is read, so a receipt that arrives
// together with a disconnect or a new error does not apply the deck.
void RoomOperations::evaluateSwitch(const RoomFacts& facts) {
  if (!pendingSwitch_) return;
  const DeckSwitch& change = *pendingSwitch_;
  const auto abandon = [&](std::string_view notice) {
    pendingSwitch_.reset();
    services_.notice(std::string(notice));
  };
  if (facts.roomId != change.context.roomId || facts.playerId != change.context.playerId) {
    return abandon("房间已变化，切换卡组未完成，请重试。");
  }
  if (!facts.roomView || facts.roomView->status != "waiting")
    return abandon("房间状态已变化，切换卡组未完成，请重试。");
  if (!facts.connected) return abandon("连接已断开，切换卡组未完成，请重试。");
  if (facts.errorRevision != change.baselineErrorRevision) return abandon("切换卡组未完成，请重试。");
  if (const auto* failure = facts.lastFailure;
      failure && failure->requestId == change.requestId && failure->requestType == room::RoomRequestType::SetReady &&
      failure->roomId == change.context.roomId && failure->playerId == change.context.playerId) {
    return abandon("服务器未确认取消准备，切换卡组未完成，请重试。");
  }
  const auto* receipt = facts.lastReceipt;
  if (!receipt || receipt->requestId != change.requestId || receipt->requestType != room::RoomRequestType::SetReady ||
      receipt->roomId != change.context.roomId || receipt->playerId != change.context.playerId ||
      receipt->ready != std::optional<bool>(false)) {
    return;
  }
  if (!receipt->roomVersion) return abandon("服务器回执缺少房间版本，切换卡组未完成，请重试。");
  if (facts.roomView->roomVersion < *receipt->roomVersion) return;
  const room::RoomPlayer* self = findPlayer(facts);
  if (!self || self->ready) return;

  // Copied out because change refers into pendingSwitch_, which the reset destroys. Resetting
  // first also means an evaluate triggered by applySwitchedDeck cannot apply the deck twice.
  const LibraryDeckRef deck = change.deck;
  pendingSwitch_.reset();
  services_.applySwitchedDeck(deck.id, deck.deck, deck.name);
  services_.notice("房间已确认取消准备，卡组已切换。");
}

}  // namespace lumenfall::app
