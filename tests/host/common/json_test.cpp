#include "common/json.hpp"

#include <gtest/gtest.h>

#include "common/utf8.hpp"

namespace penvale::json {
namespace {

TEST(JsonWriter, EscapesOnlyWhatJsonRequires) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"plain", R"("plain")"},
      {"say \"hi\" \\ there", R"("say \"hi\" \\ there")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"/ \x7f 中文 😀", "\"/ \x7f 中文 😀\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quote(c.text), c.expected) << c.expected;
}

TEST(JsonWriter, WritesCompactRecordsInMemberOrder) {
  std::string out;
  Writer w(out);
  w.begin_array();
  w.begin_object().key("path").string("a").key("bytes").number(3).key("reused").boolean(false);
  w.end_object();
  w.begin_object().key("z").null().key("a").raw("[1,2]").end_object();
  w.begin_array().end_array();
  w.end_array();
  EXPECT_EQ(out, R"([{"path":"a","bytes":3,"reused":false},{"z":null,"a":[1,2]},[]])");
}

TEST(JsonReader, AcceptsOneValueWithJsonWhitespace) {
  for (const char* text : {"\"x\"", " \t\r\n\"x\"\n", "[1, 2]", "null", "{\"a\":1}"})
    EXPECT_TRUE(parse_strict(text).has_value()) << text;
}

TEST(JsonReader, RefusesWhatIsNotStrictJson) {
  for (const char* text : {"\xEF\xBB\xBF\"x\"", "\"x\" \"y\"", "// c\n1", "/* c */ 1", "'x'",
                           "[1,]", "{\"a\":1,}", "\f1", "\v1", "", "\"\xff\"", "\"\\ud800\"",
                           "\xC2\xA0" "1"})
    EXPECT_FALSE(parse_strict(text).has_value()) << text;
}

TEST(JsonReader, RefusesNulBytesAnywhere) {
  using namespace std::string_view_literals;
  for (std::string_view text : {"\"path\"\0\0AA"sv, "{}\0"sv, "[1]\0 "sv, "1\0x"sv, "\"a\0b\""sv})
    EXPECT_FALSE(parse_strict(text).has_value()) << text.size();
}

TEST(JsonReader, KeepsNumberKinds) {
  EXPECT_TRUE(parse_strict("18446744073709551615")->is_number_unsigned());
  EXPECT_TRUE(parse_strict("18446744073709551616")->is_number_float());
  EXPECT_TRUE(parse_strict("1.0")->is_number_float());
  EXPECT_TRUE(parse_strict("1e2")->is_number_float());
  EXPECT_TRUE(parse_strict("-1")->is_number_integer());
  EXPECT_FALSE(parse_strict("-1")->is_number_unsigned());
}

TEST(Utf8, ValidatesAndReplacesIllFormedSequences) {
  EXPECT_TRUE(utf8::is_valid(""));
  EXPECT_TRUE(utf8::is_valid("ascii only, longer than eight bytes"));
  EXPECT_TRUE(utf8::is_valid("中文 \xF0\x9F\x98\x80"));
  for (const char* bad : {"\x80", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                          "\xF5", "abc\xE4\xB8", "\xFF"})
    EXPECT_FALSE(utf8::is_valid(bad)) << bad;
  EXPECT_EQ(utf8::lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(utf8::lossy("\xE4\xB8" "x"), "\xEF\xBF\xBD" "x");  // one replacement per maximal part
  EXPECT_EQ(utf8::lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace penvale::json
