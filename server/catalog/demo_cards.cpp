// The invented cards of the practice catalogue. Names, texts and art are our own; numbers are chosen so
// that two decks of every zone can be built and a short practice match stays readable.
#include <cctype>
#include <cstdio>
#include <string>

#include "server/catalog/demo_catalog.h"

namespace lumenfall::server {
namespace {

// Builds the practice card list in code. Small helpers return the paired English and Chinese texts
// of an ability, Maker puts them on cards and numbers them, and demoCards drives it card by card.
// Numbers and ids come from the order of those calls, so inserting a card shifts the ids of the
// later cards numbered by the counter, while slugs stay put. Cards with special rules are made
// like ordinary ones and then adjusted through the returned reference. Alternate printings come
// last because they copy a finished card.
struct Ability {
  std::string en;
  std::string zh;
  // A further Chinese line in the same markup, such as the italic one of rally(). When empty, the
  // catalogue record leaves its field out.
  std::string effect;
};

std::string n(int value) {
  return std::to_string(value);
}

// All three texts stay empty, which add() reads as a card without an ability and marks
// "no-effect".
Ability vanilla() {
  return {};
}
// The bonus is written into both languages from one argument, so the two texts can't disagree:
// steadfast(2) says +2 in each. The other helpers that take a number work the same way.
Ability steadfast(int bonus) {
  return {"[Steadfast] This unit has +" + n(bonus) + " might while defending.",
          "<p>[坚守]：本单位防守时 :lm_might: +" + n(bonus) + "。</p>", ""};
}
Ability raid(int bonus) {
  return {"[Raid] This unit has +" + n(bonus) + " might while attacking.",
          "<p>[突袭]：本单位进攻时 :lm_might: +" + n(bonus) + "。</p>", ""};
}
Ability swift() {
  return {"[Swift] This unit may act on the turn it enters.", "<p>[迅捷]：本单位登场的回合即可行动。</p>", ""};
}
Ability ward() {
  return {"[Ward] Spells that target this unit cost 1 more.",
          "<p>[庇护]：以本单位为目标的法术额外花费 :lm_energy_1:。</p>", ""};
}
Ability veil() {
  return {"[Veil] This unit can't be targeted until it attacks.", "<p>[潜行]：本单位进攻前不能成为目标。</p>", ""};
}
Ability entryDraw() {
  return {"On entry: draw a card.", "<p><strong>登场：</strong>抽一张牌。</p>", ""};
}
Ability exhaustPing(int damage) {
  return {":lm_exhaust:: Deal " + n(damage) + " damage to an enemy unit.",
          "<p>:lm_exhaust:：对一个敌方单位造成 " + n(damage) + " 点伤害。</p>", ""};
}
Ability rally() {
  return {"Other friendly units have +1 might.", "<p>其他友方单位 :lm_might: +1。</p>",
          "<p><em>旗帜所指，众志成城。</em></p>"};
}
Ability damageSpell(int damage) {
  return {"Deal " + n(damage) + " damage to a unit.", "<p>对一个单位造成 " + n(damage) + " 点伤害。</p>", ""};
}
Ability pumpSpell(int bonus) {
  return {"A friendly unit gets +" + n(bonus) + " might this turn.",
          "<p>本回合内，一个友方单位 :lm_might: +" + n(bonus) + "。</p>", ""};
}
// Only the English text needs a plural: drawSpell(1) gives "Draw 1 card." and drawSpell(2) gives
// "Draw 2 cards.", while the Chinese wording is the same for both.
Ability drawSpell(int cards) {
  return {"Draw " + n(cards) + (cards == 1 ? " card." : " cards."), "<p>抽 " + n(cards) + " 张牌。</p>", ""};
}
Ability gearMight(int bonus) {
  return {"The equipped unit has +" + n(bonus) + " might.", "<p>装备此物的单位 :lm_might: +" + n(bonus) + "。</p>", ""};
}

// Collects the cards in catalogue order and hands out their numbers. The counter runs across all
// card types and domains, so a number says nothing about the kind of card.
struct Maker {
  std::vector<DemoCard> cards;
  int number = 0;

