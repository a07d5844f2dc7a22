/*
 * Parses URL text into a Url and writes it back, following the state machine of the WHATWG URL
 * Standard. parseUrl decodes and cleans the text, then a Parser walks its code points, filling in
 * the scheme, authority, path, query and fragment and normalising host, port and dot segments on
 * the way. setPathname enters the same parser at the path, while setScheme swaps the scheme
 * without parsing again. The parser stores the parts already percent-encoded, so href and origin
 * mostly just join them. Host names outside ASCII are refused for special schemes, because IDNA is
 * not supported.
 */
#include "client/core/url.h"

#include <array>
#include <cstddef>
#include <cstdio>

#include "client/core/utf8.h"

namespace lumenfall::core {
namespace {

// ---- Text: code points, percent-encoding ----

constexpr char32_t kEof = 0xFFFFFFFF;

constexpr bool isAsciiDigit(char32_t c) {
  return c >= U'0' && c <= U'9';
}
constexpr bool isAsciiAlpha(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}
constexpr bool isAsciiAlphanumeric(char32_t c) {
  return isAsciiDigit(c) || isAsciiAlpha(c);
}
constexpr bool isAsciiHexDigit(char32_t c) {
  return isAsciiDigit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}
// Upper and lower case lie 32 apart ('A' is 65, 'a' is 97). Every other code point, kEof included,
// passes through unchanged.
constexpr char32_t lowerAscii(char32_t c) {
  return c >= U'A' && c <= U'Z' ? c + 32 : c;
}
// The caller must have checked isAsciiHexDigit first; any other input gives a meaningless number.
// 'F' becomes 'f' and yields 5 + 10 = 15.
constexpr unsigned hexValue(char32_t c) {
  return isAsciiDigit(c) ? c - U'0' : lowerAscii(c) - U'a' + 10;
}

// Malformed UTF-8 becomes U+FFFD, as a browser would have decoded the text before parsing it.
std::u32string decodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  // The loop moves on by the size utf8CharAt reports, so it relies on that size being at least 1
  // even for malformed bytes.
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Char next = utf8CharAt(text, at);
    out += next.codePoint;
    at += next.size;
  }
  return out;
}

std::string toUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t cp : text) appendUtf8(out, cp);
  return out;
}

// The high four bits come first: byte 0x2F gives "%2F".
void appendPercentByte(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

// Each set includes the one before it in this list, except that the query sets do not include `.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

bool inEncodeSet(char32_t c, EncodeSet set) {
  // Controls, DEL and everything beyond ASCII are encoded in every set, so the switch only has to
  // decide about 0x20 to 0x7E.
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::C0Control:
      return false;
    case EncodeSet::Fragment:
      return c == U' ' || c == U'"' || c == U'<' || c == U'>' || c == U'`';
    case EncodeSet::Query:
      return c == U' ' || c == U'"' || c == U'#' || c == U'<' || c == U'>';
    case EncodeSet::SpecialQuery:
      // The apostrophe is the one difference between the two query sets; it is encoded for special
      // schemes such as http and kept for others.
      return inEncodeSet(c, EncodeSet::Query) || c == U'\'';
    case EncodeSet::Path:
      return inEncodeSet(c, EncodeSet::Query) || c == U'?' || c == U'^' || c == U'`' || c == U'{' || c == U'}';
    case EncodeSet::Userinfo:
      return inEncodeSet(c, EncodeSet::Path) || c == U'/' || c == U':' || c == U';' || c == U'=' || c == U'@' ||
             (c >= U'[' && c <= U'^') || c == U'|';
  }
  return true;
}

// "%" is in none of the sets, so an escape already present in the text is kept and not encoded
// twice: "%20" stays "%20". A code point in the set is written as its UTF-8 bytes, so U+00E9
// becomes "%C3%A9".
void appendPercentEncoded(std::string& out, char32_t c, EncodeSet set) {
  if (!inEncodeSet(c, set)) {
    out += static_cast<char>(c);
    return;
  }
  std::string bytes;
  appendUtf8(bytes, c);
  for (const char byte : bytes) appendPercentByte(out, static_cast<unsigned char>(byte));
}

