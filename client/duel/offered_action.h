// Actions the server offers the viewer: the payment family (all projection schemas) and the window
// family ("lumenfall-duel-v3-actions-1" only), with the checks that tie them to the match.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "client/core/value_checks.h"
#include "client/duel/duel_match.h"
#include "client/duel/duel_vocabulary.h"

namespace lumenfall::duel {

struct MoveDestination {
  std::string locationId;
  std::vector<std::string> eligibleUnitUIDs;
};

struct OfferedAction {
  std::string id;
  ActionKind kind = ActionKind::Mulligan;
  std::string label;
  bool enabled = false;
  std::optional<std::string> reason;

  // The fields of `kind`; those of other kinds stay empty.
  std::vector<std::string> selectableUIDs;      // mulligan
  std::int64_t maxSelections = 0;               // mulligan
  std::string uid;                              // rune-energy, rune-power, gold-power
  std::string paymentId;                        // pay-pending
  std::optional<ResolvedCost> resolvedCost;     // pay-pending
  std::string cardUID;                          // play-card
  std::string sourceObjectId;                   // activate-ability
  std::string abilityOptionId;                  // activate-ability
  std::string windowId;                         // play-card, activate-ability, passes, end-turn, move
  std::vector<std::string> selectableUnitUIDs;  // standard-move
  std::vector<MoveDestination> destinations;    // standard-move
  std::string choiceId;                         // answer-pending-choice, assign-combat-damage
};

bool isPaymentAction(const OfferedAction& action);

// What the action checks need to know about one match and viewer, gathered in one pass so that
// checking every offered action stays linear in the size of the projection. Safe to build from
// any value: whatever is missing or malformed simply makes the dependent actions fail.
class ActionMatchFacts {
 public:
  ActionMatchFacts(const core::Json& match, const core::Json& viewer);

  bool viewerSeated() const { return viewerSeated_; }
  bool playing() const { return playing_; }
  bool mulliganAwaitsViewer() const { return mulliganAwaitsViewer_; }
  bool inViewerSetupHand(std::string_view uid) const { return viewerHand_.count(uid) != 0; }
  // Readiness of a base rune or gold token of the viewer's resource base; none when not there.
  std::optional<bool> viewerRuneReadied(std::string_view uid) const;
  std::optional<bool> viewerGoldTokenReadied(std::string_view uid) const;
  bool viewerHoldsPriority() const { return viewerHoldsPriority_; }
  // The frame's pending payment record; null when there is none.
  const core::Json* pendingPayment() const { return pendingPayment_; }
  bool pendingPaymentCarriesId() const;
  // Index 0..3 of a board location id (bases then battlefields); none when not one of them.
  std::optional<std::size_t> boardLocationIndex(const core::Json& locationId) const;
  bool hasBoardLocations() const { return hasBoardLocations_; }

 private:
  bool viewerSeated_ = false;
  bool playing_ = false;
  bool mulliganAwaitsViewer_ = false;
  bool viewerHoldsPriority_ = false;
  bool hasBoardLocations_ = false;
  std::unordered_set<std::string_view> viewerHand_;
  std::unordered_map<std::string_view, bool> viewerRunes_;
  std::unordered_map<std::string_view, bool> viewerGoldTokens_;
  const core::Json* pendingPayment_ = nullptr;
  std::array<std::string_view, 4> boardLocationIds_{};
};

// The payment-action check: the record's shape and its rule against the match and viewer.
bool checkPaymentAction(const core::Json& action, const core::Json& match, const core::Json& viewer);
bool checkPaymentAction(const core::Json& action, const ActionMatchFacts& facts);
// The window-action check: the record's shape, and for `standard-move` its destinations.
bool checkWindowAction(const core::Json& action, const core::Json& match);
bool checkWindowAction(const core::Json& action, const ActionMatchFacts& facts);

// The typed record of an action that passed its check.
OfferedAction buildOfferedAction(const core::Json& action);

}  // namespace lumenfall::duel
