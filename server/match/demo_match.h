#pragma once
// The practice rules shared by the synthetic-demo and foundation rooms. They are our own and small on
// purpose: players take turns, draw, spend a per-turn resource to play cards, answer one optional prompt
// at the start of each turn, and race to a target. The synthetic-demo form counts life down from 20;
// the foundation form counts points up to 8, keeps played units on the board and gear at the base, and
// has every spell aim at one target: an opposing unit, which it sends to the discard, or the opponent,
// which earns one more point.
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "server/catalog/deck_wire.h"
#include "server/core/json_checks.h"

namespace lumenfall::server {

struct MatchSeat {
  std::string playerId;
  std::string name;
  DeckWire deck;
};

struct CommandOutcome {
  bool applied = false;
  std::string errorCode;
  std::string errorMessage;
};

class DemoMatch {
 public:
  enum class Form { syntheticDemo, foundation };

  static constexpr std::int64_t kStartingLife = 20;
  static constexpr std::int64_t kWinningScore = 8;
  static constexpr std::size_t kOpeningHand = 4;
  static constexpr std::size_t kProjectionEventTail = 30;

  DemoMatch(Form form, const std::array<MatchSeat, 2>& seats, std::uint64_t seed);

  CommandOutcome apply(const std::string& playerId, const Json& command);

  Json projectionFor(const std::string& viewerId) const;
  Json eventsAfter(std::int64_t afterSeq) const;

  Form form() const { return form_; }
  std::int64_t version() const { return version_; }
  std::int64_t eventSeq() const { return static_cast<std::int64_t>(events_.size()); }
  bool ended() const { return winner_.has_value(); }
  std::optional<std::string> winnerId() const;

  struct HandCard {
    std::string instanceId;
    std::string cardId;
  };
  struct TableObject {
    std::string objectId;
    std::string cardId;
    std::string zone;
  };
  struct Player {
    std::string id;
    std::string name;
    std::vector<std::string> library;  // drawn from the back
    std::vector<HandCard> hand;
    std::vector<TableObject> objects;  // everything public the player owns
    std::int64_t runeDeck = 0;
    std::int64_t life = kStartingLife;
    std::int64_t score = 0;
    std::int64_t resource = 0;  // mana or energy, refilled each turn
    std::int64_t turnsTaken = 0;
    std::string beaconCardId;  // source named by the turn-start prompt
  };
  struct Prompt {
    std::string id;
    std::string taskId;
    std::size_t owner = 0;
    std::int64_t stateVersion = 0;
  };

  const Player& player(std::size_t index) const { return players_[index]; }
  std::size_t activeIndex() const { return active_; }
  const std::optional<Prompt>& prompt() const { return prompt_; }
  std::int64_t turnNumber() const { return turnNumber_; }
  std::vector<std::string> playableInstanceIds(std::size_t index) const;
  std::int64_t costOf(const std::string& cardId) const;

  // What a card of the player may aim at in the foundation form; a card without targets has none.
  struct TargetOption {
    enum class Kind { object, player };
    Kind kind = Kind::object;
    std::string id;
  };
  std::vector<TargetOption> targetOptions(std::size_t index, const std::string& cardId) const;

 private:
  CommandOutcome reject(std::string_view code, std::string message) const;
  std::optional<std::size_t> indexOf(const std::string& playerId) const;
  void emit(Json event);
  void startTurn(std::size_t index);
  void draw(Player& player);
  void finish(std::size_t winner);
  void hurt(std::size_t source, const std::string& sourceCardId, std::int64_t amount);

  CommandOutcome pass(std::size_t index);
  CommandOutcome playCard(std::size_t index, const Json& command);
  CommandOutcome respond(std::size_t index, const Json& command);
  std::optional<TargetOption> readChosenTarget(std::size_t index, const std::string& cardId, const Json& command,
                                               CommandOutcome& refusal) const;
  // Carries out what a spell does to its target; answers the extra points it earns.
  std::int64_t resolveSpell(std::size_t index, const std::string& cardId, const TargetOption& target);

  Json syntheticProjection(std::size_t viewer) const;
  Json foundationProjection(std::size_t viewer) const;
  Json foundationActionOptions(std::size_t viewer) const;
  Json projectionEvents() const;

  Form form_;
  std::array<Player, 2> players_;
  std::size_t active_ = 0;
  std::int64_t turnNumber_ = 0;
  std::int64_t version_ = 0;
  std::int64_t nextId_ = 0;
  std::optional<Prompt> prompt_;
  std::optional<std::size_t> winner_;
  std::vector<Json> events_;
};

}  // namespace lumenfall::server