std::string percentDecodeBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An incomplete or malformed escape such as "%4" or "%zz" is copied as it stands. The index i
    // + 2 is that of the second digit, so an escape at the very end of the text still decodes.
    if (text[i] == '%' && i + 2 < text.size() && isAsciiHexDigit(static_cast<unsigned char>(text[i + 1])) &&
        isAsciiHexDigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(hexValue(static_cast<unsigned char>(text[i + 1])) << 4 |
                               hexValue(static_cast<unsigned char>(text[i + 2])));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// ---- Hosts ----

using Ipv6Address = std::array<std::uint16_t, 8>;

// One dotted part of an IPv4 host: decimal, "0x" hexadecimal or leading-zero octal.
std::optional<std::uint64_t> parseIpv4Number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  unsigned radix = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    radix = 16;
    // A bare "0x" leaves no digits behind, so the loop is skipped and the part counts as 0.
    text.remove_prefix(2);
  } else if (text.size() >= 2 && text[0] == '0') {
    // A lone "0" is too short for this branch and stays decimal. "010" reads as octal 8, and "09"
    // fails on its 9.
    radix = 8;
    text.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool digit = radix == 16   ? isAsciiHexDigit(byte)
                       : radix == 10 ? isAsciiDigit(byte)
                                     : byte >= '0' && byte <= '7';
    if (!digit) return std::nullopt;
    // Saturates well above 2^32: any such value fails the range test later all the same.
    value = value > (std::uint64_t{1} << 40) ? value : value * radix + hexValue(byte);
  }
  return value;
}

// The result holds at least one part, so callers may use back() without a check: "" gives one
// empty part, and "a." gives "a" and an empty part.
std::vector<std::string_view> splitOnDots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// Decides whether a domain must be read as an IPv4 address. The last part counts, after one
// trailing dot is ignored. All-digit parts count even when they are no valid number: "a.09" is
// then handed to parseIpv4 and refused instead of passing as a name.
bool endsInNumber(std::string_view domain) {
  auto parts = splitOnDots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  bool allDigits = !last.empty();
  for (const char c : last) allDigits = allDigits && isAsciiDigit(static_cast<unsigned char>(c));
  return allDigits || parseIpv4Number(last).has_value();
}

// Accepts one to four parts, where the last part fills all the bytes the earlier ones leave free.
// "127.1" has the parts 127 and 1 and gives 127 * 2^24 + 1, which is 127.0.0.1.
std::optional<std::uint32_t> parseIpv4(std::string_view text) {
  auto parts = splitOnDots(text);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    const auto number = parseIpv4Number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // With n parts the last may use 5 - n bytes: one part must stay below 2^32, two below 2^24, four
  // below 256. Without this test the cast at the end would silently cut high bits.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

std::string serializeIpv4(std::uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string(address >> 16 & 0xFF) + "." +
         std::to_string(address >> 8 & 0xFF) + "." + std::to_string(address & 0xFF);
}

// Reads the text between the brackets into eight 16-bit pieces. compress remembers the piece index
// just after "::", and the pieces read after it are moved to the end once the whole text has been
// seen. Exactly eight pieces are needed when there is no "::".
std::optional<Ipv6Address> parseIpv6(std::string_view text) {
  Ipv6Address address{};
  std::size_t pieceIndex = 0;
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  const auto at = [&](std::size_t i) -> char32_t {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : kEof;
  };
  if (at(0) == U':') {
    // A leading colon is allowed only as the first half of "::".
    if (at(1) != U':') return std::nullopt;
    pointer = 2;
    compress = ++pieceIndex;
  }
  while (at(pointer) != kEof) {
    if (pieceIndex == 8) return std::nullopt;
    if (at(pointer) == U':') {
      // A second "::" is refused, since the number of zeros each one stands for would be
      // ambiguous.
      if (compress) return std::nullopt;
      ++pointer;
      compress = ++pieceIndex;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && isAsciiHexDigit(at(pointer))) {
      value = value * 16 + hexValue(at(pointer));
      ++pointer;
      ++length;
    }
    if (at(pointer) == U'.') {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0) return std::nullopt;
      // The hexadecimal loop has already consumed the first decimal number, so step back and read
      // it again in base ten.
      pointer -= length;
      // Four IPv4 bytes need two free pieces, so the address may start at piece 6 at the latest.
      if (pieceIndex > 6) return std::nullopt;
      int numbersSeen = 0;
      while (at(pointer) != kEof) {
        if (numbersSeen > 0) {
          if (at(pointer) != U'.' || numbersSeen >= 4) return std::nullopt;
          ++pointer;
        }
        if (!isAsciiDigit(at(pointer))) return std::nullopt;
        std::optional<unsigned> piece;
        while (isAsciiDigit(at(pointer))) {
          const unsigned number = at(pointer) - U'0';
          if (!piece) {
            piece = number;
          } else if (*piece == 0) {
            // A further digit after a 0 means a leading zero, as in "01", which is not accepted
            // here, unlike in parseIpv4Number.
            return std::nullopt;
          } else {
            piece = *piece * 10 + number;
          }
          if (*piece > 255) return std::nullopt;
          ++pointer;
        }
        // Two numbers share a piece, the first in the high byte: for "1.2" the piece is 1 and then
        // 1 * 256 + 2 = 0x0102. The index moves on after the second and fourth number.
        address[pieceIndex] = static_cast<std::uint16_t>(address[pieceIndex] * 0x100 + *piece);
        ++numbersSeen;
        if (numbersSeen == 2 || numbersSeen == 4) ++pieceIndex;
      }
      if (numbersSeen != 4) return std::nullopt;
      break;
    }
    if (at(pointer) == U':') {
      ++pointer;
      // A single colon at the end is refused. "1::" gets past this test because its second colon
      // follows, and the next round reads that as the compression.
      if (at(pointer) == kEof) return std::nullopt;
    } else if (at(pointer) != kEof) {
      return std::nullopt;
    }
    address[pieceIndex] = static_cast<std::uint16_t>(value);
    ++pieceIndex;
  }
  if (compress) {
    // Move the pieces read after "::" to the end, last one first. For "::1" compress is 1 and
    // pieceIndex is 2, so one swap exchanges pieces 7 and 1 and leaves seven zeros followed by 1.
    std::size_t swaps = pieceIndex - *compress;
    pieceIndex = 7;
    while (pieceIndex != 0 && swaps > 0) {
      std::swap(address[pieceIndex], address[*compress + swaps - 1]);
      --pieceIndex;
      --swaps;
    }
  } else if (pieceIndex != 8) {
    return std::nullopt;
  }
  return address;
}

