#pragma once
// The practice rules engine: one duel between two seats, plain state and rules, deterministic for a
// seed. It knows nothing of any wire format; the adapters read its state and its offers per seat and
// turn their commands into `DuelCommand` records. The rules are explained in practice_rules.md.
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "server/catalog/deck_wire.h"
#include "server/duel/practice_cards.h"

namespace lumenfall::server::duel {

inline constexpr int kVictoryScore = 8;
inline constexpr int kTurnLimit = 30;  // turns of both players together
inline constexpr std::size_t kOpeningHand = 4;
inline constexpr std::size_t kMaxMulligan = 2;
inline constexpr int kRunesPerChannel = 2;

// Locations: 0 and 1 are the bases of seat 0 and 1; 2 and 3 the battlefields seat 0 and 1 brought.
inline constexpr int kBattlefieldOffset = 2;
inline int baseOf(std::size_t seat) {
  return static_cast<int>(seat);
}
inline bool isBattlefield(int location) {
  return location >= kBattlefieldOffset;
}

struct Card {
  std::string uid;
  const DemoCard* card = nullptr;
};

struct DamageMark {
  int amount = 0;
  std::size_t source = 0;  // seat responsible
};

struct Unit {
  std::string uid;
  const DemoCard* card = nullptr;
  CardRules rules;
  std::size_t controller = 0;
  std::size_t owner = 0;
  int location = 0;
  bool readied = false;
  bool hasAttacked = false;
  int tempMight = 0;  // until the end of the turn
  std::vector<DamageMark> marks;
  int damage() const;
};

struct Gear {
  std::string uid;
  const DemoCard* card = nullptr;
  CardRules rules;
  std::size_t controller = 0;
  int location = 0;
  bool readied = true;
  std::optional<std::string> host;
};

struct Rune {
  std::string uid;
  const DemoCard* card = nullptr;
  int domain = 0;
  bool readied = true;
};

struct GoldToken {
  std::string uid;
  bool readied = true;
};

struct Pool {
  std::int64_t energy = 0;
  std::array<std::int64_t, 7> power{};  // the six domains, then unbound power
};

enum class Showdown { none, staged, active };

struct Battlefield {
  std::string instanceId;
  const DemoCard* card = nullptr;
  CardRules rules;
  std::size_t owner = 0;
  std::optional<std::size_t> controller;
  std::optional<std::size_t> contesting;
  Showdown showdown = Showdown::none;
  Showdown combat = Showdown::none;
};

struct Seat {
  std::string playerId;
  std::string name;
  const DemoCard* legend = nullptr;
  const DemoCard* champion = nullptr;
  std::vector<Card> deck;  // the top is the back
  std::vector<Card> hand;
  std::vector<Card> trash;
  std::vector<Rune> runeDeck;  // the top is the back
  std::vector<Rune> runes;     // channelled, at the base
  std::vector<GoldToken> gold;
  Pool pool;
  int points = 0;
  std::vector<int> scoredThisTurn;  // battlefield locations
  bool mulliganDone = false;
  bool unitPlayedThisTurn = false;
  bool gearDrawUsed = false;
  bool discountedSpellThisTurn = false;
  int drawsThisTurn = 0;
};

// A spell or an ability waiting on the chain.
struct ChainItem {
  std::string itemId;
  std::size_t controller = 0;
  const DemoCard* card = nullptr;
  std::string cardUid;  // the spell card, empty for an ability
  SpellEffect effect = SpellEffect::none;
  int amount = 0;
  bool ping = false;
  std::optional<std::string> target;
};

// A card or an ability on its way: chosen, then paid, then played.
struct PlayIntent {
  std::size_t seat = 0;
  std::string uid;  // hand card, or the unit whose ability is activated
  bool ability = false;
  std::optional<std::string> target;
};

enum class ChoiceKind { playChoices, effectChoices, combatAllocation };

struct ChoiceOption {
  std::string id;
  std::string label;
};

struct PendingChoice {
  std::string choiceId;
  ChoiceKind kind = ChoiceKind::playChoices;
  std::size_t owner = 0;
  std::string promptId;
  std::string promptKind;  // "target" or "effect-choice"
  std::vector<ChoiceOption> options;
  std::optional<PlayIntent> intent;  // the play the target is chosen for
  // combat-allocation
  int location = 0;
  bool attackerSide = true;
  int budget = 0;
  std::vector<std::pair<std::string, int>> targets;  // unit, lethal need
};

struct PendingPayment {
  std::string paymentId;
  std::size_t payer = 0;
  std::int64_t energy = 0;
  std::int64_t power = 0;
  int domain = 0;
  PlayIntent intent;
};

enum class ActionKind {
  mulligan,
  runeEnergy,
  runePower,
  goldPower,
  payPending,
  playCard,
  activateAbility,
  passPriority,
  passFocus,
  standardMove,
  answerChoice,
  assignDamage,
  endTurn,
};

struct MoveDestination {
  int location = 0;
  std::vector<std::string> units;
};

// One action the engine offers a seat right now; disabled offers say why in `reason`.
struct Offer {
  ActionKind kind = ActionKind::endTurn;
  std::string id;
  std::string label;
  bool enabled = true;
  std::string reason;
  std::string uid;  // card, rune, token or ability source
  std::vector<std::string> selectable;
  std::vector<MoveDestination> destinations;
};

struct DuelCommand {
  ActionKind kind = ActionKind::endTurn;
  std::vector<std::string> uids;  // mulligan cards or moving units
  std::string uid;
  std::string paymentId;
  std::string windowId;
  std::string choiceId;
  std::string abilityId;
  int destination = -1;
  std::vector<std::pair<std::string, std::vector<std::string>>> answers;
  std::vector<std::pair<std::string, std::int64_t>> assignments;
};

// What happened, for event streams. `seat` is the player concerned; `hidden` events (a draw) show
// their card only to that seat.
struct DuelEvent {
  std::int64_t seq = 0;
  std::int64_t stateVersion = 0;
  std::string timingPoint;
  std::optional<std::size_t> seat;
  std::string cardId;
  std::string objectId;
  std::int64_t amount = 0;
  bool hidden = false;
};

struct Outcome {
  bool ok = false;
  std::string reason;  // English, for logs
};

struct DuelSeatInput {
  std::string playerId;
  std::string name;
  DeckWire deck;
};

class PracticeDuel {
 public:
  // `victoryScore` is the points that win at once; the practice service can lower it for short games.
  PracticeDuel(std::string matchId, const std::array<DuelSeatInput, 2>& seats, std::uint64_t seed,
               int victoryScore = kVictoryScore);

