// Redaction of diagnostic text, sanitising of diagnostic data and the compact JSON both are kept in.
#include <gtest/gtest.h>

#include "client/core/compact_json.h"
#include "client/core/diagnostic_redaction.h"

namespace lumenfall::core {
namespace {

TEST(DiagnosticRedactionTest, RedactsTheValueOfEverySecretKey) {
  struct Case {
    std::string_view input;
    std::string_view output;
  };
  // Any blank, quote, comma, semicolon, ampersand or closing bracket ends an unquoted value, the
  // ideographic space included. Only one separator is taken, so password:=x has the value =x. A
  // lone Bearer with nothing after it is itself the value. Empty values stay empty. The literals
  // around \x80 are split because a hex escape would otherwise swallow the letters of def.
  const Case cases[] = {
      // The eight key words, in any letter case and inside longer keys.
      {"password=hunter2&user=bob", "password=[redacted]&user=bob"},
      {"token=abc def", "token=[redacted] def"},
      {"client_secret: s3", "client_secret: [redacted]"},
      {"Authorization: Basic dXNlcjpwYXNz", "Authorization: [redacted]"},
      {"apiKey: 'k1 k2'", "apiKey: '[redacted]'"},
      {"api_key=1;x", "api_key=[redacted];x"},
      {"Cookie: a=b; c=d", "Cookie: [redacted]; c=d"},
      {"sessionId = 42, next", "sessionId = [redacted], next"},
      {"x-secret-header:v)", "x-secret-header:[redacted])"},
      {"mytoken=1 PASSWORDS=2", "mytoken=[redacted] PASSWORDS=[redacted]"},
      // Quoted keys and values: a quoted value runs to its closing quote, blanks included.
      {R"({"password": "correct horse"})", R"({"password": "[redacted]"})"},
      {"'secret'='s t'", "'secret'='[redacted]'"},
      {R"({"token":"a\"b","n":1})", R"({"token":"[redacted]","n":1})"},
      {R"({"password": "unterminated)", R"({"password": "[redacted]")"},
      {R"({"session":"", "a":1})", R"({"session":"", "a":1})"},
      // Prefixes go with the value, in any letter case.
      {"authorization: Bearer abc.def", "authorization: [redacted]"},
      {"authorization: bearer abc", "authorization: [redacted]"},
      {"Authorization: BASIC   xyz rest", "Authorization: [redacted] rest"},
      {R"("authorization": "Bearer a b")", R"("authorization": "[redacted]")"},
      {"authorization: Bearer ", "authorization: [redacted] "},
      // Separators and blanks around them.
      {"PASSWORD:\tx}", "PASSWORD:\t[redacted]}"},
      {"token =  abc", "token =  [redacted]"},
      {"password:=x", "password:[redacted]"},
      // Terminators of an unquoted value.
      {"a_token-x=1]", "a_token-x=[redacted]]"},
      {"token=a,b", "token=[redacted],b"},
      {"token=a\"b", "token=[redacted]\"b"},
      {"token=a'b", "token=[redacted]'b"},
      {"token=a\nb", "token=[redacted]\nb"},
      {"会话 session=值 结束", "会话 session=[redacted] 结束"},
      {"session=abc\xE3\x80\x80"
       "def",
       "session=[redacted]\xE3\x80\x80"
       "def"},
      // Nothing to redact.
      {"tokens are fine", "tokens are fine"},
      {"no secrets here: value", "no secrets here: value"},
      {"password=", "password="},
      {"password=[redacted]&token=[redacted]", "password=[redacted]&token=[redacted]"},
      {"xtoken", "xtoken"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(redactText(c.input), c.output) << c.input;
    // Redacting twice must change nothing more, because text can pass through redaction again, as
    // when a stored log is loaded.
    EXPECT_EQ(redactText(c.output), c.output) << "again: " << c.output;
  }
}

TEST(DiagnosticRedactionTest, SanitisesNestedRecordsAndArrays) {
  const Json input =
      Json::parse(R"({"user":{"name":"token=abc","sessionId":5},"list":["password=1",{"apiKey":{"a":1}},[null,2.5]],)"
                  R"("ok":true,"nil":null,"note":"[circular]","Cookie":["x"]})");
  // A secret key loses its whole value whatever its type, so the object under apiKey and the array
  // under Cookie become plain markers. Under other keys the walk goes on and redacts inside the
  // texts, while numbers, booleans and nulls pass through and the key order stays.
  EXPECT_EQ(compactJson(sanitizeData(input)),
            R"({"user":{"name":"token=[redacted]","sessionId":"[redacted]"},"list":["password=[redacted]",)"
            R"({"apiKey":"[redacted]"},[null,2.5]],"ok":true,"nil":null,"note":"[circular]","Cookie":"[redacted]"})");
}

TEST(DiagnosticRedactionTest, SanitisedDataIsAlwaysARecord) {
  // Only an object is kept as data; even a text holding a secret gives an empty record instead of
  // a redacted text.
  for (const char* text : {"[1,2]", "\"password=1\"", "5", "null", "true"}) {
    EXPECT_EQ(sanitizeData(Json::parse(text)), Json::object()) << text;
  }
  // Too deep to walk: refused whole, like a writer that runs out of stack.
  Json deep = Json::array();
  // Each round wraps the value in one more array, which makes 601 levels with the innermost empty
  // one.
  for (int i = 0; i < 600; ++i) deep = Json::array({std::move(deep)});
  // Nothing is cut off at some depth: the whole record is given up, its shallow part included.
  EXPECT_EQ(sanitizeData(Json{{"deep", deep}}), Json::object());
  EXPECT_EQ(textForm(deep), kUnknownError);
}

TEST(DiagnosticRedactionTest, TextFormOfValues) {
  // A string is shown as its own redacted text without JSON quotes; other values are shown as
  // compact JSON after sanitising.
  EXPECT_EQ(textForm(Json("token=abc")), "token=[redacted]");
  EXPECT_EQ(textForm(Json(5)), "5");
  EXPECT_EQ(textForm(Json::parse(R"({"password":"x","m":"secret=y"})")),
            R"({"password":"[redacted]","m":"secret=[redacted]"})");
  EXPECT_EQ(textForm(Json::array({1, "a"})), R"([1,"a"])");
}

TEST(CompactJsonTest, WritesWhatTheBrowserWrites) {
  struct Case {
    std::string_view input;
    std::string_view output;
  };
  // A repeated key keeps its first place but takes the last value. Numbers lose a needless
  // fraction and the sign of zero; 1e20 is written out while 1e21 takes an exponent, and 0.000001
  // stays plain while 1.5e-7 does not. An integer beyond double precision is rounded, so
  // 9007199254740993 ends in 992. Only control characters below 0x20, quotes and backslashes are
  // escaped; 0x7f and Chinese stay raw.
  const Case cases[] = {
      {R"({ "a" : 1 , "b" : [ true , null ] })", R"({"a":1,"b":[true,null]})"},
      {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
      {"[3.0, 0.5, -0.0, 1e21, 1e20, 1.5e-7, 0.000001, 123.456, -2.5e300, 1E2]",
       "[3,0.5,0,1e+21,100000000000000000000,1.5e-7,0.000001,123.456,-2.5e+300,100]"},
      {"[18446744073709551615, -9223372036854775808, 9007199254740993]",
       "[18446744073709551616,-9223372036854775808,9007199254740992]"},
      {R"(["\u0001\b\f\n\r\t\u001f\u007f", "\"\\\/", "é中😀"])",
       "[\"\\u0001\\b\\f\\n\\r\\t\\u001f\x7f\",\"\\\"\\\\/\",\"é中😀\"]"},
      {R"({"":{}})", R"({"":{}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(compactJson(Json::parse(c.input)), c.output) << c.input;
}

TEST(CompactJsonTest, Utf8Helpers) {
  EXPECT_EQ(validUtf8("a\xFF"
                      "b"),
            "a\xEF\xBF\xBD"
            "b");
  // A character cut short after two valid bytes gives one replacement character for both.
  EXPECT_EQ(validUtf8("\xE4\xB8"), "\xEF\xBF\xBD");
  // These bytes would encode a surrogate, which UTF-8 forbids. No valid character can begin this
  // way, so each of the three bytes is replaced on its own.
  EXPECT_EQ(validUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(validUtf8("中文😀"), "中文😀");
  EXPECT_EQ(firstUtf16Units("ab中😀c", 3), "ab中");
  // The emoji takes two UTF-16 units. After three units a limit of 4 has room for only half of it,
  // so it is left out whole; a limit of 5 takes it in.
  EXPECT_EQ(firstUtf16Units("ab中😀c", 4), "ab中");
  EXPECT_EQ(firstUtf16Units("ab中😀c", 5), "ab中😀");
  EXPECT_EQ(firstUtf16Units("abc", 10), "abc");
}

}  // namespace
}  // namespace lumenfall::core
