#include "client/cards/catalog_text_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "client/cards/catalog_fields.h"
#include "client/core/json_string.h"
#include "client/core/utf8.h"

namespace lumenfall::cards {
namespace {

using catalog_fields::place;
using core::Json;

bool isSpace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// A byte a string holds as it is: printable ASCII other than the quote and the backslash.
bool isPlain(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A cursor over the text. Every read returns false at the first thing it does not take, and the whole
// text is then left to the general reader, so nothing here has to word an error.
class TextReader {
 public:
  explicit TextReader(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  // The next character after white space, or NUL at the end.
  char peek() {
    const char* at = at_;
    while (at < end_ && isSpace(*at)) ++at;
    at_ = at;
    return at < end_ ? *at : '\0';
  }

  bool take(char expected) {
    if (peek() != expected || at_ == end_) return false;
    ++at_;
    return true;
  }

  bool atEnd() {
    peek();
    return at_ == end_;
  }

  const char* mark() const { return at_; }
  void backTo(const char* mark) { at_ = mark; }

  bool string(std::string& out) {
    if (!take('"')) return false;
    out.clear();
    while (true) {
      // The run up to the next quote or escape is taken whole, so a string is appended once or, with
      // escapes, once per run. A local cursor: the member could alias the bytes read through it, so the
      // compiler would store it back on every byte.
      const char* const run = at_;
      const char* const end = end_;
      const char* at = run;
      while (at < end) {
        if (isPlain(*at)) {
          ++at;
          continue;
        }
        if (static_cast<unsigned char>(*at) < 0x80) break;
        // The sequences the JSON library takes in a string are the well-formed ones.
        const core::Utf8Char character = core::utf8CharAt(std::string_view(at, static_cast<std::size_t>(end - at)), 0);
        if (!character.wellFormed) return false;
        at += character.size;
      }
      at_ = at;
      out.append(run, static_cast<std::size_t>(at - run));
      if (at_ == end_) return false;
      if (*at_ == '"') {
        ++at_;
        return true;
      }
      if (*at_ != '\\' || !escape(out)) return false;  // a control character or a bad escape
    }
  }

  // An integer of at most 15 digits, exact as a double, which is how the catalogue writes its numbers.
  // A fraction, an exponent or "-0" is left to the general reader, whose number rules are subtler.
  bool plainInteger(std::int64_t& out) {
    peek();
    const char* at = at_;
    const bool negative = at < end_ && *at == '-';
    if (negative) ++at;
    const char* digits = at;
    std::int64_t value = 0;
    while (at < end_ && *at >= '0' && *at <= '9' && at - digits < 16) value = value * 10 + (*at++ - '0');
    const auto count = at - digits;
    if (count == 0 || count > 15 || (*digits == '0' && count > 1) || (negative && value == 0)) return false;
    if (at < end_ && (*at == '.' || *at == 'e' || *at == 'E' || (*at >= '0' && *at <= '9'))) return false;
    at_ = at;
    out = negative ? -value : value;
    return true;
  }

  bool literal(std::string_view word) {
    peek();
    if (static_cast<std::size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // "{", each member's key into `key` and `member()` with the cursor at its value, "}".
  template <typename Member>
  bool object(std::string& key, Member&& member) {
    if (!take('{')) return false;
    if (take('}')) return true;
    do {
      if (!string(key) || !take(':') || !member()) return false;
    } while (take(','));
    return take('}');
  }

  template <typename Element>
  bool array(Element&& element) {
    if (!take('[')) return false;
    if (take(']')) return true;
    do {
      if (!element()) return false;
    } while (take(','));
    return take(']');
  }

  // Any value, parsed by the JSON library from its own text: for the fields a card keeps as JSON.
  bool json(Json& out) {
    std::string_view text;
    if (!valueText(text)) return false;
    out = Json::parse(text, nullptr, false);
    return !out.is_discarded();
  }

  // Any value, checked by the JSON library and not kept.
  bool skipValue() {
    std::string_view text;
    return valueText(text) && Json::accept(text);
  }

 private:
  // The text of the value at the cursor, found by its brackets and quotes alone; the JSON library checks
  // it. It starts as only a value can, so the library's skipping of a byte order mark cannot let one
  // through in the middle of the answer.
  bool valueText(std::string_view& out) {
    const char first = peek();
    const char* start = at_;
    if (first == '"') {
      if (!skipString()) return false;
    } else if (first == '{' || first == '[') {
      std::size_t depth = 0;
      while (at_ < end_) {
        const char c = *at_;
        if (c == '"') {
          if (!skipString()) return false;
          continue;
        }
        ++at_;
        if (c == '{' || c == '[') {
          ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
          break;
        }
      }
      if (depth != 0) return false;
    } else if (first == '-' || (first >= '0' && first <= '9') || first == 't' || first == 'f' || first == 'n') {
      while (at_ < end_ && !isSpace(*at_) && *at_ != ',' && *at_ != '}' && *at_ != ']') ++at_;
    } else {
      return false;
    }
    out = std::string_view(start, static_cast<std::size_t>(at_ - start));
    return true;
  }

  // Past the closing quote of the string at the cursor, without decoding it.
  bool skipString() {
    ++at_;
    while (at_ < end_) {
      const char c = *at_++;
      if (c == '"') return true;
      if (c == '\\') {
        if (at_ == end_) return false;
        ++at_;
      }
    }
    return false;
  }

  bool hex4(std::uint32_t& out) {
    if (end_ - at_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hexValue(*at_++);
      if (digit < 0) return false;
      out = out * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
  }

  // The escape at the cursor, decoded as the JSON library decodes it: a surrogate only as a pair.
  bool escape(std::string& out) {
    ++at_;
    if (at_ == end_) return false;
    const char letter = *at_++;
    if (const auto c = core::jsonShortEscape(letter)) {
      out += *c;
      return true;
    }
    if (letter != 'u') return false;
    std::uint32_t code = 0;
    if (!hex4(code)) return false;
    if (code >= 0xDC00 && code <= 0xDFFF) return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
      std::uint32_t low = 0;
      if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') return false;
      at_ += 2;
      if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    core::appendUtf8(out, code);
    return true;
  }

  const char* at_;
  const char* end_;
};

bool isListed(std::string_view text, std::span<const std::string_view> list) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

bool nonEmptyText(TextReader& in, std::string& out) {
  return in.string(out) && !out.empty();
}

bool optionalNonEmptyText(TextReader& in, std::optional<std::string>& out) {
  std::string text;
  if (!nonEmptyText(in, text)) return false;
  out = std::move(text);
  return true;
}

bool textList(TextReader& in, std::vector<std::string>& out) {
  return in.array([&] {
    std::string text;
    if (!nonEmptyText(in, text)) return false;
    out.push_back(std::move(text));
    return true;
  });
}

bool numberOrNull(TextReader& in, std::optional<double>& out) {
  if (in.peek() == 'n') return in.literal("null");
  std::int64_t value = 0;
  if (!in.plainInteger(value)) return false;
  out = static_cast<double>(value);
  return true;
}

bool boolean(TextReader& in, std::optional<bool>& out) {
  if (in.literal("true")) {
    out = true;
    return true;
  }
  if (!in.literal("false")) return false;
  out = false;
  return true;
}

bool allowedZones(TextReader& in, std::optional<std::vector<DeckZone>>& out) {
  std::vector<DeckZone> zones;
  std::string name;
  const bool read = in.array([&] {
    if (!in.string(name)) return false;
    const auto zone = deckZoneByName(name);
    if (!zone || std::find(zones.begin(), zones.end(), *zone) != zones.end()) return false;
    zones.push_back(*zone);
    return true;
  });
  if (!read) return false;
  out = std::move(zones);
  return true;
}

// A localisation text is taken when it is a string that passes `check` and otherwise dropped; it never
// makes the card invalid.
template <typename Check>
bool localizedText(TextReader& in, std::optional<std::string>& out, Check check) {
  if (in.peek() != '"') return in.skipValue();
  std::string text;
  if (!in.string(text)) return false;
  if (check(text)) out = std::move(text);
  return true;
}

// The provenance record. Its usual shape, the four texts once each, is read here; anything else is read
// as JSON and judged by the parsed-record check, which also decides whether it is dropped.
bool abilitySource(TextReader& in, std::optional<LocalizedAbilitySource>& out) {
  static constexpr std::array<std::string_view, 4> kKeys = {"url", "locale", "updatedAt", "syncedAt"};
  const char* start = in.mark();
  LocalizedAbilitySource source;
  const std::array<std::string*, 4> fields = {&source.url, &source.locale, &source.updatedAt, &source.syncedAt};
  unsigned seen = 0;
  std::string key;
  const bool usual = in.object(key, [&] {
    const auto found = std::find(kKeys.begin(), kKeys.end(), key);
    if (found == kKeys.end()) return false;
    const auto index = static_cast<std::size_t>(found - kKeys.begin());
    if ((seen & (1U << index)) != 0) return false;
    seen |= 1U << index;
    return in.string(*fields[index]);
  });
  if (usual && seen == 0xF) {
    if (catalog_fields::isValidAbilitySource(source)) out = std::move(source);
    return true;
  }
  in.backTo(start);
  Json value;
  if (!in.json(value)) return false;
  out = catalog_fields::readAbilitySource(value);
  return true;
}

constexpr std::uint32_t bit(std::size_t field) {
  return std::uint32_t{1} << field;
}

constexpr std::uint32_t kRequiredFields = bit(place("id")) | bit(place("canonicalCardId")) | bit(place("name")) |
                                          bit(place("fullName")) | bit(place("cardType")) | bit(place("domains")) |
                                          bit(place("tags")) | bit(place("setCode")) | bit(place("cardNumber")) |
                                          bit(place("variant")) | bit(place("imageUrl")) | bit(place("energy")) |
                                          bit(place("power")) | bit(place("might")) | bit(place("ability"));

bool readField(TextReader& in, std::size_t field, CatalogCard& card) {
  const auto nonEmpty = [](const std::string& text) { return !text.empty(); };
  switch (field) {
    case place("id"):
      return nonEmptyText(in, card.id);
    case place("canonicalCardId"):
      return nonEmptyText(in, card.canonicalCardId);
    case place("name"):
      return nonEmptyText(in, card.name);
    case place("fullName"):
      return nonEmptyText(in, card.fullName);
    case place("cardType"):
      return nonEmptyText(in, card.cardType);
    case place("domains"):
      return textList(in, card.domains);
    case place("tags"):
      return textList(in, card.tags);
    case place("setCode"):
      return nonEmptyText(in, card.setCode);
    case place("cardNumber"):
      return nonEmptyText(in, card.cardNumber);
    case place("variant"):
      return in.string(card.variant) && isListed(card.variant, catalog_fields::kVariants);
    case place("imageUrl"):
      if (in.peek() == 'n') return in.literal("null");
      return optionalNonEmptyText(in, card.imageUrl);
    case place("energy"):
      return numberOrNull(in, card.energy);
    case place("power"):
      return numberOrNull(in, card.power);
    case place("might"):
      return numberOrNull(in, card.might);
    case place("ability"):
      return in.string(card.ability);
    case place("subtitle"):
      return optionalNonEmptyText(in, card.subtitle);
    case place("localizedName"):
      return optionalNonEmptyText(in, card.localizedName);
    case place("localizedSubtitle"):
      return optionalNonEmptyText(in, card.localizedSubtitle);
    case place("allowedZones"):
      return allowedZones(in, card.allowedZones);
    case place("maxCopies"): {
      std::int64_t copies = 0;
      if (!in.plainInteger(copies) || copies < 0) return false;
      card.maxCopies = copies;
      return true;
    }
    case place("banned"):
      return boolean(in, card.banned);
    case place("available"):
      return boolean(in, card.available);
    case place("availabilityReason"):
      return optionalNonEmptyText(in, card.availabilityReason);
    case place("localizedAbilityRulesText"):
      return localizedText(in, card.localizedAbilityRulesText, nonEmpty);
    case place("localizedAbilityEffectText"):
      return localizedText(in, card.localizedAbilityEffectText, nonEmpty);
    case place("localizedAbilityLanguage"):
      return localizedText(in, card.localizedAbilityLanguage,
                           [](const std::string& text) { return isListed(text, catalog_fields::kAbilityLanguages); });
    case place("localizedAbilityStatus"):
      return localizedText(in, card.localizedAbilityStatus,
                           [](const std::string& text) { return isListed(text, catalog_fields::kAbilityStatuses); });
    case place("localizedAbilitySource"):
      return abilitySource(in, card.localizedAbilitySource);
    default:
      return false;
  }
}

// What the cards of one answer share while they are read: the key buffer, and the field found at each
// member's position in the card before. A server writes every card's members in one order, so trying
// that field first finds almost every member with one comparison instead of a search through the names.
struct CardKeys {
  static constexpr std::size_t kUnknown = catalog_fields::kKnownFields.size();

  std::string key;
  std::vector<std::size_t> fieldAt;

  std::optional<std::size_t> field(std::size_t position) {
    if (position < fieldAt.size() && fieldAt[position] != kUnknown &&
        catalog_fields::kKnownFields[fieldAt[position]] == key) {
      return fieldAt[position];
    }
    const auto found = catalog_fields::placeOf(key);
    if (position >= fieldAt.size()) fieldAt.resize(position + 1, kUnknown);
    fieldAt[position] = found.value_or(kUnknown);
    return found;
  }
};

bool readCard(TextReader& in, CardKeys& keys, CatalogCard& card) {
  std::uint32_t seen = 0;
  std::size_t position = 0;
  const bool read = in.object(keys.key, [&] {
    const auto field = keys.field(position++);
    const std::string& key = keys.key;
    if (!field) {
      // A repeated key keeps its first place and its last value in the parsed record; that case is rare
      // enough to leave to the general reader.
      if (card.otherFields.contains(key)) return false;
      Json value;
      if (!in.json(value)) return false;
      card.otherFields[key] = std::move(value);
      return true;
    }
    if ((seen & bit(*field)) != 0) return false;
    seen |= bit(*field);
    return readField(in, *field, card);
  });
  return read && (seen & kRequiredFields) == kRequiredFields;
}

// About how many cards the text holds, for allocating the list of cards once: growing it step by step
// moved every card up to a dozen times and touched twice the memory, which fresh pages make slow in the
// page. Every card has exactly one "canonicalCardId" member, and the key's quotes cannot both appear
// unescaped inside a string; a record outside the cards may add to the count, which only wastes a little.
// The scan stops at each capital I, rare in a catalogue, rather than at each quote, which opens and closes
// every key and string.
std::size_t expectedCards(std::string_view body) {
  static constexpr std::string_view kKey = R"("canonicalCardId")";
  static constexpr std::size_t kBefore = kKey.find('I');
  static constexpr std::size_t kAfter = kKey.size() - kBefore;
  std::size_t count = 0;
  for (std::size_t at = body.find('I', kBefore); at != std::string_view::npos && body.size() - at >= kAfter;
       at = body.find('I', at + 1)) {
    if (body.substr(at - kBefore, kKey.size()) == kKey) ++count;
  }
  return count;
}

}  // namespace

std::optional<CardCatalog> readCardCatalogDirect(std::string_view body) {
  TextReader in(body);
  CardCatalog catalog;
  catalog.cards.reserve(expectedCards(body));
  bool version = false;
  bool dataVersion = false;
  bool digest = false;
  bool cards = false;
  std::string key;
  CardKeys cardKeys;
  const bool read = in.object(key, [&] {
    if (key == "cards") {
      if (std::exchange(cards, true)) return false;
      return in.array([&] { return readCard(in, cardKeys, catalog.cards.emplace_back()); });
    }
    if (key == "schemaVersion") {
      std::int64_t number = 0;
      return !std::exchange(version, true) && in.plainInteger(number) && number == 1;
    }
    if (key == "dataVersion") return !std::exchange(dataVersion, true) && nonEmptyText(in, catalog.dataVersion);
    if (key == "digest") return !std::exchange(digest, true) && nonEmptyText(in, catalog.digest);
    return in.skipValue();
  });
  if (!read || !in.atEnd() || !version || !dataVersion || !digest || !cards) return std::nullopt;
  std::unordered_set<std::string_view> ids;
  ids.reserve(catalog.cards.size());
  for (const auto& card : catalog.cards) {
    if (!ids.insert(card.id).second) return std::nullopt;
  }
  return catalog;
}

}  // namespace lumenfall::cards