  // Offers for a seat, in a stable order. Empty for a seat that cannot act.
  std::vector<Offer> offersFor(std::size_t seat) const;
  Outcome apply(std::size_t seat, const DuelCommand& command);
  Outcome concede(std::size_t seat);

  // Read access for the adapters.
  const std::string& matchId() const { return matchId_; }
  int victoryScore() const { return victoryScore_; }
  bool inSetup() const { return !setupDone_; }
  bool ended() const { return ended_; }
  std::optional<std::size_t> winner() const { return winner_; }
  std::int64_t stateVersion() const { return stateVersion_; }
  std::int64_t eventSeq() const { return static_cast<std::int64_t>(events_.size()); }
  const std::vector<DuelEvent>& events() const { return events_; }
  std::array<std::size_t, 2> turnOrder() const { return {first_, 1 - first_}; }
  std::optional<std::size_t> mulliganOwner() const;
  int turnNumber() const { return turnNumber_; }
  std::size_t turnPlayer() const { return turnPlayer_; }
  std::optional<std::size_t> priorityPlayer() const;
  std::optional<std::size_t> focusPlayer() const;
  bool stateOpen() const;
  const Seat& seat(std::size_t index) const { return seats_[index]; }
  const std::vector<Unit>& units() const { return units_; }
  const std::vector<Gear>& gears() const { return gears_; }
  const std::array<Battlefield, 2>& battlefields() const { return battlefields_; }
  const std::vector<ChainItem>& chain() const { return chain_; }
  const std::optional<PendingChoice>& pendingChoice() const { return choice_; }
  const std::optional<PendingPayment>& pendingPayment() const { return payment_; }
  std::string windowId() const { return "w" + std::to_string(stateVersion_); }
  std::optional<std::size_t> seatOf(const std::string& playerId) const;
  int mightOf(const Unit& unit) const;
  const Unit* unit(const std::string& uid) const;
  // The targets a hand card of `seat` could be played on, each still payable; empty when it takes none.
  std::vector<ChoiceOption> targetOptions(std::size_t seat, const std::string& uid) const;

  // The match as `viewer` can imagine it, for looking ahead: everything the viewer cannot see is redrawn
  // from `seed` (the other seat's hand and deck from `guesses`, the order of every deck, the shuffles to
  // come), and the event log is left behind. Two matches that differ only in hidden cards give the same copy.
  PracticeDuel sampledFor(std::size_t viewer, std::uint64_t seed, const std::vector<const DemoCard*>& guesses) const;

 private:
  // Rule tests set up small positions directly instead of playing up to them.
  friend struct DuelFixture;