  // The one place where a numbered card is created; unit, spell and gear only fill in its
  // arguments. The reference it returns points into the vector and may dangle after the next card
  // is added, so callers must finish their adjustments before that. The canonical id is left empty
  // here, since DemoCatalog derives it from the slug.
  DemoCard& add(std::string slug, std::string type, std::vector<std::string> domains, std::optional<int> energy,
                std::optional<int> power, std::optional<int> might, std::string name, std::string zhName,
                const Ability& ability) {
    DemoCard card;
    card.slug = std::move(slug);
    card.cardType = std::move(type);
    card.domains = std::move(domains);
    card.energy = energy;
    card.power = power;
    card.might = might;
    card.name = std::move(name);
    card.localizedName = std::move(zhName);
    card.ability = ability.en;
    card.rulesText = ability.zh;
    card.effectText = ability.effect;
    // One text in either language is enough to count as an ability. A card with English text only
    // therefore also gets "official-structured" here, and demoCards replaces that status
    // afterwards for the two cards concerned.
    card.abilityStatus = ability.zh.empty() && ability.en.empty() ? "no-effect" : "official-structured";
    card.setCode = "kvt";
    card.variant = "standard";
    ++number;
    const std::string digits = std::to_string(number);
    // Pads to three digits: 6 becomes "006" and the id "kvt-006". The size test guards the
    // unsigned subtraction, which would wrap round for a number of four or more digits.
    card.cardNumber = std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
    card.id = "kvt-" + card.cardNumber;
    cards.push_back(std::move(card));
    return cards.back();
  }

  // Power comes last so that it can default to 0. In the list below, a trailing 1 after the
  // ability is that power, as for the Ember Drake, and not part of the ability.
  DemoCard& unit(std::string slug, std::string domain, int energy, int might, std::string name, std::string zhName,
                 const Ability& ability, int power = 0) {
    return add(std::move(slug), "unit", {std::move(domain)}, energy, power, might, std::move(name), std::move(zhName),
               ability);
  }
  // Power is 0 but might is absent, so the catalogue record shows a number for the first and null
  // for the second. Gear does the same.
  DemoCard& spell(std::string slug, std::string domain, int energy, std::string name, std::string zhName,
                  const Ability& ability) {
    return add(std::move(slug), "spell", {std::move(domain)}, energy, 0, std::nullopt, std::move(name),
               std::move(zhName), ability);
  }
  DemoCard& gear(std::string slug, std::string domain, int energy, std::string name, std::string zhName,
                 const Ability& ability) {
    return add(std::move(slug), "gear", {std::move(domain)}, energy, 0, std::nullopt, std::move(name),
               std::move(zhName), ability);
  }

