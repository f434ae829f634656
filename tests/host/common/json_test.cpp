/*
 * Tests the JSON string escaper and its size function, the compact Writer, the strict parser and
 * the UTF-8 helpers. quote and quoted_size are checked against quote_one_byte_at_a_time, a
 * per-byte model of the escaping rules, with every probe byte at every position and with random
 * mixes of probe bytes. The Writer test chains begin, key and value calls and expects members in
 * call order with no whitespace. The parse_strict cases fix which inputs give a value and which
 * number kind is kept.
 */
#include "common/json.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>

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
  // The streamed expected string names the failing case in the test output.
  for (const auto& c : cases) EXPECT_EQ(quote(c.text), c.expected) << c.expected;
}

// Byte by byte, the plainest form of the escaping rules.
std::string quote_one_byte_at_a_time(std::string_view text) {
  // Only these seven bytes have short escapes, so '/' and 0x7f pass through unchanged, as the
  // first test's last case expects.
  static const std::map<char, std::string> kShortForms = {
      {'"', "\\\""}, {'\\', "\\\\"}, {'\b', "\\b"}, {'\t', "\\t"},
      {'\n', "\\n"}, {'\f', "\\f"},  {'\r', "\\r"}};
  std::string out = "\"";
  for (const char c : text) {
    // Converting to unsigned char makes bytes 0x80 to 0xff compare as large values, so they are
    // copied as they are and not taken for control bytes.
    const auto byte = static_cast<unsigned char>(c);
    if (const auto found = kShortForms.find(c); found != kShortForms.end()) {
      out += found->second;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

TEST(JsonWriter, EscapesAndSizesEveryPositionOfEightByteRuns) {
  // Bytes next to the ones that end a run (0x1f/0x20, '!'/'#' around '"', '[' and ']' around
  // '\\', 0x7f/0x80), at every offset of runs around the eight-byte steps.
  const std::string probes = std::string("\x00\x01\x1f\x20!\"#[\\]\x7f\x80\xff\n\t", 15);
  // Lengths 1 to 25 cross the 8, 16 and 24 byte boundaries.
  for (std::size_t length = 1; length <= 25; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const char probe : probes) {
        // The fills are a plain byte, a high byte and a control byte, so the probe sits beside
        // neighbours that take each path.
        for (const char fill : {'a', '\xe4', '\x01'}) {
          std::string text(length, fill);
          text[at] = probe;
          const std::string expected = quote_one_byte_at_a_time(text);
          ASSERT_EQ(quote(text), expected) << length << ' ' << at << ' ' << int(probe);
          // quoted_size must predict the exact length of quote's output.
          ASSERT_EQ(quoted_size(text), expected.size()) << length << ' ' << at << ' ' << int(probe);
        }
      }
    }
  }
  // Several such bytes side by side, where one byte's test could disturb its neighbour's.
  std::mt19937 random(20261213);
  std::uniform_int_distribution<std::size_t> pick(0, probes.size() - 1);
  for (int round = 0; round < 20000; ++round) {
    // round % 40 gives lengths 0 to 39, the empty string included.
    std::string text(round % 40, ' ');
    for (char& c : text) c = probes[pick(random)];
    const std::string expected = quote_one_byte_at_a_time(text);
    ASSERT_EQ(quote(text), expected);
    ASSERT_EQ(quoted_size(text), expected.size());
  }
  // Even empty input costs the two quote marks.
  EXPECT_EQ(quoted_size(""), 2u);
}

TEST(JsonWriter, WritesCompactRecordsInMemberOrder) {
  std::string out;
  Writer w(out);
  w.begin_array();
  w.begin_object().key("path").string("a").key("bytes").number(3).key("reused").boolean(false);
  w.end_object();
  // The keys stay in call order, z before a, and raw inserts its text verbatim.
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
  // A byte-order mark, trailing values, comments, single quotes, trailing commas, form feed or
  // vertical tab as whitespace, empty input, invalid UTF-8, a lone surrogate escape and a
  // non-breaking space must all be refused.
  for (const char* text : {"\xEF\xBB\xBF\"x\"", "\"x\" \"y\"", "// c\n1", "/* c */ 1", "'x'",
                           "[1,]", "{\"a\":1,}", "\f1", "\v1", "", "\"\xff\"", "\"\\ud800\"",
                           "\xC2\xA0"
                           "1"})
    EXPECT_FALSE(parse_strict(text).has_value()) << text;
}

TEST(JsonReader, RefusesNulBytesAnywhere) {
  using namespace std::string_view_literals;
  // The sv literals keep the embedded NULs that a const char* would end at.
  for (std::string_view text : {"\"path\"\0\0AA"sv, "{}\0"sv, "[1]\0 "sv, "1\0x"sv, "\"a\0b\""sv})
    EXPECT_FALSE(parse_strict(text).has_value()) << text.size();
}

TEST(JsonReader, KeepsNumberKinds) {
  // 18446744073709551615 still fits an unsigned value; the next number up must fall back to
  // floating point.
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
  EXPECT_EQ(utf8::lossy("a\xFF"
                        "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(utf8::lossy("\xE4\xB8"
                        "x"),
            "\xEF\xBF\xBD"
            "x");  // one replacement per maximal part
  // ED followed by A0 is no valid prefix, so each of the three bytes gets its own replacement.
  EXPECT_EQ(utf8::lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace penvale::json
