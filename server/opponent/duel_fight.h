#pragma once
// A fight at a battlefield as the practice opponent foresees it: both sides strike at once, each splits
// its damage to kill what is worth most, and whoever is left holds the field. Only public facts go in
// (the units on the table, their might and damage), so any seat may ask.
#include <string>
#include <vector>

#include "server/duel/practice_duel.h"

namespace lumenfall::server::opponent {

// The damage a unit needs to take to die, as the engine counts it.
int remainingHealth(const duel::PracticeDuel& match, const duel::Unit& unit);

// What a unit adds to its side in a fight at `location`.
int attackMight(const duel::PracticeDuel& match, const duel::Unit& unit, int location);
int defendMight(const duel::PracticeDuel& match, const duel::Unit& unit, int location);

// What losing the unit would cost its side.
double unitValue(const duel::PracticeDuel& match, const duel::Unit& unit);

struct Fighter {
  std::string uid;
  int health = 1;  // damage that kills it
  int strike = 0;  // damage it adds to its side's blow
  double value = 1;
};

struct Fight {
  std::vector<Fighter> attackers;
  std::vector<Fighter> defenders;
};

struct FightResult {
  bool attackersLeft = false;
  bool defendersLeft = false;
  double attackerLoss = 0;
  double defenderLoss = 0;
};

Fighter fighterOf(const duel::PracticeDuel& match, const duel::Unit& unit, int strike);

// The fight at `location` with `attacker` attacking: the units there, plus `joining` units of the attacker
// that would move in.
Fight fightAt(const duel::PracticeDuel& match, int location, std::size_t attacker,
              const std::vector<std::string>& joining);

// Which targets die to `damage`: split by the striking side to kill the most value when it may choose
// (two or more targets, at least one point each), otherwise in order as the engine deals it.
std::vector<bool> bestKills(int damage, const std::vector<Fighter>& targets);

FightResult resolveFight(const Fight& fight);

// How good the result is for one side: value killed against value lost, and the field.
double fightValue(const FightResult& result, bool asAttacker);

}  // namespace lumenfall::server::opponent
