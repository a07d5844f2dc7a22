// The practice server's small parts on their own: its value checks, the listen address, the PNG writer
// and the match rules without a socket.
#include <gtest/gtest.h>
#include <zlib.h>

#include "server/catalog/card_art_png.h"
#include "server/catalog/starter_decks.h"
#include "server/core/json_checks.h"
#include "server/core/sha256.h"
#include "server/match/demo_match.h"
#include "server/practice_server.h"

namespace lumenfall::server {
namespace {

// Checks parts of the server by calling them directly. The value checks, the address parser and
// the hash each run over a table of inputs and expected results. The input is streamed into the
// failure message, so a broken row can be told from its neighbours. The PNG test reads the encoded
// bytes back at fixed offsets and inflates them with zlib. The match test drives both forms to
// their end through one command loop.
TEST(PracticeServerParts, ValueChecksMatchTheWireRules) {
  EXPECT_EQ(utf16Length("abc"), 3u);
  EXPECT_EQ(utf16Length("中文"), 2u);
  // These four bytes are one code point above U+FFFF, which takes a surrogate pair in UTF-16:
  // length 2, not 1 and not 4.
  EXPECT_EQ(utf16Length("\xF0\x9F\x98\x80"), 2u);
  // 0xC3 opens a two-byte UTF-8 sequence whose second byte is missing, so the text has no valid
  // length.
  EXPECT_FALSE(utf16Length("\xC3"));
  const std::vector<std::pair<Json, bool>> chat = {
      {"hi", true},
      {"two\nlines", true},
      {" lead", false},
      {"trail\n", false},
      {"bell\a", false},
      {"", false},
      {std::string(500, 'x'), true},
      {std::string(501, 'x'), false},
      {"\xE3\x80\x80x", false},  // an ideographic space counts as white space
  };
  for (const auto& [value, ok] : chat) EXPECT_EQ(isChatText(value), ok) << value.dump();
  // 2024 is a leap year and 2023 is not, so only the first row's 29 February exists. Year 0 is
  // refused, and so is a month without its leading zero.
  const std::vector<std::pair<Json, bool>> dates = {{"2024-02-29", true},  {"2023-02-29", false},
                                                    {"0000-01-01", false}, {"2024-13-01", false},
                                                    {"2024-1-01", false},  {"2024-04-31", false}};
  for (const auto& [value, ok] : dates) EXPECT_EQ(isCalendarDate(value), ok) << value.dump();
  // A float passes if it is whole, such as 1.0. The upper bound is 2^53 - 1, and the next integer
  // is already refused. A boolean is not taken for 1.
  const std::vector<std::pair<Json, bool>> counts = {{0, true},    {1.0, true},  {9007199254740991LL, true},
                                                     {-1, false},  {0.5, false}, {9007199254740992.0, false},
                                                     {"1", false}, {true, false}};
  for (const auto& [value, ok] : counts) EXPECT_EQ(isCount(value), ok) << value.dump();
  EXPECT_EQ(trimWhiteSpace("\xE3\x80\x80 name \t"), "name");
}

TEST(PracticeServerParts, ListenAddressesAreParsed) {
  struct Case {
    std::string text;
    bool ok;
    std::string host;
    std::uint16_t port;
  };
  const std::vector<Case> cases = {{"127.0.0.1:8787", true, "127.0.0.1", 8787},
                                   {":9000", true, "127.0.0.1", 9000},
                                   {"localhost:1", true, "127.0.0.1", 1},
                                   {"[::1]:8080", true, "::1", 8080},
                                   {"127.0.0.1", false, "", 0},
                                   {"127.0.0.1:70000", false, "", 0},
                                   {"host:port", false, "", 0}};
  for (const auto& c : cases) {
    std::string host;
    std::uint16_t port = 0;
    EXPECT_EQ(parseListenAddress(c.text, host, port), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(host, c.host) << c.text;
      EXPECT_EQ(port, c.port) << c.text;
    }
  }
}

TEST(PracticeServerParts, Sha256MatchesKnownAnswers) {
  // The published test vectors, including one longer than a block and one with a NUL byte inside.
  const std::pair<std::string, std::string> cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string("a\0b", 3), "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
  };
  for (const auto& [input, hex] : cases) {
    EXPECT_EQ(sha256Hex(input), hex) << input;
  }
  // A million bytes fill exactly 15625 blocks of 64, so the padding has to go into a block of its
  // own.
  EXPECT_EQ(sha256Hex(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(PracticeServerParts, CardArtIsAWellFormedPng) {
  const std::string png = renderCardArt(*DemoCatalog::instance().find("kvt-001"));
  // The 8-byte signature and the 25-byte IHDR chunk end at offset 33; the fixed reads below need
  // more than that.
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  // PNG stores integers with the highest byte first. The cast through unsigned char keeps bytes
  // from 0x80 up from being sign-extended into the other bits.
  auto readBigEndian = [&](std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(png[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 3]));
  };
  EXPECT_EQ(readBigEndian(16), static_cast<std::uint32_t>(kCardArtWidth));
  EXPECT_EQ(readBigEndian(20), static_cast<std::uint32_t>(kCardArtHeight));
  // IDAT must follow IHDR directly: length at 33, type at 37, data from 41.
  const std::size_t idatLength = readBigEndian(33);
  ASSERT_EQ(png.substr(37, 4), "IDAT");
  // Each row holds three bytes per pixel plus one leading filter byte.
  std::string raw(static_cast<std::size_t>(kCardArtHeight) * (kCardArtWidth * 3 + 1), '\0');
  // Passed in as the buffer's capacity and returned as the number of bytes written, so the later
  // comparison catches an image with too few rows.
  uLongf rawSize = raw.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize, reinterpret_cast<const Bytef*>(png.data() + 41),
                       idatLength),
            Z_OK);
  EXPECT_EQ(rawSize, raw.size());
  // A chunk's CRC covers its type and data but not its length, hence the start at 37 and the 4
  // extra bytes.
  const auto crc = crc32(0L, reinterpret_cast<const Bytef*>(png.data() + 37), static_cast<uInt>(idatLength + 4));
  EXPECT_EQ(readBigEndian(41 + idatLength), static_cast<std::uint32_t>(crc));
}

TEST(PracticeServerParts, ResolvingEveryPromptEndsBothMatchForms) {
  const auto& catalog = DemoCatalog::instance();
  const auto decks = starterDecks(catalog);
  const std::array<MatchSeat, 2> seats = {MatchSeat{"p-a", "Ada", starterDeckPrintings(decks[0], catalog)},
                                          MatchSeat{"p-b", "Bo", starterDeckPrintings(decks[1], catalog)}};
  for (auto form : {DemoMatch::Form::syntheticDemo, DemoMatch::Form::foundation}) {
    DemoMatch match(form, seats, 7);
    int commands = 0;
    // The cap of 500 commands turns a match that never finishes into a failed check below instead
    // of a hang.
    while (!match.ended() && commands++ < 500) {
      const auto& active = match.player(match.activeIndex());
      const Json command =
          match.prompt()
              ? Json{{"type", "respond-to-prompt"}, {"promptId", match.prompt()->id}, {"optionId", "resolve"}}
              : Json{{"type", "pass"}};
      // Read before the command is applied, because an accepted command must raise the version by
      // exactly one.
      const std::int64_t before = match.version();
      ASSERT_TRUE(match.apply(active.id, command).applied);
      EXPECT_EQ(match.version(), before + 1);
    }
    EXPECT_TRUE(match.ended());
    EXPECT_EQ(match.eventsAfter(0).back()["type"], "game-ended");
    EXPECT_EQ(match.apply("p-a", {{"type", "pass"}}).errorCode, "game_ended");
  }
}

}  // namespace
}  // namespace lumenfall::server