// Lower-case hexadecimal pieces, with the first longest run of two or more zero pieces as "::".
std::string serializeIpv6(const Ipv6Address& address) {
  std::optional<std::size_t> compress;
  // Starting at 1 keeps a single zero piece written as "0". The strict comparison below lets the
  // first of two equally long runs win.
  std::size_t bestLength = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t run = 0;
    while (i + run < 8 && address[i + run] == 0) ++run;
    if (run > bestLength) {
      bestLength = run;
      compress = i;
    }
    i += run == 0 ? 1 : run;
  }
  std::string out;
  bool ignoreZero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignoreZero && address[i] == 0) continue;
    ignoreZero = false;
    if (compress == i) {
      // Past the start, the piece before has already written one colon, so one more completes
      // "::". 1,0,0,0,0,0,0,1 is written as "1:", ":" and "1", which gives "1::1".
      out += i == 0 ? "::" : ":";
      ignoreZero = true;
      continue;
    }
    char piece[8];
    std::snprintf(piece, sizeof piece, "%x", static_cast<unsigned>(address[i]));
    out += piece;
    if (i != 7) out += ':';
  }
  return out;
}

bool isForbiddenHostCodePoint(char32_t c) {
  // The length is given because the text begins with a NUL, which would otherwise end it at once.
  static constexpr std::u32string_view kForbidden{U"\0\t\n\r #/:<>?@[\\]^|", 17};
  return kForbidden.find(c) != std::u32string_view::npos;
}

bool isForbiddenDomainCodePoint(char32_t c) {
  return isForbiddenHostCodePoint(c) || c <= 0x1F || c == U'%' || c == 0x7F;
}

// Hosts of non-special URLs are kept nearly as written: only forbidden code points fail.
std::optional<std::string> parseOpaqueHost(std::string_view text) {
  for (const char32_t c : decodeUtf8(text)) {
    if (isForbiddenHostCodePoint(c)) return std::nullopt;
  }
  std::string out;
  for (const char32_t c : decodeUtf8(text)) appendPercentEncoded(out, c, EncodeSet::C0Control);
  return out;
}

