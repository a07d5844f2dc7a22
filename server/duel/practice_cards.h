#pragma once
// What each catalogue card does under the practice rules (practice_rules.md beside this file explains
// them for players). Behaviour is looked up by the card's stable slug, so every printing of a card plays
// the same way.
#include <array>
#include <string_view>

#include "server/catalog/demo_catalog.h"

namespace lumenfall::server::duel {

inline constexpr std::array<std::string_view, 6> kDomains = {"Ember", "Tide", "Spark", "Stone", "Storm", "Crown"};
inline constexpr int kAnyPower = 6;  // index of the unbound power in a pool

enum class CardKind { unit, spell, gear, rune, legend, battlefield };

enum class SpellEffect {
  none,
  damage,      // a unit takes `amount` damage
  pump,        // a friendly unit gets +amount might this turn
  draw,        // draw `amount` cards
  confluence,  // draw 2, every friendly unit +1 might this turn
};

enum class LegendPower { none, gearDraw, firstUnitSwift, secondDrawMight, spellDiscount };
enum class BattlefieldPower { none, attackMight, defendMight, conquerDraw, holdEnergy, spellDiscount, conquerPeek };

struct CardRules {
  CardKind kind = CardKind::unit;
  int energy = 0;
  int power = 0;
  int domain = -1;  // index into kDomains; the domain its power cost is paid in
  int might = 0;
  int steadfast = 0;  // extra might while defending
  int raid = 0;       // extra might while attacking
  bool swift = false;
  bool ward = false;
  bool veil = false;
  bool entryDraw = false;
  bool drawOnDefend = false;
  bool rally = false;
  int ping = 0;  // exhaust: deal this much damage to an enemy unit
  SpellEffect effect = SpellEffect::none;
  int amount = 0;
  int gearMight = 0;
  bool gearDiscount = false;  // your gear costs 1 less
  int turnStartEnergy = 0;    // energy at the start of your turn while on the board
  LegendPower legend = LegendPower::none;
  BattlefieldPower battlefield = BattlefieldPower::none;
};

CardRules rulesOf(const DemoCard& card);

// The Chinese name a player reads on the table.
std::string cardName(const DemoCard& card);

}  // namespace lumenfall::server::duel
