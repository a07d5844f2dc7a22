/*
 * Turns a card's raw text into UI nodes. The markup pass cuts the raw text at tag-shaped pieces
 * and keeps a stack of open elements, while the stretches between tags go to the run pass, which
 * decodes character references and then picks out badges and keywords. Cutting must come before
 * decoding, so that an escaped less-than sign ends up as a visible character and cannot open an
 * element. The card section chooses its notes and source texts by localisation status and sends
 * each text through the markup pass. Nothing is remembered between calls.
 */
#include "client/cards/card_text.h"

#include <array>

#include "client/cards/deck_rules.h"
#include "client/core/utf8.h"

namespace lumenfall::cards {
namespace {

using ui::Node;

// A new entry must fit the shape tokenShapeAt accepts (":lm_", then lower-case letters, digits or
// underscores, then ":"), or a text run never looks it up. The array size has to grow with it. The
// views point at string literals, so copies of an entry stay valid.
constexpr std::array<CardTextToken, 18> kTokens = {{
    {":lm_energy_0:", "0", ":lm_energy_0:", true},
    {":lm_energy_1:", "1", ":lm_energy_1:", true},
    {":lm_energy_2:", "2", ":lm_energy_2:", true},
    {":lm_energy_3:", "3", ":lm_energy_3:", true},
    {":lm_energy_4:", "4", ":lm_energy_4:", true},
    {":lm_energy_5:", "5", ":lm_energy_5:", true},
    {":lm_energy_6:", "6", ":lm_energy_6:", true},
    {":lm_energy_7:", "7", ":lm_energy_7:", true},
    {":lm_energy_8:", "8", ":lm_energy_8:", true},
    {":lm_might:", "⚔", "战力（:lm_might:）", false},
    {":lm_exhaust:", "↶", "休眠（:lm_exhaust:）", false},
    {":lm_rune_ember:", "余烬", "余烬", false},
    {":lm_rune_tide:", "潮汐", "潮汐", false},
    {":lm_rune_spark:", "星火", "星火", false},
    {":lm_rune_stone:", "磐石", "磐石", false},
    {":lm_rune_storm:", "风暴", "风暴", false},
    {":lm_rune_crown:", "王冠", "王冠", false},
    {":lm_rune_rainbow:", "◆", ":lm_rune_rainbow:", false},
}};

// Spelled in lower case because tagAt lower-cases the name before the lookup. A name added here
// becomes a real element that needs a closing tag; only "br" is handled as standing alone.
constexpr std::array<std::string_view, 7> kAllowedTags = {"p", "br", "ul", "ol", "li", "strong", "em"};
constexpr std::size_t kMaxKeywordUnits = 100;

bool isAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
  return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Moves by whole characters, since white space outside ASCII takes several bytes in UTF-8.
std::size_t skipWhiteSpace(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    const core::Utf8Char next = core::utf8CharAt(text, at);
    if (!core::isWhiteSpace(next.codePoint)) break;
    at += next.size;
  }
  return at;
}

// The reference starting at `at` ("&"), decoded, and the length it spans; none when it is not one.
std::optional<std::pair<std::string, std::size_t>> characterReference(std::string_view text, std::size_t at) {
  // The search runs to the next ";" however far off it is. For a bare "&" in a sentence the body
  // is then a long stretch of text, which fails the digit or name checks below, so the "&" stays
  // as written.
  const std::size_t end = text.find(';', at);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view body = text.substr(at + 1, end - at - 1);
  const std::size_t span = end - at + 1;
  if (body.size() >= 2 && body[0] == '#') {
    const bool hex = body[1] == 'x' || body[1] == 'X';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty()) return std::nullopt;
    // The range check after each digit also prevents overflow: before a multiplication the value
    // is at most 0x10FFFF, so the next one is far below the type's limit even for thousands of
    // digits.
    unsigned long long point = 0;
    for (const char c : digits) {
      if (hex ? !isHexDigit(c) : !isAsciiDigit(c)) return std::nullopt;
      // Setting bit 0x20 lower-cases a letter, so "F" and "f" both give 15. For "&#x41;" the
      // digits 4 and 1 give 4 * 16 + 1 = 65, the letter "A", with a span of 6 bytes.
      const unsigned value = isAsciiDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
      point = point * (hex ? 16 : 10) + value;
      // Beyond the last code point the reference stays as written, however long it is.
      if (point > 0x10FFFF) return std::nullopt;
    }
    std::string decoded;
    core::appendUtf8(decoded, static_cast<char32_t>(point));
    return std::make_pair(decoded, span);
  }
  const std::string name = lowerCased(body);
  if (name == "amp") return std::make_pair(std::string("&"), span);
  if (name == "lt") return std::make_pair(std::string("<"), span);
  if (name == "gt") return std::make_pair(std::string(">"), span);
  if (name == "quot") return std::make_pair(std::string("\""), span);
  if (name == "apos") return std::make_pair(std::string("'"), span);
  if (name == "nbsp") return std::make_pair(std::string("\u00A0"), span);
  return std::nullopt;
}