  Unit* unitMut(const std::string& uid);
  void recordQuietStep(std::size_t seatIndex, const DuelCommand& command);
  void emit(std::string timingPoint, std::optional<std::size_t> seat, std::string cardId = {},
            std::string objectId = {}, std::int64_t amount = 0, bool hidden = false);
  std::string newUid(const char* prefix);

  // Turn flow.
  void startTurn(std::size_t seat);
  void endTurn();
  void draw(std::size_t seat, int count);
  void score(std::size_t seat, int location, const char* how);
  void finish(std::optional<std::size_t> winner);
  void checkDeaths();
  void killUnit(std::size_t index);

  // Costs and payment.
  struct Cost {
    std::int64_t energy = 0;
    std::int64_t power = 0;
    int domain = 0;
  };
  Cost costOf(std::size_t seat, const DemoCard& card, const std::optional<std::string>& target) const;
  bool canPay(std::size_t seat, const Cost& cost) const;
  bool poolCovers(std::size_t seat, const Cost& cost) const;
  std::vector<std::string> targetsFor(const PlayIntent& intent) const;
  std::vector<ChoiceOption> optionsFor(const PlayIntent& intent, const DemoCard* card) const;
  bool affordableWithSomeTarget(const PlayIntent& intent, const DemoCard& card) const;
  void beginPlay(PlayIntent intent);
  void afterTarget(PlayIntent intent);
  void completePlay(const PlayIntent& intent);
  void resolveTop();
  void resolveEffect(const ChainItem& item);

  // Windows.
  bool fastWindowFor(std::size_t seat) const;
  bool mainWindowFor(std::size_t seat) const;
  void appendPlayOffers(std::size_t seat, bool mainWindow, std::vector<Offer>& out) const;
  void appendResourceOffers(std::size_t seat, std::vector<Offer>& out) const;
  void appendPaymentOffers(std::size_t seat, std::vector<Offer>& out) const;
  void appendMoveOffer(std::size_t seat, std::vector<Offer>& out) const;

  // Showdowns and combat.
  void arrive(std::size_t seat, int location);
  void startCombat(int location);
  void askOrAssign(int location, bool attackerSide);
  void dealCombatDamage(int location);
  void finishCombat(int location);
  void conquered(std::size_t seat, int location);
  bool matchesOffer(std::size_t seat, const DuelCommand& command) const;
  std::vector<std::size_t> unitsAt(int location, std::size_t controller) const;
  int combatMight(const Unit& unit, int location, bool attacking) const;

  Outcome applyMulligan(std::size_t seat, const DuelCommand& command);
  Outcome applyRune(std::size_t seat, const DuelCommand& command);
  Outcome applyAnswer(std::size_t seat, const DuelCommand& command);
  Outcome applyAssignment(std::size_t seat, const DuelCommand& command);
  Outcome applyMove(std::size_t seat, const DuelCommand& command);
  void applyPass(std::size_t seat);

  std::string matchId_;
  int victoryScore_ = kVictoryScore;
  std::mt19937_64 random_;
  std::array<Seat, 2> seats_;
  std::array<Battlefield, 2> battlefields_;
  std::vector<Unit> units_;
  std::vector<Gear> gears_;
  std::vector<ChainItem> chain_;
  std::optional<PendingChoice> choice_;
  std::optional<PendingPayment> payment_;
  std::vector<DuelEvent> events_;
  std::size_t first_ = 0;
  std::size_t turnPlayer_ = 0;
  int turnNumber_ = 0;
  bool setupDone_ = false;
  bool ended_ = false;
  std::optional<std::size_t> winner_;
  std::int64_t stateVersion_ = 0;
  std::int64_t nextId_ = 0;
  // Who may act in a chain or showdown, and how many passed in a row.
  std::size_t priority_ = 0;
  int passes_ = 0;
  std::optional<int> showdownAt_;  // battlefield location of the showdown under way
  std::size_t focus_ = 0;
  // Combat damage chosen so far while allocations are asked: unit, amount, responsible seat.
  struct CombatHit {
    std::string uid;
    int amount = 0;
    std::size_t source = 0;
  };
  std::vector<CombatHit> pendingHits_;
};

// Shared by the engine's files: whether a play or ability asks for a target, and whether one more payment
// step still leaves the pending cost payable.
bool needsTarget(const CardRules& rules, bool ability);
bool paymentStaysPossible(const Seat& seat, const PendingPayment& payment, ActionKind kind, const std::string& uid);
// The steps that pay `payment` for `seat`, the pay step last: exactly the cost after what the pool holds,
// with the fewest runes and gold, a rune recycled only for power the cost needs. Nothing when the cost
// cannot be paid.
std::optional<std::vector<DuelCommand>> paymentPlan(const Seat& seat, const PendingPayment& payment);

}  // namespace lumenfall::server::duel