// Turns host text into its stored form, or nothing when it is invalid. Bracketed text must be IPv6
// for every scheme. Otherwise an opaque host keeps its letter case, while the host of a special
// scheme is decoded, lowered and, when it ends in a number, rewritten as a dotted IPv4 address.
std::optional<std::string> parseHost(std::string_view text, bool isOpaque) {
  if (!text.empty() && text.front() == '[') {
    if (text.size() < 2 || text.back() != ']') return std::nullopt;
    const auto address = parseIpv6(text.substr(1, text.size() - 2));
    if (!address) return std::nullopt;
    return "[" + serializeIpv6(*address) + "]";
  }
  if (isOpaque) return parseOpaqueHost(text);
  // Decoding comes before the checks, so an escaped character is held to the same rules as a plain
  // one: "%41" becomes "a", and "%2F" is refused as a slash. A "%" that is still there afterwards
  // is forbidden too.
  const std::string decoded = percentDecodeBytes(text);
  std::string domain;
  domain.reserve(decoded.size());
  for (const char c : decoded) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) return std::nullopt;  // needs IDNA, which is not supported
    if (isForbiddenDomainCodePoint(byte)) return std::nullopt;
    domain += static_cast<char>(lowerAscii(byte));
  }
  if (domain.empty()) return std::nullopt;
  // Once the last part looks numeric there is no way back to a name: "a.1" fails because "a" is
  // not a number.
  if (endsInNumber(domain)) {
    const auto address = parseIpv4(domain);
    if (!address) return std::nullopt;
    return serializeIpv4(*address);
  }
  return domain;
}

// ---- The parser ----

enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// Accepts "|" as well as ":" because typed drive letters may use either. The path state stores the
// ":" form, and that is the only one isNormalizedWindowsDriveLetter takes.
bool isWindowsDriveLetter(std::u32string_view text) {
  return text.size() == 2 && isAsciiAlpha(text[0]) && (text[1] == U':' || text[1] == U'|');
}

bool isNormalizedWindowsDriveLetter(std::string_view text) {
  return text.size() == 2 && isAsciiAlpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

// The letter must stand as a whole segment: "C:" and "C:/x" match, "C:x" does not.
bool startsWithWindowsDriveLetter(std::u32string_view text) {
  if (text.size() < 2 || !isWindowsDriveLetter(text.substr(0, 2))) return false;
  if (text.size() == 2) return true;
  const char32_t third = text[2];
  return third == U'/' || third == U'\\' || third == U'?' || third == U'#';
}

bool equalsIgnoringAsciiCase(std::string_view text, std::string_view lowerExpected) {
  if (text.size() != lowerExpected.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lowerAscii(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(lowerExpected[i])) return false;
  }
  return true;
}

// "%2e" is a dot here, so that an encoded dot segment cannot slip past path normalisation.
bool isSingleDotSegment(std::string_view segment) {
  return segment == "." || equalsIgnoringAsciiCase(segment, "%2e");
}

bool isDoubleDotSegment(std::string_view segment) {
  return segment == ".." || equalsIgnoringAsciiCase(segment, ".%2e") || equalsIgnoringAsciiCase(segment, "%2e.") ||
         equalsIgnoringAsciiCase(segment, "%2e%2e");
}

void shortenPath(Url& url) {
  if (url.scheme == "file" && url.path.size() == 1 && isNormalizedWindowsDriveLetter(url.path[0])) return;
  if (!url.path.empty()) url.path.pop_back();
}

class Parser {
 public:
  // base may be null; otherwise it is only borrowed and must stay alive until run returns.
  // stateOverride is set by setPathname, where "?" and "#" are part of the path instead of ending
  // it.
  Parser(std::u32string input, Url url, const Url* base, bool stateOverride)
      : input_(std::move(input)), url_(std::move(url)), base_(base), stateOverride_(stateOverride) {}

  std::optional<Url> run(State state);

 private:
  // Positions before the start or past the end read as kEof, which lets the states treat the end
  // of input as one more character.
  char32_t at(std::ptrdiff_t index) const {
    return index >= 0 && static_cast<std::size_t>(index) < input_.size() ? input_[index] : kEof;
  }
  // The text after the current code point, used to look ahead; fromPointer includes the current
  // one.
  std::u32string_view remaining() const {
    const auto next = static_cast<std::size_t>(pointer_ + 1);
    return next <= input_.size() ? std::u32string_view(input_).substr(next) : std::u32string_view();
  }
  std::u32string_view fromPointer() const {
    const auto here = static_cast<std::size_t>(pointer_);
    return here <= input_.size() ? std::u32string_view(input_).substr(here) : std::u32string_view();
  }
  bool special() const { return url_.isSpecial(); }
  // The answer depends on the scheme stored in url_, so a state must set the scheme before it
  // asks.
  bool isSeparator(char32_t c) const { return c == U'/' || (special() && c == U'\\'); }

  // Needs a base; the states that call it are reached only when there is one.
  void takeBaseAuthority() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
  }

  std::u32string input_;
  Url url_;
  const Url* base_;
  bool stateOverride_;
  // Signed, because a state that wants its character read again steps back by one, which at the
  // start of the input gives -1 until the loop adds one.
  std::ptrdiff_t pointer_ = 0;
  // Holds the text of the part being read. A state clears it before handing over, except for a
  // drive letter passed from FileHost to Path.
  std::u32string buffer_;
  bool atSignSeen_ = false;
  bool insideBrackets_ = false;
  bool passwordTokenSeen_ = false;
};