Node badge(const CardTextToken& token) {
  return ui::el("span",
                {ui::cls(token.circle ? "card-token card-token-circle" : "card-token card-token-square"),
                 ui::role("img"), ui::ariaLabel(std::string(token.title)), ui::title(std::string(token.title))},
                {ui::text(std::string(token.glyph))});
}

Node keyword(std::string_view text) {
  return ui::el("span", {ui::cls("card-keyword")}, {ui::text(std::string(text))});
}

// Length of a token-shaped match (":lm_" [a-z0-9_]+ ":") at `at`, or 0.
std::size_t tokenShapeAt(std::string_view text, std::size_t at) {
  // Near the end of the text the compared piece is shorter than four characters and simply
  // differs. `at` must not lie beyond the text, or compare throws.
  if (text.compare(at, 4, ":lm_") != 0) return 0;
  std::size_t i = at + 4;
  while (i < text.size() && ((text[i] >= 'a' && text[i] <= 'z') || isAsciiDigit(text[i]) || text[i] == '_')) ++i;
  // Needs at least one character between the prefix and the closing colon, so ":lm_:" is no token.
  if (i == at + 4 || i >= text.size() || text[i] != ':') return 0;
  return i - at + 1;
}

// Length of a bracketed keyword at `at`: 1 to 100 UTF-16 units without "]" or line breaks inside.
std::size_t keywordAt(std::string_view text, std::size_t at) {
  if (text[at] != '[') return 0;
  std::size_t units = 0;
  // Counts in UTF-16 units but moves in bytes, so a character outside the basic plane counts as 2.
  // Exactly 100 units still match, while "[]" and a bracket never closed give 0 and stay plain
  // text. The returned length includes both brackets.
  for (std::size_t i = at + 1; i < text.size();) {
    const char c = text[i];
    if (c == ']') return units >= 1 ? i - at + 1 : 0;
    if (c == '\r' || c == '\n') return 0;
    const core::Utf8Char next = core::utf8CharAt(text, i);
    units += next.utf16Units();
    if (units > kMaxKeywordUnits) return 0;
    i += next.size;
  }
  return 0;
}

// An element whose closing tag has not been met yet. Nodes gather in its children until it is
// closed, or until the text ends and it is dissolved into its parent.
struct OpenElement {
  std::string name;
  std::string openingTag;  // as written, for an element never closed
  std::vector<Node> children;
};

struct TagCandidate {
  std::size_t length = 0;
  bool closing = false;
  std::string name;  // lower-cased
  std::string rest;
};

