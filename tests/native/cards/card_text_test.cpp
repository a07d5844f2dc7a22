/*
 * Checks how card text turns into UI nodes, from single runs up to the whole text section of a
 * card. Runs resolve character references, token codes and bracketed keywords; markup adds a small
 * set of tags around such runs. Both results are flattened by describe() into one string, so each
 * case is a pair of input and expected text. The section tests build catalogue cards with changed
 * fields and look for the region's name, its texts and its data attributes.
 */
#include "client/cards/card_text.h"

#include <gtest/gtest.h>

#include "client/ui/query.h"
#include "tests/native/cards/deck_test_cards.h"

namespace lumenfall::cards {
namespace {

using core::Json;
using testing::catalogCard;

// Elements as ⟨tag⟩…⟨/tag⟩, badges as {title}, keywords as «text», text as itself: literal markup in
// text nodes stays distinguishable from real elements.
std::string describe(const std::vector<ui::Node>& nodes) {
  std::string out;
  for (const ui::Node& node : nodes) {
    if (node.isText()) {
      out += node.text;
    } else if (node.tag == "br") {
      out += "⟨br⟩";
    } else if (const auto* cls = node.attr("class"); cls && cls->rfind("card-token", 0) == 0) {
      // Uses the badge's accessible name, not its glyph, so a case compares the full title. The
      // pointer from the condition above stays in scope for the next branch and may be null there.
      out += "{" + *node.attr("aria-label") + "}";
    } else if (cls && *cls == "card-keyword") {
      out += "«" + ui::textContent(node) + "»";
    } else {
      // Attributes of other elements are not printed; only their tag and children are compared.
      out += "⟨" + node.tag + "⟩" + describe(node.children) + "⟨/" + node.tag + "⟩";
    }
  }
  return out;
}

struct MarkupCase {
  const char* input;
  const char* shown;
};

TEST(CardTextMarkup, AllowedTagsBecomeStructureAndTheRestStaysLiteral) {
  // A tag becomes an element only if it is plain and has its partner: attributes, a missing end or
  // a stray end leave it as text. Tags are recognised before references are decoded, so &lt;p&gt;
  // gives the text <p>, never a paragraph.
  const MarkupCase cases[] = {
      {"<p>a<strong>b</strong><em>c</em></p>", "⟨p⟩a⟨strong⟩b⟨/strong⟩⟨em⟩c⟨/em⟩⟨/p⟩"},
      {"<UL><li>x</li></ul>", "⟨ul⟩⟨li⟩x⟨/li⟩⟨/ul⟩"},
      {"< p >a</ p >", "⟨p⟩a⟨/p⟩"},
      {"a<br>b<br/>c<br />d</br>", "a⟨br⟩b⟨br⟩c⟨br⟩d</br>"},
      {"<script>alert(1)</script>", "<script>alert(1)</script>"},
      {"<p class=\"x\">a</p>", "<p class=\"x\">a</p>"},
      {"<img src=x onerror=alert(1)>", "<img src=x onerror=alert(1)>"},
      {"<strong>bold at the end", "<strong>bold at the end"},
      {"<p>x<strong>y</p>", "<p>x<strong>y</p>"},
      {"<strong>a</em>b</strong>", "⟨strong⟩a</em>b⟨/strong⟩"},
      {"<p/>x", "<p/>x"},
      {"</p>x", "</p>x"},
      {"&lt;p&gt;x&lt;/p&gt;", "<p>x</p>"},
      {"a < b > c", "a < b > c"},
      {"<p>:lm_might: [Swift]</p>", "⟨p⟩{战力（:lm_might:）} «[Swift]»⟨/p⟩"},
      {"<ol><li>1<em>2", "<ol><li>1<em>2"},
  };
  for (const MarkupCase& c : cases) EXPECT_EQ(describe(renderCardMarkup(c.input)), c.shown) << c.input;
}

TEST(CardTextRun, ReferencesTokensAndKeywords) {
  // A keyword holds at most 100 characters between its brackets; with 101 the whole stays plain
  // text.
  const std::string keyword100 = "[" + std::string(100, 'k') + "]";
  const std::string keyword101 = "[" + std::string(101, 'k') + "]";
  // References are decoded once and before tokens are sought: &amp;lt; stops at &lt;, while &#58;
  // becomes a colon and completes a token. The highest code point, 1114111, is decoded, and
  // 1114112 stays as written. Unknown tokens also stay literal.
  const std::pair<std::string, std::string> cases[] = {
      {"&amp;&LT;&Gt;&quot;&apos;&nbsp;", "&<>\"'\u00A0"},
      {"&#65;&#x4e2d;&#X41;", "A中A"},
      {"&#1114111;", "\U0010FFFF"},
      {"&#1114112;&#x110000;&bogus;&#;", "&#1114112;&#x110000;&bogus;&#;"},
      {"&amp;lt;", "&lt;"},
      {":lm_energy_0::lm_energy_8:", "{:lm_energy_0:}{:lm_energy_8:}"},
      {":lm_exhaust::lm_rune_crown::lm_rune_rainbow:", "{休眠（:lm_exhaust:）}{王冠}{:lm_rune_rainbow:}"},
      {":lm_energy_9: :lm_Might: :lm_:", ":lm_energy_9: :lm_Might: :lm_:"},
      {"[坚守]：防守", "«[坚守]»：防守"},
      {keyword100, "«" + keyword100 + "»"},
      {keyword101, keyword101},
      {"[a\nb] [] [x]]", "[a\nb] [] «[x]»]"},
      {"&#58;lm_might&#58;", "{战力（:lm_might:）}"},
  };
  for (const auto& [input, shown] : cases) EXPECT_EQ(describe(renderCardTextRun(input)), shown) << input;
}

TEST(CardTextRun, BadgesCarryGlyphTitleAndShape) {
  const auto nodes = renderCardTextRun(":lm_rune_ember::lm_energy_3:");
  // Two adjacent tokens give exactly two nodes with no text between. It must hold before the
  // indexing below.
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(ui::roleOf(nodes[0]), "img");
  EXPECT_EQ(ui::textContent(nodes[0]), "余烬");
  EXPECT_EQ(*nodes[0].attr("title"), "余烬");
  EXPECT_EQ(*nodes[0].attr("class"), "card-token card-token-square");
  EXPECT_EQ(ui::textContent(nodes[1]), "3");
  EXPECT_EQ(*nodes[1].attr("class"), "card-token card-token-circle");
}

struct StatusCase {
  Json changes;
  const char* section;
  std::vector<std::string> texts;
  std::vector<std::string> absent;
};

TEST(CardTextSection, StatusChoosesTextAndNotice) {
  // An empty text shows 无 under its heading. English text appears only with the fallback status:
  // with "missing" it is withheld even though the card has it, and a card with no status counts as
  // missing.
  const StatusCase cases[] = {
      {{{"localizedAbilityStatus", "official-structured"}, {"localizedAbilityRulesText", "<p>规则</p>"}},
       "官方中文卡牌文本",
       {"规则文本", "规则", "效果文本", "无"},
       {}},
      {{{"localizedAbilityStatus", "official-accessibility-supplemented"},
        {"localizedAbilityEffectText", "效果"},
        {"ability", "English"}},
       "官方中文卡牌文本",
       {"效果"},
       {"English"}},
      {{{"localizedAbilityStatus", "english-fallback"}, {"ability", ""}},
       "卡牌英文回退文本",
       {"官方中文正文不可用，以下为英文", "规则文本", "效果文本", "无"},
       {}},
      {{{"localizedAbilityStatus", "no-effect"}}, "卡牌无效果文本", {"此牌没有规则或效果文本"}, {"规则文本"}},
      {{{"localizedAbilityStatus", "missing"}, {"ability", "English"}},
       "官方中文正文缺失",
       {"官方中文正文不可用"},
       {"English"}},
      {Json::object(), "官方中文正文缺失", {"官方中文正文不可用"}, {}},
  };
  for (const StatusCase& c : cases) {
    const ui::Node section = cardText(catalogCard("a", "A", c.changes));
    EXPECT_EQ(ui::roleOf(section), "region");
    EXPECT_EQ(ui::accessibleName(section), c.section);
    EXPECT_EQ(*section.attr("data-token-map-version"), "lumenfall.card-text-tokens.v1");
    for (const std::string& text : c.texts) EXPECT_TRUE(ui::containsText(section, text)) << c.section << " " << text;
    for (const std::string& text : c.absent) EXPECT_FALSE(ui::containsText(section, text)) << c.section << " " << text;
  }
  const ui::Node fallback = cardText(catalogCard("a", "A", {{"localizedAbilityStatus", "english-fallback"}}));
  // One 无 for the rules text and one for the effect text.
  EXPECT_EQ(ui::findAllByText(fallback, "无").size(), 2u);
  EXPECT_EQ(*cardText(catalogCard("a", "A")).attr("data-localization-status"), "missing");
}

}  // namespace
}  // namespace lumenfall::cards