// Runs the state machine from the given state to the end of input, or returns nothing at the first
// error. Each round handles one code point and then advances; a state that only changes state
// decrements pointer_ first, so the next state sees the same code point. The end of input gets a
// round of its own, in which the last part is stored.
std::optional<Url> Parser::run(State state) {
  for (;;) {
    const char32_t c = at(pointer_);
    switch (state) {
      case State::SchemeStart:
        if (isAsciiAlpha(c)) {
          buffer_ += lowerAscii(c);
          state = State::Scheme;
        } else {
          state = State::NoScheme;
          --pointer_;
        }
        break;

      case State::Scheme:
        if (isAsciiAlphanumeric(c) || c == U'+' || c == U'-' || c == U'.') {
          buffer_ += lowerAscii(c);
        } else if (c == U':') {
          url_.scheme = toUtf8(buffer_);
          buffer_.clear();
          if (url_.scheme == "file") {
            state = State::File;
          } else if (special() && base_ && base_->scheme == url_.scheme) {
            state = State::SpecialRelativeOrAuthority;
          } else if (special()) {
            state = State::SpecialAuthoritySlashes;
          } else if (!remaining().empty() && remaining()[0] == U'/') {
            state = State::PathOrAuthority;
            ++pointer_;
          } else {
            url_.hasOpaquePath = true;
            state = State::OpaquePath;
          }
        } else {
          // Not a scheme after all: start again from the first code point as a relative URL.
          buffer_.clear();
          state = State::NoScheme;
          pointer_ = -1;
        }
        break;

      case State::NoScheme:
        // Relative text needs a base, and a base with an opaque path can take nothing but a new
        // fragment.
        if (!base_ || (base_->hasOpaquePath && c != U'#')) return std::nullopt;
        if (base_->hasOpaquePath) {
          url_.scheme = base_->scheme;
          url_.hasOpaquePath = true;
          url_.opaquePath = base_->opaquePath;
          url_.query = base_->query;
          url_.fragment = std::string();
          state = State::Fragment;
        } else {
          state = base_->scheme != "file" ? State::Relative : State::File;
          --pointer_;
        }
        break;

      case State::SpecialRelativeOrAuthority:
        // With a base of the same scheme, "http:x" is a relative path; two slashes are needed to
        // name a new host.
        if (c == U'/' && !remaining().empty() && remaining()[0] == U'/') {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++pointer_;
        } else {
          state = State::Relative;
          --pointer_;
        }
        break;

      case State::PathOrAuthority:
        if (c == U'/') {
          state = State::Authority;
        } else {
          state = State::Path;
          --pointer_;
        }
        break;

      case State::Relative:
        // The scheme comes first because isSeparator below reads it to decide whether a backslash
        // counts as a slash.
        url_.scheme = base_->scheme;
        if (isSeparator(c)) {
          state = State::RelativeSlash;
        } else {
          takeBaseAuthority();
          url_.path = base_->path;
          url_.query = base_->query;
          if (c == U'?') {
            url_.query = std::string();
            state = State::Query;
          } else if (c == U'#') {
            url_.fragment = std::string();
            state = State::Fragment;
          } else if (c != kEof) {
            url_.query.reset();
            // The base's last segment is replaced: "b" against "/a/c" leaves "/a" and ends as
            // "/a/b". Empty input skips this branch and keeps the base's path and query.
            shortenPath(url_);
            state = State::Path;
            --pointer_;
          }
        }
        break;

      case State::RelativeSlash:
        if (special() && (c == U'/' || c == U'\\')) {
          state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == U'/') {
          state = State::Authority;
        } else {
          takeBaseAuthority();
          state = State::Path;
          --pointer_;
        }
        break;

      case State::SpecialAuthoritySlashes:
        state = State::SpecialAuthorityIgnoreSlashes;
        if (c == U'/' && !remaining().empty() && remaining()[0] == U'/') {
          ++pointer_;
        } else {
          --pointer_;
        }
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != U'/' && c != U'\\') {
          state = State::Authority;
          --pointer_;
        }
        break;

      case State::Authority:
        if (c == U'@') {
          // Only the last "@" ends the user information; earlier ones belong to it.
          if (atSignSeen_) buffer_.insert(0, U"%40");
          atSignSeen_ = true;
          // The first ":" separates name and password, and later ones are encoded into the
          // password: "u:p:q@" gives "u" and "p%3Aq". The flag lasts across several "@", so text
          // after the first colon keeps going to the password.
          for (const char32_t codePoint : buffer_) {
            if (codePoint == U':' && !passwordTokenSeen_) {
              passwordTokenSeen_ = true;
              continue;
            }
            appendPercentEncoded(passwordTokenSeen_ ? url_.password : url_.username, codePoint, EncodeSet::Userinfo);
          }
          buffer_.clear();
        } else if (c == kEof || isSeparator(c) || c == U'?' || c == U'#') {
          if (atSignSeen_ && buffer_.empty()) return std::nullopt;
          pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
          buffer_.clear();
          state = State::Host;
        } else {
          buffer_ += c;
        }
        break;

      case State::Host:
        // Inside brackets a colon belongs to the IPv6 address, so in "[::1]:80" only the last one
        // starts the port.
        if (c == U':' && !insideBrackets_) {
          if (buffer_.empty()) return std::nullopt;
          auto host = parseHost(toUtf8(buffer_), !special());
          if (!host) return std::nullopt;
          url_.host = std::move(*host);
          buffer_.clear();
          state = State::Port;
        } else if (c == kEof || isSeparator(c) || c == U'?' || c == U'#') {
          // Step back so that PathStart sees the same "/", "?", "#" or end of input.
          --pointer_;
          if (special() && buffer_.empty()) return std::nullopt;
          auto host = parseHost(toUtf8(buffer_), !special());
          if (!host) return std::nullopt;
          url_.host = std::move(*host);
          buffer_.clear();
          state = State::PathStart;
        } else {
          if (c == U'[') insideBrackets_ = true;
          if (c == U']') insideBrackets_ = false;
          buffer_ += c;
        }
        break;

      case State::Port:
        if (isAsciiDigit(c)) {
          buffer_ += c;
        } else if (c == kEof || isSeparator(c) || c == U'?' || c == U'#') {
          if (!buffer_.empty()) {
            std::uint32_t port = 0;
            for (const char32_t digit : buffer_) {
              port = port * 10 + (digit - U'0');
              // Testing after every digit also keeps the sum from overflowing, however many digits
              // there are.
              if (port > 65535) return std::nullopt;
            }
            const auto schemeDefault = defaultPort(url_.scheme);
            if (schemeDefault && *schemeDefault == port) {
              url_.port.reset();
            } else {
              url_.port = static_cast<std::uint16_t>(port);
            }
            buffer_.clear();
          }
          state = State::PathStart;
          --pointer_;
        } else {
          return std::nullopt;
        }
        break;

      case State::File:
        url_.scheme = "file";
        url_.host = std::string();
        if (c == U'/' || c == U'\\') {
          state = State::FileSlash;
        } else if (base_ && base_->scheme == "file") {
          url_.host = base_->host;
          url_.path = base_->path;
          url_.query = base_->query;
          if (c == U'?') {
            url_.query = std::string();
            state = State::Query;
          } else if (c == U'#') {
            url_.fragment = std::string();
            state = State::Fragment;
          } else if (c != kEof) {
            url_.query.reset();
            // A path that begins with a drive letter replaces the base's path entirely; any other
            // path replaces only the last segment.
            if (!startsWithWindowsDriveLetter(fromPointer())) {
              shortenPath(url_);
            } else {
              url_.path.clear();
            }
            state = State::Path;
            --pointer_;
          }
        } else {
          state = State::Path;
          --pointer_;
        }
        break;

      case State::FileSlash:
        if (c == U'/' || c == U'\\') {
          state = State::FileHost;
        } else {
          if (base_ && base_->scheme == "file") {
            url_.host = base_->host;
            if (!startsWithWindowsDriveLetter(fromPointer()) && !base_->path.empty() &&
                isNormalizedWindowsDriveLetter(base_->path[0])) {
              url_.path.push_back(base_->path[0]);
            }
          }
          state = State::Path;
          --pointer_;
        }
        break;

      case State::FileHost:
        if (c == kEof || c == U'/' || c == U'\\' || c == U'?' || c == U'#') {
          --pointer_;
          if (isWindowsDriveLetter(buffer_)) {
            // "file://C:/x": the drive letter is the path's start; the buffer carries it there.
            state = State::Path;
          } else if (buffer_.empty()) {
            url_.host = std::string();
            state = State::PathStart;
          } else {
            auto host = parseHost(toUtf8(buffer_), false);
            if (!host) return std::nullopt;
            if (*host == "localhost") host->clear();
            url_.host = std::move(*host);
            buffer_.clear();
            state = State::PathStart;
          }
        } else {
          buffer_ += c;
        }
        break;

      case State::PathStart:
        if (special()) {
          state = State::Path;
          if (c != U'/' && c != U'\\') --pointer_;
        } else if (!stateOverride_ && c == U'?') {
          url_.query = std::string();
          state = State::Query;
        } else if (!stateOverride_ && c == U'#') {
          url_.fragment = std::string();
          state = State::Fragment;
        } else if (c != kEof) {
          state = State::Path;
          if (c != U'/') --pointer_;
        } else if (stateOverride_ && !url_.host) {
          url_.path.emplace_back();
        }
        break;

      case State::Path:
        if (c == kEof || isSeparator(c) || (!stateOverride_ && (c == U'?' || c == U'#'))) {
          // The buffer already holds percent-encoded text, so dot tests see "%2e" spelled out.
          const std::string segment = toUtf8(buffer_);
          if (isDoubleDotSegment(segment)) {
            shortenPath(url_);
            // A dot segment at the end leaves a trailing slash: "/a/.." removes "a" and adds an
            // empty segment, giving "/". When a separator follows, the next segment fills that
            // place.
            if (!isSeparator(c)) url_.path.emplace_back();
          } else if (isSingleDotSegment(segment)) {
            if (!isSeparator(c)) url_.path.emplace_back();
          } else {
            std::string piece = segment;
            // Only the first segment of a file path can be a drive letter; "C|" is stored as "C:",
            // the form the other drive tests look for.
            if (url_.scheme == "file" && url_.path.empty() && isWindowsDriveLetter(buffer_)) piece[1] = ':';
            url_.path.push_back(std::move(piece));
          }
          buffer_.clear();
          if (c == U'?') {
            url_.query = std::string();
            state = State::Query;
          } else if (c == U'#') {
            url_.fragment = std::string();
            state = State::Fragment;
          }
        } else {
          std::string encoded;
          appendPercentEncoded(encoded, c, EncodeSet::Path);
          // The encoded text is plain ASCII, so widening each byte to a code point and converting
          // back with toUtf8 loses nothing.
          for (const char byte : encoded) buffer_ += static_cast<unsigned char>(byte);
        }
        break;

      case State::OpaquePath:
        if (c == U'?') {
          url_.query = std::string();
          state = State::Query;
        } else if (c == U'#') {
          url_.fragment = std::string();
          state = State::Fragment;
        } else if (c == U' ') {
          // A space right before the query or fragment would be lost on a round trip through href.
          const auto rest = remaining();
          url_.opaquePath += !rest.empty() && (rest[0] == U'?' || rest[0] == U'#') ? "%20" : " ";
        } else if (c != kEof) {
          appendPercentEncoded(url_.opaquePath, c, EncodeSet::C0Control);
        }
        break;

      case State::Query:
        if (c == U'#' || c == kEof) {
          // The query is collected first and encoded in one go when it ends, with the set that
          // fits the scheme.
          const EncodeSet set = special() ? EncodeSet::SpecialQuery : EncodeSet::Query;
          for (const char32_t codePoint : buffer_) appendPercentEncoded(*url_.query, codePoint, set);
          buffer_.clear();
          if (c == U'#') {
            url_.fragment = std::string();
            state = State::Fragment;
          }
        } else {
          buffer_ += c;
        }
        break;

      case State::Fragment:
        if (c != kEof) appendPercentEncoded(*url_.fragment, c, EncodeSet::Fragment);
        break;
    }
    if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) break;
    ++pointer_;
  }
  // The result is moved out of the parser, so a Parser can be run only once.
  return std::move(url_);
}