// A candidate of the form `<\s*(\/?)\s*([A-Za-z][A-Za-z0-9-]*)([^<>]*)>` at `at`, if any.
std::optional<TagCandidate> tagAt(std::string_view text, std::size_t at) {
  TagCandidate tag;
  std::size_t i = skipWhiteSpace(text, at + 1);
  if (i < text.size() && text[i] == '/') {
    tag.closing = true;
    i = skipWhiteSpace(text, i + 1);
  }
  if (i >= text.size() || !isAsciiLetter(text[i])) return std::nullopt;
  const std::size_t nameStart = i;
  while (i < text.size() && (isAsciiLetter(text[i]) || isAsciiDigit(text[i]) || text[i] == '-')) ++i;
  tag.name = lowerCased(text.substr(nameStart, i - nameStart));
  const std::size_t restStart = i;
  while (i < text.size() && text[i] != '<' && text[i] != '>') ++i;
  // A second "<" before any ">" spoils the candidate. The caller then goes on from the next
  // character, so the later "<" gets its own chance to start a tag.
  if (i >= text.size() || text[i] != '>') return std::nullopt;
  tag.rest = std::string(text.substr(restStart, i - restStart));
  tag.length = i - at + 1;
  return tag;
}

// Whether the rest is a self-closing mark, or none when it holds more than white space and one final "/".
std::optional<bool> plainRest(std::string_view rest) {
  // Collects everything that is not white space: nothing means a plain tag, a single "/" a
  // self-closing one. An attribute leaves other characters behind and gives none, which makes the
  // caller show the whole tag as text.
  std::string marks;
  for (std::size_t i = 0; i < rest.size();) {
    const core::Utf8Char next = core::utf8CharAt(rest, i);
    if (!core::isWhiteSpace(next.codePoint)) marks += rest.substr(i, next.size);
    i += next.size;
  }
  if (marks.empty()) return false;
  if (marks == "/") return true;
  return std::nullopt;
}

bool isAllowedTag(std::string_view name) {
  for (const std::string_view allowed : kAllowedTags) {
    if (allowed == name) return true;
  }
  return false;
}

void appendAll(std::vector<Node>& to, std::vector<Node> nodes) {
  for (Node& node : nodes) to.push_back(std::move(node));
}

// A labelled block that is kept even without text, so that an absent or empty text shows the "无"
// line under its heading.
Node part(std::string_view label, const std::optional<std::string>& text) {
  std::vector<Node> children{ui::el("h4", {}, {ui::text(std::string(label))})};
  if (!text || text->empty()) {
    children.push_back(ui::el("p", {ui::cls("card-text-empty")}, {ui::text("无")}));
  } else {
    children.push_back(ui::el("div", {ui::cls("card-text-body")}, renderCardMarkup(*text)));
  }
  return ui::el("div", {ui::cls("card-text-part")}, std::move(children));
}

}  // namespace

std::optional<CardTextToken> findCardTextToken(std::string_view text) {
  for (const CardTextToken& token : kTokens) {
    if (token.token == text) return token;
  }
  return std::nullopt;
}

// Goes over the input once and never rereads what it has written, so "&amp;lt;" becomes "&lt;" and
// is not decoded further. An "&" that starts no known reference is copied like any other byte.
std::string decodeCharacterReferences(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '&') {
      if (auto reference = characterReference(text, i)) {
        decoded += reference->first;
        i += reference->second;
        continue;
      }
    }
    decoded += text[i++];
  }
  return decoded;
}

// Works on decoded text, so a token or bracket written with character references is recognised
// too. Ordinary text gathers in `plain` and is flushed before each badge or keyword, which keeps
// the nodes in reading order.
std::vector<Node> renderCardTextRun(std::string_view raw) {
  const std::string text = decodeCharacterReferences(raw);
  std::vector<Node> nodes;
  std::string plain;
  const auto flush = [&] {
    if (!plain.empty()) nodes.push_back(ui::text(std::move(plain)));
    // A moved-from string has no specified content, so it is cleared before it is filled again.
    plain.clear();
  };
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t length = tokenShapeAt(text, i)) {
      const std::string_view match = std::string_view(text).substr(i, length);
      if (const auto token = findCardTextToken(match)) {
        flush();
        nodes.push_back(badge(*token));
      } else {
        // An unknown token is taken whole, its closing colon included, and joins the surrounding
        // text instead of splitting it into separate nodes.
        plain += match;
      }
      i += length;
      continue;
    }
    if (const std::size_t length = keywordAt(text, i)) {
      flush();
      nodes.push_back(keyword(std::string_view(text).substr(i, length)));
      i += length;
      continue;
    }
    // Copying byte by byte keeps UTF-8 intact: matches start only at ":" or "[", which never occur
    // inside a multi-byte character.
    plain += text[i++];
  }
  flush();
  return nodes;
}