  // An alternate printing shares the card identity and rules of the printing it re-illustrates.
  void alternate(const std::string& slug) {
    for (const auto& card : cards) {
      // Alternates share the slug of their original, so the variant test makes sure that the copy
      // is taken from the standard printing. A slug that matches no card adds nothing.
      if (card.slug != slug || card.variant != "standard") continue;
      // A full copy, made before the vector grows. It keeps the slug, and with it the canonical id
      // derived later, as well as subtitle, tags and texts. The counter isn't advanced: the
      // alternate of "kvt-006" is "kvt-006a".
      DemoCard alt = card;
      alt.variant = "alternate";
      alt.id = card.id + "a";
      alt.cardNumber = card.cardNumber + "a";
      cards.push_back(std::move(alt));
      // Leaving at once is required, not just quicker: push_back may move the vector's storage,
      // after which the loop's iterators would no longer be valid.
      return;
    }
  }
};

}  // namespace

// Each call builds a fresh list. The domain blocks come first with nine cards each and take
// numbers 1 to 54; runes follow with 55 to 60, legends with 61 to 64, champions with 65 to 68 and
// battlefields with 69 to 76. The starter decks refer to these cards by slug, so a renamed slug
// has to be changed there too.
std::vector<DemoCard> demoCards() {
  Maker m;
  // Ember: forges and cinders.
  m.unit("cinder-pup", "Ember", 1, 1, "Cinder Pup", "烬火幼犬", vanilla());
  m.unit("forge-apprentice", "Ember", 2, 2, "Forge Apprentice", "熔炉学徒", entryDraw());
  m.unit("ashen-raider", "Ember", 2, 2, "Ashen Raider", "灰烬掠袭者", raid(1));
  m.unit("kiln-warden", "Ember", 3, 3, "Kiln Warden", "窑炉守卫", steadfast(1));
  m.unit("slag-brute", "Ember", 4, 5, "Slag Brute", "熔渣蛮兵", vanilla());
  m.unit("ember-drake", "Ember", 5, 5, "Ember Drake", "余烬飞龙", swift(), 1);
  m.spell("flare-burst", "Ember", 2, "Flare Burst", "烈焰迸发", damageSpell(3));
  m.spell("stoke-the-coals", "Ember", 1, "Stoke the Coals", "添薪", pumpSpell(2));
  m.gear("anvil-blade", "Ember", 2, "Glowing Anvil Blade", "炽砧之刃", gearMight(2));
  // Stone: walls and patience.
  m.unit("pebble-sentry", "Stone", 1, 1, "Pebble Sentry", "卵石哨兵", steadfast(1));
  m.unit("quarry-hauler", "Stone", 2, 3, "Quarry Hauler", "采石搬运工", vanilla());
  m.unit("granite-shieldbearer", "Stone", 3, 3, "Granite Shieldbearer", "花岗岩持盾者", ward());
  m.unit("moss-tortoise", "Stone", 3, 4, "Moss-Backed Tortoise", "苔背巨龟", steadfast(2));
  m.unit("cliffside-mason", "Stone", 4, 4, "Cliffside Mason", "崖壁石匠", entryDraw());
  m.unit("basalt-colossus", "Stone", 6, 7, "Basalt Colossus", "玄武巨像", vanilla(), 1);
  m.spell("rockslide", "Stone", 3, "Rockslide", "落石", damageSpell(4));
  m.spell("bedrock-stance", "Stone", 1, "Bedrock Stance", "基岩架势", pumpSpell(3));
  m.gear("runed-pauldron", "Stone", 1, "Runed Pauldron", "符纹肩甲", gearMight(1));
  // Storm: speed and thunder.
  m.unit("gale-sprite", "Storm", 1, 1, "Gale Sprite", "疾风精灵", swift());
  m.unit("thunderhead-scout", "Storm", 2, 2, "Thunderhead Scout", "雷云斥候", raid(1));
  m.unit("squall-lancer", "Storm", 3, 3, "Squall Lancer", "骤雨枪兵", raid(2));
  m.unit("static-adept", "Storm", 3, 2, "Static Adept", "静电术士", exhaustPing(1));
  m.unit("cyclone-rider", "Storm", 4, 4, "Cyclone Rider", "旋风骑手", swift());
  m.unit("tempest-roc", "Storm", 5, 5, "Tempest Roc", "暴风巨鹏", vanilla(), 1);
  m.spell("forked-bolt", "Storm", 3, "Forked Bolt", "分叉雷击", damageSpell(3));
  m.spell("tailwind", "Storm", 1, "Tailwind", "顺风", drawSpell(1));
  m.gear("stormglass-charm", "Storm", 2, "Stormglass Charm", "风暴玻璃护符", gearMight(1));
  // Spark: light and wit.
  m.unit("lantern-wisp", "Spark", 1, 1, "Lantern Wisp", "提灯萤灵", entryDraw());
  m.unit("starlit-duelist", "Spark", 2, 2, "Starlit Duelist", "星辉决斗者", raid(1));
  m.unit("prism-fencer", "Spark", 2, 3, "Prism Fencer", "棱光剑士", vanilla());
  m.unit("glimmer-trickster", "Spark", 3, 2, "Glimmer Trickster", "微光诡术师", veil());
  m.unit("radiant-blademaster", "Spark", 4, 4, "Radiant Blademaster", "辉光剑圣", swift());
  m.unit("dawnbreaker-knight", "Spark", 5, 5, "Dawnbreaker Knight", "破晓骑士", steadfast(1), 1);
  m.spell("sparkstrike", "Spark", 1, "Sparkstrike", "星火一击", damageSpell(2));
  m.spell("flash-of-insight", "Spark", 2, "Flash of Insight", "灵光一现", drawSpell(2));
  m.gear("mirror-buckler", "Spark", 1, "Mirror Buckler", "镜面小圆盾", gearMight(1));
  // Tide: depths and currents.
  m.unit("reef-skimmer", "Tide", 1, 1, "Reef Skimmer", "礁岸掠行者", vanilla());
  m.unit("tidepool-oracle", "Tide", 2, 1, "Tidepool Oracle", "潮池先知", entryDraw());
  m.unit("kelp-strangler", "Tide", 3, 3, "Kelp Strangler", "海藻绞杀者", steadfast(1));
  m.unit("current-weaver", "Tide", 3, 2, "Current Weaver", "洋流编织者", exhaustPing(1));
  m.unit("brine-serpent", "Tide", 4, 5, "Brine Serpent", "盐潮海蛇", vanilla());
  m.unit("abyssal-leviathan", "Tide", 6, 7, "Abyssal Leviathan", "渊海巨兽", steadfast(1), 1);
  m.spell("undertow", "Tide", 2, "Undertow", "暗流", damageSpell(2));
  m.spell("ebb-and-flow", "Tide", 1, "Ebb and Flow", "潮起潮落", drawSpell(1));
  m.gear("pearl-diadem", "Tide", 2, "Pearl Diadem", "珍珠冠饰", gearMight(1));
  // Crown: banners and courts.
  m.unit("court-herald", "Crown", 1, 1, "Herald of the Court", "宫廷传令官", vanilla());
  m.unit("gilded-squire", "Crown", 2, 2, "Gilded Squire", "镀金侍从", steadfast(1));
  m.unit("royal-archer", "Crown", 3, 3, "Royal Archer", "王家弓手", exhaustPing(1));
  m.unit("banner-marshal", "Crown", 4, 4, "Banner Marshal", "旗帜元帅", rally());
  m.unit("throne-guardian", "Crown", 5, 6, "Throne Guardian", "王座守护者", ward());
  m.unit("sovereign-lion", "Crown", 6, 6, "Sovereign Lion", "君王雄狮", raid(2), 1);
  m.spell("royal-decree", "Crown", 2, "Royal Decree", "王令", drawSpell(2));
  m.spell("tribute", "Crown", 1, "Tribute", "献礼", pumpSpell(1));
  m.gear("scepter-of-accord", "Crown", 3, "Scepter of Accord", "和约权杖", gearMight(2));

  // Runes: one per domain.
  const std::vector<std::pair<std::string, std::string>> runes = {
      {"Ember", "余烬"}, {"Tide", "潮汐"}, {"Spark", "星火"}, {"Stone", "磐石"}, {"Storm", "风暴"}, {"Crown", "王冠"}};
  // The domain name gives the slug, the English name and the markup symbol, so "Ember" yields
  // "ember-rune", "Ember Rune" and ":lm_rune_ember:". The label is used for the Chinese name
  // alone.
  for (const auto& [domain, label] : runes) {
    std::string lower = domain;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char may hold.
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Energy, power and might are absent rather than 0, so they reach clients as null. Legends and
    // battlefields are made the same way.
    m.add(lower + "-rune", "rune", {domain}, std::nullopt, std::nullopt, std::nullopt, domain + " Rune", label + "符文",
          {":lm_exhaust:: Add one " + domain + " power.",
           "<p>:lm_exhaust:：获得一点 :lm_rune_" + lower + ": 符能。</p>", ""});
  }

  // Legends and champions carry a subtitle, as their full names do.
  auto legend = [&](std::string slug, std::vector<std::string> domains, std::string name, std::string subtitle,
                    std::string zhName, std::string zhSubtitle, Ability ability) {
    // The subtitle isn't an argument of add(), so it is set through the reference while that is
    // still valid. Name and subtitle are joined only in the catalogue record, as in "Vharra,
    // Forgemother".
    auto& card = m.add(std::move(slug), "legend", std::move(domains), std::nullopt, std::nullopt, std::nullopt,
                       std::move(name), std::move(zhName), ability);
    card.subtitle = std::move(subtitle);
    card.localizedSubtitle = std::move(zhSubtitle);
  };
  legend("vharra", {"Ember", "Stone"}, "Vharra", "Forgemother", "瓦拉", "锻母",
         {"Once each turn, when you play a gear, draw a card.",
          "<p><strong>每回合一次：</strong>当你打出装备时，抽一张牌。</p>", "<p><em>“炉火不熄，锻锤不停。”</em></p>"});
  legend("quillon", {"Storm", "Spark"}, "Quillon", "Skyduelist", "奎隆", "天穹决斗家",
         {"Your first unit each turn gains [Swift].", "<p>你每回合打出的第一个单位获得 [迅捷]。</p>",
          "<p><em>“先出手的人，才配谈胜负。”</em></p>"});
  legend("maren", {"Tide", "Crown"}, "Maren", "Tidecaller", "玛伦", "唤潮者",
         {"When you draw your second card each turn, a friendly unit gets +1 might.",
          "<p>每回合你抽第二张牌时，一个友方单位 :lm_might: +1。</p>", ""});
  legend("oskar", {"Ember", "Crown"}, "Oskar", "Ashen Regent", "奥斯卡", "灰烬摄政",
         {"Spells you play cost 1 less, to a minimum of 1.",
          "<p>你打出的法术少花费 :lm_energy_1:（最少为 :lm_energy_1:）。</p>", ""});

  auto champion = [&](std::string slug, std::string domain, int energy, int might, std::string name,
                      std::string subtitle, std::string zhName, std::string zhSubtitle, Ability ability) {
    // A champion costs a fixed 1 power and has a single domain, unlike the legends above, which
    // have two.
    auto& card = m.add(std::move(slug), "champion", {std::move(domain)}, energy, 1, might, std::move(name),
                       std::move(zhName), ability);
    card.subtitle = std::move(subtitle);
    card.localizedSubtitle = std::move(zhSubtitle);
    // Set on the card itself, so an alternate printing made later carries the tag as well.
    card.tags = {"champion"};
  };
  champion("brannoc", "Stone", 4, 5, "Brannoc", "Ironclad Vanguard", "布兰诺克", "铁甲先锋",
           {"[Steadfast] +2 might while defending. On entry: draw a card.",
            "<p>[坚守]：本单位防守时 :lm_might: +2。</p><p><strong>登场：</strong>抽一张牌。</p>", ""});
  champion("seline", "Storm", 3, 4, "Seline", "Stormblade", "瑟琳", "风暴之刃",
           {"[Swift] [Raid] +1 might while attacking.", "<p>[迅捷]<br>[突袭]：本单位进攻时 :lm_might: +1。</p>", ""});
  champion("coralie", "Tide", 4, 4, "Coralie", "Deepwarden", "珂拉莉", "深海守望",
           {"[Ward] When this unit defends, draw a card.", "<p>[庇护]</p><p>本单位防守时，抽一张牌。</p>", ""});
  champion("aurel", "Crown", 5, 5, "Aurel", "Lion of the Court", "奥瑞尔", "宫廷雄狮", rally());

  auto battlefield = [&](std::string slug, std::string name, std::string zhName, Ability ability) {
    // The empty list means no domain at all, and the catalogue record shows it as an empty array.
    m.add(std::move(slug), "battlefield", {}, std::nullopt, std::nullopt, std::nullopt, std::move(name),
          std::move(zhName), ability);
  };
  battlefield("smoldering-caldera", "Smoldering Caldera", "焖烧火山口",
              {"Units attacking here have +1 might.", "<p>在此处进攻的单位 :lm_might: +1。</p>", ""});
  battlefield("shattered-quarry", "Shattered Quarry", "碎裂采石场",
              {"Units defending here have +1 might.", "<p>在此处防守的单位 :lm_might: +1。</p>", ""});
  battlefield("thunder-ridge", "Thunder Ridge", "雷鸣山脊",
              {"When you conquer here, draw a card.", "<p><strong>征服：</strong>抽一张牌。</p>", ""});
  battlefield("starfall-plaza", "Starfall Plaza", "星落广场",
              {"When you hold here, gain :lm_energy_1:.", "<p><strong>据守：</strong>获得 :lm_energy_1:。</p>", ""});
  battlefield("sunken-harbor", "Sunken Harbor", "沉没港湾",
              {"Units here can't be moved by spells.", "<p>此处的单位不能被法术移动。</p>", ""});
  battlefield("gilded-colonnade", "Gilded Colonnade", "镀金柱廊",
              {"The first spell you play here each turn costs 1 less.",
               "<p>你每回合在此处打出的第一个法术少花费 :lm_energy_1:。</p>", ""});
  battlefield("crossroads-bazaar", "Crossroads Bazaar", "十字集市",
              {"When you conquer here, look at the top card of your deck.", "", ""});
  // The bazaar has English text but no Chinese, so the status chosen by add() is replaced. The
  // lambda returns nothing, hence back(), which is right only while no other card has been added
  // in between.
  m.cards.back().abilityStatus = "missing";
  // Both texts are empty here, so this battlefield stays "no-effect", in contrast to the "missing"
  // one above it.
  battlefield("misty-ford", "Misty Ford", "雾霭渡口", vanilla());

  // Cards that show the availability rules: one capped at a single copy, one for the sideboard only,
  // one banned, and two preview cards of the next set.
  auto& heart = m.gear("heart-of-the-forge", "Ember", 3, "Heart of the Forge", "熔炉之心",
                       {"Your gear costs 1 less.", "<p>你的装备少花费 :lm_energy_1:。</p>", ""});
  // A limit of the card's own. Cards that don't set one have no maxCopies field in the catalogue
  // record.
  heart.maxCopies = 1;
  auto& reserve = m.unit("wardens-reserve", "Crown", 2, 2, "Warden's Reserve", "守卫预备队", steadfast(1));
  // Zones are given by their wire names, so the spelling must match what zoneName returns. An
  // empty list, as on the other cards, leaves the field out of the record.
  reserve.allowedZones = {"sideboard"};
  auto& tithe =
      m.gear("endless-tithes", "Crown", 0, "Crown of Endless Tithes", "无尽贡赋之冠",
             {"At the start of your turn, gain :lm_energy_2:.", "<p>你的回合开始时，获得 :lm_energy_2:。</p>", ""});
  // The card stays in the catalogue and can still be looked up; both editions list it as
  // unavailable with the reason "banned".
  tithe.banned = true;
  auto& confluence = m.spell("aether-confluence", "Spark", 4, "Aether Confluence", "以太汇流",
                             {"Draw two cards, then each friendly unit gets +1 might this turn.", "", ""});
  // Set code, number and id are replaced together so that they agree. The counter has already
  // moved on, so this card and the next use up 80 and 81 without any "kvt" id carrying those
  // numbers.
  confluence.setCode = "kvp";
  confluence.cardNumber = "001";
  confluence.id = "kvp-001";
  // Any non-empty date marks a preview card: the edition builder tests only whether one is set,
  // and compares the event date with the shared constant instead.
  confluence.releaseDate = std::string(kPreviewReleaseDate);
  // This status also switches the ability language in the catalogue record from "zh-CN" to
  // "en-US", which fits a card that has only English text.
  confluence.abilityStatus = "english-fallback";
  // Safe to add only now that the previous card is finished, because this call may invalidate the
  // reference to it.
  auto& matriarch = m.unit("obsidian-matriarch", "Stone", 5, 6, "Obsidian Matriarch", "黑曜石女族长", steadfast(2));
  matriarch.setCode = "kvp";
  matriarch.cardNumber = "002";
  matriarch.id = "kvp-002";
  matriarch.releaseDate = std::string(kPreviewReleaseDate);

  // Copies are made after every adjustment above, so Brannoc's and Quillon's alternates include
  // their subtitles. The four are appended at the end and leave the order of the other cards as it
  // is.
  m.alternate("ember-drake");
  m.alternate("squall-lancer");
  m.alternate("brannoc");
  m.alternate("quillon");
  return m.cards;
}

}  // namespace lumenfall::server
