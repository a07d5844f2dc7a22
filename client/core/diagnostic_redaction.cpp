#include "client/core/diagnostic_redaction.h"

#include <array>
#include <cmath>

#include "client/core/compact_json.h"
#include "client/core/utf8.h"

namespace lumenfall::core {
namespace {

constexpr std::array<std::string_view, 8> kSecretWords = {"token",  "secret",  "password", "authorization",
                                                          "apikey", "api_key", "cookie",   "session"};
constexpr std::size_t kShortestSecretWord = 5;
static_assert([] {
  for (std::string_view word : kSecretWords) {
    if (word.size() < kShortestSecretWord) return false;
  }
  return true;
}());
constexpr std::array<std::string_view, 2> kValuePrefixes = {"bearer", "basic"};
// Deeper values than this are refused whole rather than walked on a small stack.
constexpr int kMaxWalkDepth = 512;

bool isKeyChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool isQuote(char c) {
  return c == '"' || c == '\'';
}
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool startsWithIgnoringCase(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (lower(text[at + i]) != word[i]) return false;
  }
  return true;
}

bool endsUnquotedValue(std::string_view text, std::size_t at, std::size_t& length) {
  const char c = text[at];
  switch (c) {
    case '&':
    case ',':
    case ';':
    case '"':
    case '\'':
    case ']':
    case '}':
    case ')':
      length = 1;
      return true;
    default:
      break;
  }
  const Utf8Char next = utf8CharAt(text, at);
  length = next.size;
  return isWhiteSpace(next.codePoint);
}

std::size_t skipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && isBlank(text[at])) ++at;
  return at;
}

// Where a `Bearer `/`Basic ` prefix at `at` ends (after its blanks), or `at` when there is none.
std::size_t afterPrefix(std::string_view text, std::size_t at) {
  for (std::string_view prefix : kValuePrefixes) {
    if (!startsWithIgnoringCase(text, at, prefix)) continue;
    const std::size_t end = at + prefix.size();
    if (end < text.size() && isBlank(text[end])) return skipBlanks(text, end);
  }
  return at;
}

std::size_t unquotedValueEnd(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    std::size_t length = 1;
    if (endsUnquotedValue(text, at, length)) break;
    at += length;
  }
  return at;
}

// Where a value opened by `quote` at `at` ends: its closing quote (a backslash escapes the character
// after it), or the end of the text.
std::size_t quotedValueEnd(std::string_view text, std::size_t at, char quote) {
  while (at < text.size() && text[at] != quote) at += text[at] == '\\' ? 2 : 1;
  return std::min(at, text.size());
}

struct ValueMatch {
  std::size_t keptEnd;  // key, separator and blanks end here; "[redacted]" follows
  std::size_t replacedEnd;
  char quote;  // 0 when the value was not quoted
};

// The separator and value after a secret key ending at `at`, when there is one to redact.
std::optional<ValueMatch> matchValue(std::string_view text, std::size_t at) {
  std::size_t i = skipBlanks(text, at);
  if (i >= text.size() || (text[i] != ':' && text[i] != '=')) return std::nullopt;
  const std::size_t keptEnd = skipBlanks(text, i + 1);
  i = keptEnd;
  const char quote = i < text.size() && isQuote(text[i]) ? text[i] : 0;
  if (quote) ++i;
  const std::size_t valueStart = i;
  const std::size_t prefixEnd = afterPrefix(text, valueStart);
  for (std::size_t start : {prefixEnd, valueStart}) {
    if (text.substr(start).starts_with(kRedacted)) return std::nullopt;
    const std::size_t end = quote ? quotedValueEnd(text, start, quote) : unquotedValueEnd(text, start);
    if (end == start) continue;  // nothing after the prefix: the prefix word is the value
    const std::size_t replacedEnd = quote && end < text.size() ? end + 1 : end;
    return ValueMatch{keptEnd, replacedEnd, quote};
  }
  return std::nullopt;
}