std::vector<Node> renderCardMarkup(std::string_view text) {
  std::vector<Node> top;
  std::vector<OpenElement> open;
  // Looked up afresh at each use, because pushing to or popping from `open` changes the target and
  // can move the elements a reference would point into.
  const auto container = [&]() -> std::vector<Node>& { return open.empty() ? top : open.back().children; };
  const auto literal = [&](std::string_view written) { container().push_back(ui::text(std::string(written))); };

  std::size_t runStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '<') continue;
    const std::optional<TagCandidate> tag = tagAt(text, i);
    if (!tag) continue;
    if (i > runStart) appendAll(container(), renderCardTextRun(text.substr(runStart, i - runStart)));
    const std::string_view written = text.substr(i, tag->length);
    // Stops on the tag's last byte because the loop adds one more; the next run starts right after
    // the tag.
    i += tag->length - 1;
    runStart = i + 1;

    const std::optional<bool> selfClosing = plainRest(tag->rest);
    if (!isAllowedTag(tag->name) || !selfClosing) {
      literal(written);
    } else if (tag->name == "br") {
      if (tag->closing) {
        literal(written);
      } else {
        container().push_back(ui::el("br"));
      }
    } else if (tag->closing) {
      // Only the innermost element can be closed. With a ul holding an open li, a closing ul tag
      // is shown as text, and both elements then stay open to the end.
      if (!open.empty() && open.back().name == tag->name) {
        OpenElement closed = std::move(open.back());
        // Popped before the finished node is added, so that container() now means the parent.
        open.pop_back();
        container().push_back(ui::el(closed.name, {}, std::move(closed.children)));
      } else {
        literal(written);
      }
    } else if (*selfClosing) {
      literal(written);
    } else {
      open.push_back({tag->name, std::string(written), {}});
    }
  }
  if (runStart < text.size()) appendAll(container(), renderCardTextRun(text.substr(runStart)));
  // Dissolves what was never closed, innermost first. Each opening tag returns as text, followed
  // by the children gathered so far, at the end of its parent, which is where the element stood.
  // Badges, keywords and closed elements inside survive.
  while (!open.empty()) {
    OpenElement unclosed = std::move(open.back());
    open.pop_back();
    container().push_back(ui::text(std::move(unclosed.openingTag)));
    appendAll(container(), std::move(unclosed.children));
  }
  return top;
}

Node cardText(const CatalogCard& card) {
  // A card without a status is treated as "missing", and any status not named below ends in the
  // same last branch.
  const std::string status = card.localizedAbilityStatus.value_or("missing");
  std::string sectionName;
  std::vector<Node> content;
  if (status == "official-structured" || status == "official-accessibility-supplemented") {
    sectionName = "官方中文卡牌文本";
    content.push_back(part("规则文本", card.localizedAbilityRulesText));
    content.push_back(part("效果文本", card.localizedAbilityEffectText));
  } else if (status == "english-fallback") {
    sectionName = "卡牌英文回退文本";
    content.push_back(ui::el("p", {ui::cls("card-text-note")}, {ui::text("官方中文正文不可用，以下为英文")}));
    content.push_back(part("规则文本", card.ability));
    // There is no English effect text to show, so this part always reads "无".
    content.push_back(part("效果文本", std::nullopt));
  } else if (status == "no-effect") {
    sectionName = "卡牌无效果文本";
    content.push_back(ui::el("p", {ui::cls("card-text-note")}, {ui::text("此牌没有规则或效果文本")}));
  } else {
    sectionName = "官方中文正文缺失";
    content.push_back(ui::el("p", {ui::cls("card-text-note")}, {ui::text("官方中文正文不可用")}));
  }
  return ui::el("section",
                {ui::cls("card-text"), ui::ariaLabel(sectionName),
                 ui::attr("data-token-map-version", std::string(kCardTextTokensVersion)),
                 ui::attr("data-localization-status", status)},
                std::move(content));
}

}  // namespace lumenfall::cards