// Leading and trailing C0 controls and spaces go, and tabs and newlines anywhere, before parsing.
std::u32string preprocess(std::string_view input) {
  std::u32string decoded = decodeUtf8(input);
  std::size_t start = 0;
  std::size_t end = decoded.size();
  while (start < end && decoded[start] <= 0x20) ++start;
  while (end > start && decoded[end - 1] <= 0x20) --end;
  std::u32string cleaned;
  cleaned.reserve(end - start);
  for (std::size_t i = start; i < end; ++i) {
    const char32_t c = decoded[i];
    if (c != U'\t' && c != U'\n' && c != U'\r') cleaned += c;
  }
  return cleaned;
}

}  // namespace

bool isSpecialScheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

// Used both to drop redundant ports while parsing and to drop a port that becomes redundant in
// setScheme. No value means that any port given is kept.
std::optional<std::uint16_t> defaultPort(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool Url::isSpecial() const {
  return isSpecialScheme(scheme);
}

// Each segment gets a slash in front, so one empty segment reads "/" and no segments read as an
// empty path.
std::string Url::pathname() const {
  if (hasOpaquePath) return opaquePath;
  std::string out;
  for (const auto& segment : path) {
    out += '/';
    out += segment;
  }
  return out;
}

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (includesCredentials()) {
      out += username;
      // The colon is left out with an empty password, so "u:@h" is written back as "u@h".
      if (!password.empty()) out += ":" + password;
      out += '@';
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  } else if (!hasOpaquePath && path.size() > 1 && path[0].empty()) {
    // Without "/." a path starting "//" would read back as an authority.
    out += "/.";
  }
  out += pathname();
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::string Url::origin() const {
  if (scheme == "blob") {
    const auto inner = parseUrl(pathname());
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
    return "null";
  }
  if (!isSpecial() || scheme == "file") return "null";
  std::string out = scheme + "://" + hostname();
  if (port) out += ":" + std::to_string(*port);
  return out;
}

// Replaces the path and leaves the other parts alone; a URL with an opaque path is not changed.
// "?" and "#" in the text are encoded as "%3F" and "%23", so a path cannot turn into a query or
// fragment.
void Url::setPathname(std::string_view text) {
  if (hasOpaquePath) return;
  Url copy = *this;
  // The parser appends to the path it is given, so the old segments must go first.
  copy.path.clear();
  Parser parser(preprocess(text), std::move(copy), nullptr, true);
  if (auto parsed = parser.run(State::PathStart)) *this = std::move(*parsed);
}

// Takes a bare scheme without ":", in any letter case. It returns false and leaves the URL
// untouched when the text is no scheme or the change is not allowed.
bool Url::setScheme(std::string_view text) {
  if (text.empty() || !isAsciiAlpha(static_cast<unsigned char>(text[0]))) return false;
  std::string next;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (!isAsciiAlphanumeric(byte) && c != '+' && c != '-' && c != '.') return false;
    next += static_cast<char>(lowerAscii(byte));
  }
  // A change between special and other schemes is refused, because host and path were parsed under
  // rules that differ between the two.
  if (isSpecial() != isSpecialScheme(next)) return false;
  // A file URL carries no user information or port, and a file URL with an empty host cannot
  // become one that needs a host.
  if ((includesCredentials() || port) && next == "file") return false;
  if (scheme == "file" && host && host->empty()) return false;
  scheme = std::move(next);
  if (port && defaultPort(scheme) == port) port.reset();
  return true;
}

