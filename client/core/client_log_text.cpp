#include "client/core/client_log_text.h"

#include <algorithm>
#include <string>

#include "client/core/client_log.h"
#include "client/core/diagnostic_redaction.h"
#include "client/core/iso_time.h"
#include "client/core/json_string.h"
#include "client/core/utf8.h"

namespace lumenfall::core {
namespace {

// Deeper data is left to the general reader, which knows the walk's own limit.
constexpr int kMaxDepth = 32;
// Integers of up to 15 digits are doubles exactly, so writing them back gives the same digits.
constexpr std::size_t kMaxIntegerDigits = 15;

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// The one form a JSON string is written in (see json_string.h) for a control character.
bool isWrittenAsShortEscape(unsigned code) {
  return code == '\b' || code == '\f' || code == '\n' || code == '\r' || code == '\t';
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool atEnd() const { return at_ == text_.size(); }
  std::size_t position() const { return at_; }

  bool eat(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  bool eat(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // A string as the log writes one: the only escapes are \" \\ and a control character's one form, and
  // the text is well-formed UTF-8. `out` is its decoded text: a view of the input when it has no
  // escape, else of `decoded`.
  bool string(std::string_view& out, std::string& decoded) {
    if (!eat('"')) return false;
    const std::size_t start = at_;
    bool escaped = false;
    decoded.clear();
    while (at_ < text_.size()) {
      std::size_t run = at_;
      while (run < text_.size()) {
        const auto byte = static_cast<unsigned char>(text_[run]);
        if (byte == '"' || byte == '\\' || byte < 0x20) break;
        if (byte < 0x80) {
          ++run;
          continue;
        }
        const Utf8Char c = utf8CharAt(text_, run);
        if (!c.wellFormed) return false;
        run += c.size;
      }
      if (escaped) decoded.append(text_.substr(at_, run - at_));
      at_ = run;
      if (at_ >= text_.size() || static_cast<unsigned char>(text_[at_]) < 0x20) return false;
      if (text_[at_] == '"') {
        out = escaped ? std::string_view(decoded) : text_.substr(start, at_ - start);
        ++at_;
        return true;
      }
      if (!escaped) decoded.assign(text_.substr(start, at_ - start));
      escaped = true;
      if (!escape(decoded)) return false;
    }
    return false;
  }

  // A record that sanitising leaves as it is, written compactly, with integers only.
  bool sanitisedValue(int depth) {
    if (depth > kMaxDepth || at_ >= text_.size()) return false;
    switch (text_[at_]) {
      case '{':
        return sanitisedRecord(depth);
      case '[': {
        ++at_;
        if (eat(']')) return true;
        do {
          if (!sanitisedValue(depth + 1)) return false;
        } while (eat(','));
        return eat(']');
      }
      case '"': {
        std::string_view text;
        return string(text, scratch_) && isRedacted(text);
      }
      case 't':
        return eat("true");
      case 'f':
        return eat("false");
      case 'n':
        return eat("null");
      default:
        return integer();
    }
  }

  bool sanitisedRecord(int depth) {
    if (!eat('{')) return false;
    if (eat('}')) return true;
    std::vector<std::string> keys;
    do {
      std::string_view key;
      if (!string(key, scratch_) || !eat(':')) return false;
      // A repeated key is read differently by different readers: the general one decides.
      if (std::find(keys.begin(), keys.end(), key) != keys.end()) return false;
      keys.emplace_back(key);
      if (isSecretKey(key)) {
        if (!eat("\"[redacted]\"")) return false;
      } else if (!sanitisedValue(depth + 1)) {
        return false;
      }
    } while (eat(','));
    return eat('}');
  }

 private:
  bool escape(std::string& out) {
    if (at_ + 1 >= text_.size()) return false;
    const char letter = text_[at_ + 1];
    at_ += 2;
    // The writer never escapes a slash.
    if (const auto c = jsonShortEscape(letter); c && letter != '/') {
      out += *c;
      return true;
    }
    // Only \u00XX in lower case for a control character without a short form.
    if (letter != 'u' || at_ + 4 > text_.size() || text_.substr(at_, 2) != "00" || !isHexDigit(text_[at_ + 2]) ||
        !isHexDigit(text_[at_ + 3])) {
      return false;
    }
    const auto digit = [](char c) { return static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10); };
    const unsigned code = digit(text_[at_ + 2]) * 16 + digit(text_[at_ + 3]);
    if (code >= 0x20 || isWrittenAsShortEscape(code)) return false;
    out += static_cast<char>(code);
    at_ += 4;
    return true;
  }

  // -?(0|[1-9][0-9]*) with at most 15 digits, and not -0.
  bool integer() {
    const bool negative = eat('-');
    const std::size_t digits = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    const std::size_t count = at_ - digits;
    if (count == 0 || count > kMaxIntegerDigits) return false;
    if (text_[digits] == '0' && (count > 1 || negative)) return false;
    // A fraction or an exponent makes a double, whose written form may differ from the text.
    return at_ >= text_.size() || (text_[at_] != '.' && text_[at_] != 'e' && text_[at_] != 'E');
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string scratch_;
};

// A text that normalising keeps as it is: redacted already and within `maxUnits` UTF-16 units.
bool isNormalisedText(std::string_view text, std::size_t maxUnits) {
  return utf16Prefix(text, maxUnits).size() == text.size() && isRedacted(text);
}

bool canonicalEntry(Reader& reader, std::string& decoded) {
  std::string_view text;
  if (!reader.eat(R"({"at":)") || !reader.string(text, decoded) || !parseIsoTime(text)) return false;
  if (!reader.eat(R"(,"level":)") || !reader.string(text, decoded) || !logLevelFromName(text)) return false;
  if (!reader.eat(R"(,"source":)") || !reader.string(text, decoded) || !isNormalisedText(text, kClientLogSourceUnits)) {
    return false;
  }
  if (!reader.eat(R"(,"message":)") || !reader.string(text, decoded) ||
      !isNormalisedText(text, kClientLogMessageUnits)) {
    return false;
  }
  if (reader.eat(R"(,"data":)")) {
    const std::size_t start = reader.position();
    if (!reader.sanitisedRecord(0) || reader.position() - start > kClientLogMaxDataBytes) return false;
  }
  return reader.eat('}');
}

}  // namespace

std::optional<std::vector<std::string_view>> readCanonicalClientLog(std::string_view stored) {
  Reader reader(stored);
  std::vector<std::string_view> entries;
  std::string decoded;
  if (!reader.eat('[')) return std::nullopt;
  if (!reader.eat(']')) {
    do {
      const std::size_t start = reader.position();
      if (!canonicalEntry(reader, decoded)) return std::nullopt;
      entries.push_back(stored.substr(start, reader.position() - start));
    } while (reader.eat(','));
    if (!reader.eat(']')) return std::nullopt;
  }
  if (!reader.atEnd()) return std::nullopt;
  return entries;
}

}  // namespace lumenfall::core
