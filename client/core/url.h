// URLs as browsers parse and print them: the state-machine parser, host parsing (domains, IPv4 in all
// its number forms, IPv6), percent-encoding per component, `href` and `origin`.
//
// Hosts with non-ASCII characters would need IDNA processing, which this parser does not carry: it
// refuses them (also when they arrive percent-encoded). ASCII labels beginning "xn--" are kept as
// written, lower-cased, without decoding them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumenfall::core {

struct Url {
  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  // The serialised host: a lower-case domain, dotted IPv4, "[...]" IPv6, an opaque host, or empty.
  // None for URLs without authority ("mailto:x", "sc:/path").
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;  // never the scheme's default port
  // A URL such as "mailto:x" has one opaque path text instead of segments.
  bool hasOpaquePath = false;
  std::string opaquePath;
  std::vector<std::string> path;
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"

  bool isSpecial() const;
  bool includesCredentials() const { return !username.empty() || !password.empty(); }
  std::string href() const;
  // "scheme://host[:port]" for http, https, ws, wss and ftp; "null" for every other URL.
  std::string origin() const;
  std::string pathname() const;
  std::string hostname() const { return host.value_or(std::string()); }
  // Replaces the path as if the text had been typed as one (dot segments, encoding). A URL with an
  // opaque path keeps it.
  void setPathname(std::string_view text);
  // Changes the scheme the way assigning `protocol` does: only between special schemes (file aside)
  // or between non-special ones; a default port of the new scheme is dropped. False when refused.
  bool setScheme(std::string_view scheme);
};

// Parses UTF-8 text, relative to `base` when given. None when the text is not a valid URL.
std::optional<Url> parseUrl(std::string_view input, const Url* base = nullptr);

std::optional<std::uint16_t> defaultPort(std::string_view scheme);
bool isSpecialScheme(std::string_view scheme);

// encodeURIComponent: ASCII letters, digits and - _ . ! ~ * ' ( ) stay; every other byte of the
// UTF-8 text is percent-encoded.
std::string encodeUriComponent(std::string_view text);
// The application/x-www-form-urlencoded byte form: a space becomes "+", and everything but ASCII
// letters, digits and * - . _ is percent-encoded.
std::string formUrlEncode(std::string_view text);
// Percent-decoding as URLs do it: "%" and two hexadecimal digits become that byte; anything else stays.
std::string percentDecode(std::string_view text);

}  // namespace lumenfall::core
