/*
 * Checks parse_strict, the host's own JSON reader, against the JSON library's parser run under the
 * same rules. Both must accept the same texts and build values whose dumps are equal, which also
 * compares how each number was stored. A fixed list of edge cases and 60000 random short texts are
 * compared, and large strings and deep nesting must be read.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "common/json.hpp"

namespace penvale::json {
namespace {

// The library's own parser under the host's rules: it would skip a byte-order mark and take a
// NUL byte for the end of the text, so both are refused before it runs.
std::optional<Value> library_parse_strict(std::string_view text) {
  if (starts_with_bom(text) || text.find('\0') != std::string_view::npos) return std::nullopt;
  // With exceptions off, a parse error gives a discarded value instead of throwing, and comments
  // stay refused.
  Value value = Value::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false,
                             /*ignore_comments=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// Both readers accept the same texts and build the same values (dump shows number kinds).
void expect_same_as_library(std::string_view text) {
  const auto ours = parse_strict(text);
  const auto library = library_parse_strict(text);
  // ASSERT stops before the values are compared when only one reader accepted. The brackets make
  // leading or trailing whitespace and an empty text visible.
  ASSERT_EQ(ours.has_value(), library.has_value()) << '[' << text << ']';
  if (ours) {
    EXPECT_EQ(ours->dump(), library->dump()) << '[' << text << ']';
  }
}

TEST(JsonReader, AgreesWithTheStrictLibraryReader) {
  // The cases cover the 64-bit integer limits and one past them, exponents out of range, paired
  // and lone surrogate escapes, control characters, bytes that are not UTF-8, comments, trailing
  // commas and truncated texts.
  const char* cases[] = {
      "{}",
      "[]",
      " {\"a\" : [1, -1, 1.5, -0, 0, true, false, null, \"x\"] } ",
      "{\"a\":1,\"a\":[2]}",
      "{\"a\":{\"b\":{}},\"c\":[[],[[]]]}",
      "\"\"",
      "0",
      "-0",
      "-0.0",
      "18446744073709551615",
      "18446744073709551616",
      "-9223372036854775808",
      "-9223372036854775809",
      "1e2",
      "1E+2",
      "1e-2",
      "1.0",
      "123.456e7",
      "01",
      "-",
      "1.",
      ".5",
      "1e",
      "+1",
      "1x",
      "0x10",
      "tru",
      "truex",
      "nul",
      "NaN",
      "[1,]",
      "[,1]",
      "{\"a\":1,}",
      "{\"a\" 1}",
      "{a:1}",
      "{'a':1}",
      "[1 2]",
      "[1,,2]",
      "{\"a\":1}}",
      "[[1]",
      "1 2",
      "\xEF\xBB\xBF{}",
      "\f{}",
      "\v1",
      "{}\f",
      "// c\n{}",
      "/* c */ 1",
      "",
      " ",
      "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"",
      "\"\\u0000\\u001f\\u00e9\\u4e2d\"",
      "\"\\ud83d\\ude00\"",
      "\"\\uD83D\\uDE00\"",
      "\"\\ud83d\"",
      "\"\\ude00\"",
      "\"\\ud83d\\u0041\"",
      "\"\\ud83dx\"",
      "\"\\u12\"",
      "\"\\u12g4\"",
      "\"\\x41\"",
      "\"\\a\"",
      "\"a\tb\"",
      "\"a\nb\"",
      "\"a\x7f\"",
      "\"中文 😀\"",
      "\"\xff\"",
      "\"\xc0\xaf\"",
      "\"\xed\xa0\x80\"",
      "\"\xf4\x90\x80\x80\"",
      "\"\xe4\xb8\"",
      "\"abc",
      "\"abc\\",
      "[\"a\"",
      "{\"a\":",
      "{\"a\"",
      "{\"\xff\":1}",
      "{\"k\\u0041\":1}",
      "[1e400]",
      "[-1e400]",
      "[1e-400]",
      "[-1e-400]",
      "[1e-310]",
      "[1e308]",
      "[2e308]",
      "[1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "0000000000000000000000000000000000000000000000]"};
  for (const char* text : cases) expect_same_as_library(text);
}

TEST(JsonReader, AgreesOnRandomTexts) {
  // Short texts over an alphabet of JSON's own characters reach most corners of the grammar.
  const std::string alphabet = "{}[]\":,. 0123-+eEtrufalsn\\u\t\nx\xc3\xa9";
  // A fixed seed makes every run compare the same texts, so a failure reproduces.
  std::mt19937 random(20261213);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  // Lengths run from 0 to 14 inclusive, so the empty text is drawn too.
  std::uniform_int_distribution<int> length(0, 14);
  for (int round = 0; round < 60000; ++round) {
    std::string text;
    for (int i = length(random); i > 0; --i) text += alphabet[pick(random)];
    expect_same_as_library(text);
    // Stops at the first failing text instead of reporting thousands of them.
    if (HasFailure()) return;
  }
}

TEST(JsonReader, ReadsLargeStringsAndDeepNesting) {
  std::string big(8 * 1024 * 1024, 'a');
  // A newline every 1000 bytes makes quote emit escapes, since a raw newline inside a string is
  // refused.
  for (std::size_t i = 0; i < big.size(); i += 1000) big[i] = '\n';
  const std::string text = "{\"text\":" + quote(big + "中文") + "}";
  const auto value = parse_strict(text);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ((*value)["text"].get_ref<const std::string&>(), big + "中文");

  // 100000 levels of matched brackets must be read, while one closer short must be refused.
  const std::size_t depth = 100000;
  const std::string deep = std::string(depth, '[') + std::string(depth, ']');
  EXPECT_TRUE(parse_strict(deep).has_value());
  EXPECT_FALSE(parse_strict(std::string(depth, '[') + std::string(depth - 1, ']')));
}

}  // namespace
}  // namespace penvale::json
