/*
 * Turns a catalogue card into the flat CardRules record that the duel engine plays with. rulesOf
 * copies the printed numbers, works out the domain, then branches on the card type and looks the
 * slug up in the table for that kind. Fields that do not belong to the kind keep their defaults,
 * and a slug with no entry is not an error: the card simply has no special behaviour. The tables
 * are function-local statics, built on first use and then only read, so the result depends on
 * nothing but the card.
 */
#include "server/duel/practice_cards.h"

#include <string>
#include <unordered_map>

namespace lumenfall::server::duel {
namespace {

// Keyword abilities of units, by slug. A unit not listed has no ability.
struct UnitKeywords {
  // combatMight adds this to the strike of a defending unit. It is not part of mightOf, so it does
  // not raise the damage the unit can survive.
  int steadfast = 0;
  int raid = 0;
  bool swift = false;
  bool ward = false;
  bool veil = false;
  bool entryDraw = false;
  // startCombat draws one card for the defending player per defending unit with this flag, before
  // damage is worked out.
  bool drawOnDefend = false;
  // mightOf gives +1 to the other units of the same controller while this unit is in play, never
  // to the unit itself.
  bool rally = false;
  int ping = 0;
};

const std::unordered_map<std::string_view, UnitKeywords>& unitKeywords() {
  // The keys are views of string literals, which live as long as the program. Designated
  // initialisers must follow the field order of UnitKeywords, so moving a field there breaks
  // entries that name two, such as brannoc with steadfast and entryDraw.
  static const std::unordered_map<std::string_view, UnitKeywords> table = {
      {"forge-apprentice", {.entryDraw = true}},
      {"ashen-raider", {.raid = 1}},
      {"kiln-warden", {.steadfast = 1}},
      {"ember-drake", {.swift = true}},
      {"pebble-sentry", {.steadfast = 1}},
      {"granite-shieldbearer", {.ward = true}},
      {"moss-tortoise", {.steadfast = 2}},
      {"cliffside-mason", {.entryDraw = true}},
      {"gale-sprite", {.swift = true}},
      {"thunderhead-scout", {.raid = 1}},
      {"squall-lancer", {.raid = 2}},
      {"static-adept", {.ping = 1}},
      {"cyclone-rider", {.swift = true}},
      {"lantern-wisp", {.entryDraw = true}},
      {"starlit-duelist", {.raid = 1}},
      {"glimmer-trickster", {.veil = true}},
      {"radiant-blademaster", {.swift = true}},
      {"dawnbreaker-knight", {.steadfast = 1}},
      {"tidepool-oracle", {.entryDraw = true}},
      {"kelp-strangler", {.steadfast = 1}},
      {"current-weaver", {.ping = 1}},
      {"abyssal-leviathan", {.steadfast = 1}},
      {"gilded-squire", {.steadfast = 1}},
      {"royal-archer", {.ping = 1}},
      {"banner-marshal", {.rally = true}},
      {"throne-guardian", {.ward = true}},
      {"sovereign-lion", {.raid = 2}},
      {"wardens-reserve", {.steadfast = 1}},
      {"obsidian-matriarch", {.steadfast = 2}},
      {"brannoc", {.steadfast = 2, .entryDraw = true}},
      {"seline", {.raid = 1, .swift = true}},
      {"coralie", {.ward = true, .drawOnDefend = true}},
      {"aurel", {.rally = true}},
  };
  return table;
}

struct SpellRule {
  // The meaning of amount depends on effect: with damage and 3, as for flare-burst, a unit takes
  // three damage, while draw and 2 means two cards.
  SpellEffect effect;
  int amount;
};

const std::unordered_map<std::string_view, SpellRule>& spellRules() {
  static const std::unordered_map<std::string_view, SpellRule> table = {
      {"flare-burst", {SpellEffect::damage, 3}},
      {"rockslide", {SpellEffect::damage, 4}},
      {"forked-bolt", {SpellEffect::damage, 3}},
      {"sparkstrike", {SpellEffect::damage, 2}},
      {"undertow", {SpellEffect::damage, 2}},
      {"stoke-the-coals", {SpellEffect::pump, 2}},
      {"bedrock-stance", {SpellEffect::pump, 3}},
      {"tribute", {SpellEffect::pump, 1}},
      {"tailwind", {SpellEffect::draw, 1}},
      {"flash-of-insight", {SpellEffect::draw, 2}},
      {"ebb-and-flow", {SpellEffect::draw, 1}},
      {"royal-decree", {SpellEffect::draw, 2}},
      {"aether-confluence", {SpellEffect::confluence, 2}},
  };
  return table;
}

const std::unordered_map<std::string_view, LegendPower>& legendPowers() {
  static const std::unordered_map<std::string_view, LegendPower> table = {
      {"vharra", LegendPower::gearDraw},
      {"quillon", LegendPower::firstUnitSwift},
      {"maren", LegendPower::secondDrawMight},
      {"oskar", LegendPower::spellDiscount},
  };
  return table;
}

const std::unordered_map<std::string_view, BattlefieldPower>& battlefieldPowers() {
  static const std::unordered_map<std::string_view, BattlefieldPower> table = {
      {"smoldering-caldera", BattlefieldPower::attackMight}, {"shattered-quarry", BattlefieldPower::defendMight},
      {"thunder-ridge", BattlefieldPower::conquerDraw},      {"starfall-plaza", BattlefieldPower::holdEnergy},
      {"gilded-colonnade", BattlefieldPower::spellDiscount}, {"crossroads-bazaar", BattlefieldPower::conquerPeek},
  };
  return table;
}

// Only the first listed domain counts, and the match is exact. "Spark" gives 2, its position in
// kDomains; a card with no domain or an unknown one gives -1, which must not be used as an index.
int domainIndex(const DemoCard& card) {
  if (card.domains.empty()) return -1;
  for (std::size_t i = 0; i < kDomains.size(); ++i) {
    if (kDomains[i] == card.domains.front()) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

CardRules rulesOf(const DemoCard& card) {
  CardRules rules;
  // A card that prints no number for a cost or for might is treated as having 0.
  rules.energy = card.energy.value_or(0);
  rules.power = card.power.value_or(0);
  rules.might = card.might.value_or(0);
  rules.domain = domainIndex(card);
  // A view has the same type as the table keys, so the lookups below need no temporary string.
  const std::string_view slug = card.slug;
  if (card.cardType == "rune") {
    rules.kind = CardKind::rune;
  } else if (card.cardType == "legend") {
    rules.kind = CardKind::legend;
    if (const auto it = legendPowers().find(slug); it != legendPowers().end()) rules.legend = it->second;
  } else if (card.cardType == "battlefield") {
    rules.kind = CardKind::battlefield;
    if (const auto it = battlefieldPowers().find(slug); it != battlefieldPowers().end()) {
      rules.battlefield = it->second;
    }
  } else if (card.cardType == "spell") {
    rules.kind = CardKind::spell;
    // A spell missing from the table stays at SpellEffect::none with amount 0.
    if (const auto it = spellRules().find(slug); it != spellRules().end()) {
      rules.effect = it->second.effect;
      rules.amount = it->second.amount;
    }
  } else if (card.cardType == "gear") {
    rules.kind = CardKind::gear;
    // The might each gear lends the unit it is attached to, as printed on the card.
    static const std::unordered_map<std::string_view, int> gearBonus = {
        {"anvil-blade", 2},    {"runed-pauldron", 1}, {"stormglass-charm", 1},
        {"mirror-buckler", 1}, {"pearl-diadem", 1},   {"scepter-of-accord", 2}};
    if (const auto it = gearBonus.find(slug); it != gearBonus.end()) rules.gearMight = it->second;
    // These two gears are absent from gearBonus, so they lend no might and work through their own
    // fields instead.
    rules.gearDiscount = slug == "heart-of-the-forge";
    // startTurn adds this to the energy pool of the gear's controller.
    rules.turnStartEnergy = slug == "endless-tithes" ? 2 : 0;
  } else {
    // Any card type not named above ends here as well, so a new type in the catalogue is played as
    // a unit until it gets its own branch.
    rules.kind = CardKind::unit;
    if (const auto it = unitKeywords().find(slug); it != unitKeywords().end()) {
      const UnitKeywords& k = it->second;
      rules.steadfast = k.steadfast;
      rules.raid = k.raid;
      rules.swift = k.swift;
      rules.ward = k.ward;
      rules.veil = k.veil;
      rules.entryDraw = k.entryDraw;
      rules.drawOnDefend = k.drawOnDefend;
      rules.rally = k.rally;
      rules.ping = k.ping;
    }
  }
  return rules;
}

// The localized name wins; the plain name is used when no localized one is filled in, so prompts
// such as the one in conquered still have text to show.
std::string cardName(const DemoCard& card) {
  return card.localizedName.empty() ? card.name : card.localizedName;
}

}  // namespace lumenfall::server::duel