// Without a base the text must carry its own scheme; relative text then gives no value.
std::optional<Url> parseUrl(std::string_view input, const Url* base) {
  Parser parser(preprocess(input), Url{}, base, false);
  return parser.run(State::SchemeStart);
}

// Works byte by byte, so text beyond ASCII becomes one escape per UTF-8 byte. "/" is encoded as
// well, which keeps "a/b" a single path component, "a%2Fb".
std::string encodeUriComponent(std::string_view text) {
  static constexpr std::string_view kUnreserved = "-_.!~*'()";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (isAsciiAlphanumeric(byte) || kUnreserved.find(c) != std::string_view::npos) {
      out += c;
    } else {
      appendPercentByte(out, byte);
    }
  }
  return out;
}

// Differs from encodeUriComponent in writing a space as "+" and in encoding "~", "!", "'", "(" and
// ")". A real "+" becomes "%2B", so the two stay distinct.
std::string formUrlEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == ' ') {
      out += '+';
    } else if (isAsciiAlphanumeric(byte) || c == '*' || c == '-' || c == '.' || c == '_') {
      out += c;
    } else {
      appendPercentByte(out, byte);
    }
  }
  return out;
}

// Leaves "+" as it is, so it does not fully undo formUrlEncode. The result is raw bytes and need
// not be valid UTF-8.
std::string percentDecode(std::string_view text) {
  return percentDecodeBytes(text);
}

}  // namespace lumenfall::core
