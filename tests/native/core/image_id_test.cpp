// The one image id rule, which both the host's cache and the client's image addresses use.
#include <gtest/gtest.h>

#include <string>

#include "client/core/image_id.h"

namespace lumenfall::core {
namespace {

struct IdCase {
  std::string id;
  bool valid;
};

// The byte is added at run time because a literal such as "LF\x1F01" would let the hex escape
// swallow the digits after it. The result has the tested byte in the middle, so the ends of the
// name stay valid and only that byte can cause the refusal.
std::string withByte(char byte) {
  return std::string("LF") + byte + "01";
}

TEST(ImageId, TakesOnlyNamesThatStayInsideTheCacheDirectory) {
  // The table pins the length bound at 128 against 129 characters. Dots, dashes and underscores
  // pass only between other characters, and two dots in a row fail anywhere in the name.
  const IdCase cases[] = {
      {"LF01-001", true},
      {"a", true},
      {"7", true},
      {"a.b_c-d9", true},
      {"a.b.c", true},
      {"LF01-001_a.b", true},
      {std::string(128, 'x'), true},
      {std::string(129, 'x'), false},
      {"", false},
      {".", false},
      {"..", false},
      {"...", false},
      {"LF..01", false},
      {"a..b", false},
      {"a...b", false},
      {".a", false},
      {"a.", false},
      {"-LF01", false},
      {"LF01-", false},
      {"_a", false},
      {"a_", false},
      {"LF/01", false},
      {"/LF01", false},
      {"../LF01", false},
      {"LF\\01", false},
      {"..\\LF01", false},
      {"LF 01", false},
      {" LF01", false},
      {"LF01%2F", false},
      {"LF:01", false},
      {"LF~01", false},
      {"LF+01", false},
      {"日本", false},
      {"LF01\xC2\x85", false},
      {std::string("LF\0"
                   "01",
                   5),
       false},
      {withByte('\t'), false},
      {withByte('\n'), false},
      {withByte('\r'), false},
      {withByte('\x1F'), false},
      {withByte('\x7F'), false},
      {"LF01\n", false},
  };
  for (const IdCase& c : cases) EXPECT_EQ(isValidImageId(c.id), c.valid) << c.id;
  // Evaluating the rule inside static_assert requires it to stay usable in constant expressions.
  static_assert(isValidImageId("LF01-001") && !isValidImageId(".."));
}

}  // namespace
}  // namespace lumenfall::core
