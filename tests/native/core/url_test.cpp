// URL parsing and serialisation, case by case from the parsing rules: schemes, authority, hosts,
// ports, paths, query and fragment encoding, relative references, href and origin.
#include <gtest/gtest.h>

#include "client/core/url.h"

namespace lumenfall::core {
namespace {

// One input and the exact serialised form it must give.
struct HrefCase {
  std::string_view input;
  std::string_view href;  // empty: the input must fail to parse
};

// Each accepted input is parsed, compared and parsed once more. The base applies only to the first
// parse, because an href is absolute and must stand without it.
void expectHrefs(const std::vector<HrefCase>& cases, const Url* base = nullptr) {
  for (const auto& c : cases) {
    const auto url = parseUrl(c.input, base);
    // An empty expected href means refusal. The message prints what the input was parsed as, since
    // an unexpected success is otherwise hard to trace.
    if (c.href.empty()) {
      EXPECT_FALSE(url) << c.input << " parsed as " << (url ? url->href() : "");
      continue;
    }
    ASSERT_TRUE(url) << c.input;
    EXPECT_EQ(url->href(), c.href) << c.input;
    // Serialising and parsing again is stable.
    const auto again = parseUrl(url->href());
    // A stable second round shows that the serialiser writes nothing the parser would read
    // differently, such as a path taken for a host.
    ASSERT_TRUE(again) << url->href();
    EXPECT_EQ(again->href(), url->href());
  }
}

TEST(UrlTest, SchemesAreLowerCasedAndSpecialOnesGainAnAuthority) {
  expectHrefs({
      {"HTTP://Example.COM", "http://example.com/"},
      {"https:example.com", "https://example.com/"},
      {"http:/\\/example.com/a", "http://example.com/a"},
      {"  \t http://example.com/ \n ", "http://example.com/"},
      {"ht\ntp://exa\tmple.com/p\ra", "http://example.com/pa"},
      {"ws://h", "ws://h/"},
      {"wss://h:443/x", "wss://h/x"},
      {"ftp://h:21", "ftp://h/"},
      {"a+b-c.d://x", "a+b-c.d://x"},
      {"mailto:Someone@Example.com", "mailto:Someone@Example.com"},
      {"sc:/path/to", "sc:/path/to"},
      {"sc://Host/p", "sc://Host/p"},
      {"1http://x", ""},
      {"://x", ""},
      {"", ""},
      {"example.com", ""},
      {"http://", ""},
      {"http:///", ""},
  });
}

// The last @ ends the credentials, so in a@b@h the user name is a@b and its @ is encoded. The
// first colon splits name from password, so later colons are encoded too. An empty password loses
// its colon, and credentials without a host are refused.
TEST(UrlTest, AuthorityKeepsCredentialsEncoded) {
  expectHrefs({
      {"http://user:pass@h/", "http://user:pass@h/"},
      {"http://user@h/", "http://user@h/"},
      {"http://:pass@h/", "http://:pass@h/"},
      {"http://user:@h/", "http://user@h/"},
      {"http://a@b@h/", "http://a%40b@h/"},
      {"http://a:b:c@h/", "http://a:b%3Ac@h/"},
      {"http://us er@h/", "http://us%20er@h/"},
      {"http://用户@h/", "http://%E7%94%A8%E6%88%B7@h/"},
      {"http://@h/", "http://h/"},
      {"http://user@/", ""},
      {"http://user:pass@", ""},
  });
  const auto url = parseUrl("https://u:p@h/");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->username, "u");
  EXPECT_EQ(url->password, "p");
  EXPECT_TRUE(url->includesCredentials());
}

// Decoding comes before the check: ex%41mple turns into exAmple and is lower-cased, while a%25b
// turns into a%b and is refused for its percent sign. Non-ASCII names are refused for special
// schemes, but other schemes percent-encode them and leave escapes undecoded.
TEST(UrlTest, DomainsAreDecodedLowerCasedAndChecked) {
  expectHrefs({
      {"http://EXAMPLE.com./", "http://example.com./"},
      {"http://ex%41mple.com/", "http://example.com/"},
      {"http://a..b/", "http://a..b/"},
      {"http://xn--Nxasmq6b.com/", "http://xn--nxasmq6b.com/"},
      {"http://a b/", ""},
      {"http://a<b/", ""},
      {"http://a^b/", ""},
      {"http://a|b/", ""},
      {"http://a%b/", ""},
      {"http://a%25b/", ""},
      {"http://a%00b/", ""},
      {"http://a%20b/", ""},
      {"http://%/", ""},
      {"http://exämple.com/", ""},
      {"http://ex%C3%A4mple.com/", ""},
      {"sc://a%b/", "sc://a%b/"},
      {"sc://ä/", "sc://%C3%A4/"},
      {"sc://a b/", ""},
      {"sc://a^b/", ""},
      {"sc:///x", "sc:///x"},
  });
}

TEST(UrlTest, Ipv4HostsAcceptEveryNumberForm) {
  expectHrefs({
      {"http://192.168.0.1/", "http://192.168.0.1/"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://0177.0.0.1/", "http://127.0.0.1/"},
      {"http://2130706433/", "http://127.0.0.1/"},
      {"http://0x7F000001/", "http://127.0.0.1/"},
      {"http://127.1/", "http://127.0.0.1/"},
      {"http://127.0.1/", "http://127.0.0.1/"},
      {"http://1.2.3.4./", "http://1.2.3.4/"},
      {"http://0x/", "http://0.0.0.0/"},
      {"http://1.2.3.0x/", "http://1.2.3.0/"},
      {"http://4294967295/", "http://255.255.255.255/"},
      {"http://4294967296/", ""},
      {"http://256.0.0.1/", ""},
      {"http://1.2.3.256/", ""},
      {"http://1.2.65536/", ""},
      {"http://1.2.3.4.5/", ""},
      {"http://1..2/", ""},
      {"http://09.1/", ""},
      {"http://0x1g/", "http://0x1g/"},
      {"http://1.2.3.09/", ""},
      {"http://foo.09/", ""},
      {"http://foo.0x4/", ""},
      {"http://foo.bar/", "http://foo.bar/"},
      {"http://1.2.3.4.bar/", "http://1.2.3.4.bar/"},
      {"sc://1.2/", "sc://1.2/"},
  });
}

TEST(UrlTest, Ipv6HostsAreCompressed) {
  expectHrefs({
      {"http://[::1]/", "http://[::1]/"},
      {"http://[0:0:0:0:0:0:0:1]:8080/", "http://[::1]:8080/"},
      {"http://[2001:DB8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]/"},
      {"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
      {"http://[1:0:1:0:1:0:1:0]/", "http://[1:0:1:0:1:0:1:0]/"},
      {"http://[::]/", "http://[::]/"},
      {"http://[1::]/", "http://[1::]/"},
      {"http://[0001:02:3::]/", "http://[1:2:3::]/"},
      {"http://[::ffff:192.168.1.1]/", "http://[::ffff:c0a8:101]/"},
      {"http://[::127.0.0.1]/", "http://[::7f00:1]/"},
      {"sc://[::1]/", "sc://[::1]/"},
      {"http://[1:2:3:4:5:6:7:8:9]/", ""},
      {"http://[1::2::3]/", ""},
      {"http://[:1]/", ""},
      {"http://[1:]/", ""},
      {"http://[12345::]/", ""},
      {"http://[::1.2.3]/", ""},
      {"http://[::1.2.3.4.5]/", ""},
      {"http://[::01.2.3.4]/", ""},
      {"http://[::256.0.0.1]/", ""},
      {"http://[1:2:3:4:5:6:7:1.2.3.4]/", ""},
      {"http://[::1/", ""},
      {"http://[g::1]/", ""},
  });
}

// A port is dropped only when it is the default of its own scheme, so https keeps 80. Leading
// zeros don't count, an empty port means none, and 65535 is the highest accepted.
TEST(UrlTest, PortsDropDefaultsAndRejectOutOfRange) {
  expectHrefs({
      {"http://h:80/", "http://h/"},
      {"http://h:0080/", "http://h/"},
      {"https://h:443/", "https://h/"},
      {"https://h:80/", "https://h:80/"},
      {"ws://h:80/", "ws://h/"},
      {"http://h:8080", "http://h:8080/"},
      {"http://h:/", "http://h/"},
      {"http://h:0/", "http://h:0/"},
      {"http://h:65535/", "http://h:65535/"},
      {"http://h:65536/", ""},
      {"http://h:99999999999999999999/", ""},
      {"http://h:8a/", ""},
      {"http://h:-1/", ""},
      {"http://:80/", ""},
      {"sc://h:80/", "sc://h:80/"},
      {"http://[::1]:81/", "http://[::1]:81/"},
  });
}

// Encoded dots count as dots, and ".." stops at the root. A backslash separates segments only in
// special schemes, and malformed escapes stay as they are. Without a host, a path starting with
// two slashes is written with "/." in front, or it would be read back as an authority.
TEST(UrlTest, PathsResolveDotSegmentsAndEncode) {
  expectHrefs({
      {"http://h/a/./b/../c", "http://h/a/c"},
      {"http://h/a/b/..", "http://h/a/"},
      {"http://h/a/b/.", "http://h/a/b/"},
      {"http://h/../../x", "http://h/x"},
      {"http://h/a/%2e/b/%2E%2e/c", "http://h/a/c"},
      {"http://h/a/.%2E/b", "http://h/b"},
      {"http://h\\a\\b", "http://h/a/b"},
      {"sc://h/a\\b", "sc://h/a\\b"},
      {"http://h/a b\"<>`{}^", "http://h/a%20b%22%3C%3E%60%7B%7D%5E"},
      {"http://h/卡", "http://h/%E5%8D%A1"},
      {"http://h/%zz%41", "http://h/%zz%41"},
      {"http://h/a|b[c]@:;=", "http://h/a|b[c]@:;="},
      {"http://h//a", "http://h//a"},
      {"sc:/.//p", "sc:/.//p"},
      {"sc:/a/..//p", "sc:/.//p"},
      {"sc:a b\x01"
       "c",
       "sc:a b%01c"},
      {"sc:a ?q", "sc:a%20?q"},
  });
}

// The apostrophe is encoded only in the query of special schemes. The backtick is encoded in a
// fragment but not in a query, and braces in neither. An empty query or fragment keeps its mark.
TEST(UrlTest, QueryAndFragmentUseTheirOwnEncodeSets) {
  expectHrefs({
      {"http://h/?a b\"#c d\"", "http://h/?a%20b%22#c%20d%22"},
      {"http://h/?a'b", "http://h/?a%27b"},
      {"sc://h/?a'b", "sc://h/?a'b"},
      {"http://h/?<>`{}", "http://h/?%3C%3E`{}"},
      {"http://h/#<>`{}", "http://h/#%3C%3E%60{}"},
      {"http://h/?卡#卡", "http://h/?%E5%8D%A1#%E5%8D%A1"},
      {"http://h/?#", "http://h/?#"},
      {"http://h/#a#b", "http://h/#a#b"},
      {"http://h?q", "http://h/?q"},
      {"http://h#f", "http://h/#f"},
  });
}

// "C|" is rewritten to "C:", and a drive letter is not removed by "..". The host localhost becomes
// empty, and a port is refused.
TEST(UrlTest, FileUrlsHaveEmptyOrNamedHostsAndDriveLetters) {
  expectHrefs({
      {"file:///tmp/x", "file:///tmp/x"},
      {"file://localhost/tmp", "file:///tmp"},
      {"file://LOCALHOST/tmp", "file:///tmp"},
      {"file://server/share", "file://server/share"},
      {"file:c:/x", "file:///c:/x"},
      {"file:///C|/x", "file:///C:/x"},
      {"file://C|/x", "file:///C:/x"},
      {"file:///C:/../..", "file:///C:/"},
      {"file:/x", "file:///x"},
      {"file:", "file:///"},
      {"file://h:80/", ""},
  });
}

TEST(UrlTest, RelativeReferencesResolveAgainstTheBase) {
  // The base carries credentials, a port, a query and a fragment, so each case shows which of them
  // a reference inherits. "//other/d" drops them all, and the empty reference loses only the
  // fragment. "http:d" is relative because the scheme matches, while in "https:d" the d is read as
  // a host.
  const auto base = parseUrl("http://user:pw@h:8080/a/b/c?q#f");
  ASSERT_TRUE(base);
  expectHrefs(
      {
          {"d", "http://user:pw@h:8080/a/b/d"},
          {"./d/", "http://user:pw@h:8080/a/b/d/"},
          {"../d", "http://user:pw@h:8080/a/d"},
          {"/d", "http://user:pw@h:8080/d"},
          {"\\d", "http://user:pw@h:8080/d"},
          {"//other/d", "http://other/d"},
          {"?x", "http://user:pw@h:8080/a/b/c?x"},
          {"#x", "http://user:pw@h:8080/a/b/c?q#x"},
          {"", "http://user:pw@h:8080/a/b/c?q"},
          {"http:d", "http://user:pw@h:8080/a/b/d"},
          {"https:d", "https://d/"},
          {"sc:d", "sc:d"},
      },
      &*base);
  const auto opaque = parseUrl("mailto:x");
  ASSERT_TRUE(opaque);
  // A base with an opaque path has no segments to resolve against, so it accepts a fragment and
  // refuses anything else.
  expectHrefs({{"#y", "mailto:x#y"}, {"y", ""}}, &*opaque);
  const auto fileBase = parseUrl("file:///C:/dir/file");
  ASSERT_TRUE(fileBase);
  // The drive letter survives both a path from the root and a step upwards.
  expectHrefs({{"other", "file:///C:/dir/other"}, {"/root", "file:///C:/root"}, {"..", "file:///C:/"}}, &*fileBase);
}

TEST(UrlTest, OriginsOfSpecialSchemesOnly) {
  // An origin is scheme, host and non-default port, without credentials. A blob URL takes the
  // origin of the URL in its path, and that may itself be "null".
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"https://Images.Example.com:443/a?b", "https://images.example.com"},
      {"http://h:8080/", "http://h:8080"},
      {"ws://[::1]:9/", "ws://[::1]:9"},
      {"ftp://u:p@h/", "ftp://h"},
      {"file:///x", "null"},
      {"sc://h/", "null"},
      {"mailto:x", "null"},
      {"blob:https://h:1/uuid", "https://h:1"},
      {"blob:sc://h/uuid", "null"},
  };
  for (const auto& [input, origin] : cases) {
    const auto url = parseUrl(input);
    ASSERT_TRUE(url) << input;
    EXPECT_EQ(url->origin(), origin) << input;
  }
}

TEST(UrlTest, SettersKeepTheUrlCanonical) {
  auto url = parseUrl("http://h:443/a/b?q#f");
  ASSERT_TRUE(url);
  // Port 443 is kept under http but is the default of wss, so changing the scheme must also drop
  // it.
  EXPECT_TRUE(url->setScheme("wss"));
  EXPECT_EQ(url->href(), "wss://h/a/b?q#f");
  // A special scheme can't turn into a non-special one, and "1ws" isn't a scheme name because it
  // starts with a digit.
  EXPECT_FALSE(url->setScheme("sc"));
  EXPECT_FALSE(url->setScheme("1ws"));
  // The new path goes through the same steps as a parsed one: a leading slash is added, x/..
  // cancels out and the space is encoded.
  url->setPathname("x/../y z");
  EXPECT_EQ(url->href(), "wss://h/y%20z?q#f");
  url->setPathname("");
  EXPECT_EQ(url->pathname(), "/");
  // A question mark or hash is encoded here, or it would start a query or fragment when the href
  // is parsed again.
  url->setPathname("a?b#c");
  EXPECT_EQ(url->pathname(), "/a%3Fb%23c");

  auto withCredentials = parseUrl("http://u@h/");
  ASSERT_TRUE(withCredentials);
  // File URLs have no credentials, so the change is refused while a user name is set. FTP is fine
  // and is lower-cased.
  EXPECT_FALSE(withCredentials->setScheme("file"));
  EXPECT_TRUE(withCredentials->setScheme("FTP"));
  EXPECT_EQ(withCredentials->href(), "ftp://u@h/");

  auto opaque = parseUrl("mailto:x");
  ASSERT_TRUE(opaque);
  // An opaque path can't be replaced, and the call leaves the URL as it was.
  opaque->setPathname("/y");
  EXPECT_EQ(opaque->href(), "mailto:x");
}

TEST(UrlTest, ComponentAndFormEncoding) {
  EXPECT_EQ(encodeUriComponent("aZ0-_.!~*'()"), "aZ0-_.!~*'()");
  EXPECT_EQ(encodeUriComponent("a b+c&d=e/f?卡"), "a%20b%2Bc%26d%3De%2Ff%3F%E5%8D%A1");
  EXPECT_EQ(formUrlEncode("aZ0*-._"), "aZ0*-._");
  // Form encoding differs from component encoding: a space becomes a plus, and ~ ! ' ( ) are
  // escaped.
  EXPECT_EQ(formUrlEncode("a b+~!'()"), "a+b%2B%7E%21%27%28%29");
  // Hex digits of either case decode, while an escape with bad or missing digits is copied
  // unchanged.
  EXPECT_EQ(percentDecode("%41%e5%8D%a1%zz%4"), "A卡%zz%4");
}

}  // namespace
}  // namespace lumenfall::core