// The first secret value whose key starts at or after `from`; every value there is redacted, so a text
// without one is left as it is.
std::optional<ValueMatch> nextSecretValue(std::string_view text, std::size_t from) {
  std::size_t i = from;
  while (i < text.size()) {
    if (!isKeyChar(text[i]) || (i > 0 && isKeyChar(text[i - 1]))) {
      ++i;
      continue;
    }
    std::size_t keyEnd = i;
    while (keyEnd < text.size() && isKeyChar(text[keyEnd])) ++keyEnd;
    if (!isSecretKey(text.substr(i, keyEnd - i))) {
      i = keyEnd;
      continue;
    }
    // A key in matching quotes: the quote itself must not follow a key character.
    std::size_t afterKey = keyEnd;
    if (i > 0 && isQuote(text[i - 1]) && keyEnd < text.size() && text[keyEnd] == text[i - 1] &&
        (i == 1 || !isKeyChar(text[i - 2]))) {
      afterKey = keyEnd + 1;
    }
    if (const auto match = matchValue(text, afterKey)) return match;
    i = keyEnd;
  }
  return std::nullopt;
}

std::optional<Json> walk(const Json& value, int depth) {
  if (depth > kMaxWalkDepth) return std::nullopt;
  if (value.is_string()) return Json(redactText(value.get_ref<const std::string&>()));
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& element : value) {
      auto clean = walk(element, depth + 1);
      if (!clean) return std::nullopt;
      out.push_back(std::move(*clean));
    }
    return out;
  }
  if (value.is_object()) {
    Json out = Json::object();
    for (const auto& [key, member] : value.items()) {
      if (isSecretKey(key)) {
        out[key] = std::string(kRedacted);
        continue;
      }
      auto clean = walk(member, depth + 1);
      if (!clean) return std::nullopt;
      out[key] = std::move(*clean);
    }
    return out;
  }
  if (value.is_number_float() && !std::isfinite(value.get<double>())) return Json(nullptr);
  return value;
}

}  // namespace

bool isSecretKey(std::string_view key) {
  // Every text a log keeps passes here for each of its words, most of them short: a key shorter than
  // the shortest secret word, and a place no secret word starts with, are passed over at once.
  if (key.size() < kShortestSecretWord) return false;
  for (std::size_t at = 0; at + kShortestSecretWord <= key.size(); ++at) {
    const char first = lower(key[at]);
    if (first != 't' && first != 's' && first != 'p' && first != 'a' && first != 'c') continue;
    for (std::string_view word : kSecretWords) {
      if (word[0] == first && startsWithIgnoringCase(key, at, word)) return true;
    }
  }
  return false;
}

std::string redactText(std::string_view text) {
  std::string out;
  std::size_t copied = 0;
  for (auto match = nextSecretValue(text, 0); match; match = nextSecretValue(text, copied)) {
    out.append(text.substr(copied, match->keptEnd - copied));
    if (match->quote) out += match->quote;
    out += kRedacted;
    if (match->quote) out += match->quote;
    copied = match->replacedEnd;
  }
  out.append(text.substr(copied));
  return out;
}

bool isRedacted(std::string_view text) {
  return !nextSecretValue(text, 0);
}

std::optional<Json> sanitizeValue(const Json& value) {
  return walk(value, 0);
}

Json sanitizeData(const Json& value) {
  if (!value.is_object()) return Json::object();
  auto clean = walk(value, 0);
  if (!clean || !clean->is_object()) return Json::object();
  return std::move(*clean);
}

std::string textForm(const Json& value) {
  if (value.is_string()) return redactText(value.get_ref<const std::string&>());
  const auto clean = walk(value, 0);
  if (!clean || value.is_discarded()) return std::string(kUnknownError);
  return redactText(compactJson(*clean));
}

}  // namespace lumenfall::core
