// The publisher's image store: the one origin card images may be cached from, and the rule that says
// whether an address is on it. The host's image cache and the client's image address rule must agree on
// both, so both take them from here.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#ifndef LUMENFALL_IMAGE_ORIGIN
#define LUMENFALL_IMAGE_ORIGIN "https://images.lumenfall.cn"
#endif

namespace lumenfall {

inline constexpr std::string_view kAllowedImageOrigin = LUMENFALL_IMAGE_ORIGIN;

namespace core {

// What the origin rule reads of an absolute address. Each side fills it in with the URL parser whose
// reading counts there: the host with its HTTP client's, the one that connects; the client with the web
// view's rules, which its addresses follow. Letter case stays as the parser gave it.
struct AddressOrigin {
  std::string_view scheme;
  std::string_view host;
  std::uint16_t port = 0;  // the scheme's default port when the address names none
  bool hasCredentials = false;
};

namespace detail {

constexpr int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte "%XX" at `at` stands for, or -1.
constexpr int encodedByte(std::string_view text, std::size_t at) {
  if (at >= text.size() || text.size() - at < 3 || text[at] != '%') return -1;
  const int high = hexDigit(text[at + 1]);
  const int low = hexDigit(text[at + 2]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

constexpr bool isControlByte(int byte) {
  return byte < 0x20 || byte == 0x7F;
}

constexpr bool asciiEqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace detail

// A C0 or C1 control character (U+0000 to U+001F, U+007F to U+009F), written raw or percent-encoded
// ("%00", "%7f", "%C2%85").
constexpr bool containsControlCharacter(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (detail::isControlByte(byte)) return true;
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
    const int encoded = detail::encodedByte(text, i);
    if (encoded >= 0 && detail::isControlByte(encoded)) return true;
    if (encoded == 0xC2) {
      const int next = detail::encodedByte(text, i + 3);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

// An address the image cache may download from: text without any control character, raw or
// percent-encoded, that parsed (`parsed`; none when it did not) as an https address on the allowed
// origin's host (ASCII letter case aside) and port, with neither user name nor password.
//
// Control characters are refused before the parse counts, because parsers read them differently: the
// host's HTTP client stops at a NUL, the web view's parser drops tabs and line breaks. An address that
// means one thing to one side and another to the other is not an image source.
constexpr bool isAllowedImageSource(std::string_view source, const std::optional<AddressOrigin>& parsed,
                                    const AddressOrigin& allowed) {
  if (source.empty() || containsControlCharacter(source) || !parsed) return false;
  return detail::asciiEqualIgnoringCase(parsed->scheme, "https") && !parsed->hasCredentials && !parsed->host.empty() &&
         detail::asciiEqualIgnoringCase(parsed->host, allowed.host) && parsed->port == allowed.port;
}

}  // namespace core
}  // namespace lumenfall
