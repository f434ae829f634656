/*
 * Tests drafts_argument_from_json, which turns a parsed JSON value into a list of drafts. Each
 * element is either an object with the six named string fields or an array of six strings in field
 * order. A refusal carries a message naming the kind of value found and what was expected, in the
 * wording these cases fix.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recovery/draft.hpp"

namespace penvale::recovery {
namespace {

// Parses strictly first, so each fixture must be valid JSON before the draft rules judge it.
Result<std::vector<Draft>> decode(std::string_view argument) {
  auto value = json::parse_strict(argument);
  EXPECT_TRUE(value.has_value()) << "fixture is not JSON: " << argument;
  return drafts_argument_from_json(std::move(*value));
}

TEST(DraftsArgument, AcceptsBothShapes) {
  struct Case {
    const char* argument;
    std::vector<Draft> drafts;
  };
  // Each case pairs an argument text with the exact drafts it must decode to.
  const std::vector<Case> cases = {
      {"[]", {}},
      {R"([{"id":"file-1","path":"/a.md","text":"t","saved_text":"s","revision":"r","mode":"edit"}])",
       {{"file-1", "/a.md", "t", "s", "r", "edit"}}},
      {R"([{"mode":"read","zz":{"a":[1,null]},"text":"t","id":"i","revision":"","path":"","saved_text":"","aa":5}])",
       {{"i", "", "t", "", "", "read"}}},
      {R"([["a","b","c","d","e","f"],{"id":"1","path":"2","text":"3","saved_text":"4","revision":"5","mode":"6"}])",
       {{"a", "b", "c", "d", "e", "f"}, {"1", "2", "3", "4", "5", "6"}}},
  };
  // Unknown members such as "zz" and "aa" are ignored whatever their type, and the members may
  // come in any order.
  for (const auto& c : cases) {
    const auto decoded = decode(c.argument);
    ASSERT_TRUE(decoded.ok()) << c.argument << ": " << decoded.message();
    EXPECT_EQ(*decoded, c.drafts) << c.argument;
  }
}

// Integers, booleans and floats are quoted with their value in backticks. Maps, strings and null
// are named only by kind.
TEST(DraftsArgument, RefusalNamesKindAndExpectation) {
  struct Case {
    const char* argument;
    const char* reason;
  };
  // The outer value must be a sequence, each element a Draft, and each field a string. Too few
  // array elements and too many get different messages.
  const std::vector<Case> cases = {
      {"{}", "invalid type: map, expected a sequence"},
      {R"("drafts")", "invalid type: string, expected a sequence"},
      {"null", "invalid type: null, expected a sequence"},
      {"5", "invalid type: integer `5`, expected a sequence"},
      {"true", "invalid type: boolean `true`, expected a sequence"},
      {R"(["draft"])", "invalid type: string, expected struct Draft"},
      {"[null]", "invalid type: null, expected struct Draft"},
      {"[1.5]", "invalid type: floating point `1.5`, expected struct Draft"},
      {R"([{"id":"","path":"","text":"","saved_text":"","revision":"","mode":null}])",
       "invalid type: null, expected a string"},
      {R"([{"id":"","path":"","text":"","saved_text":"","revision":-3,"mode":""}])",
       "invalid type: integer `-3`, expected a string"},
      // Several wrong values: the smallest key is reported, whatever the member order.
      {R"([{"text":[],"mode":{},"id":""}])", "invalid type: map, expected a string"},
      {R"([{"text":[],"path":false}])", "invalid type: boolean `false`, expected a string"},
      // A missing field is reported only when every present member was accepted.
      {R"([{"id":"","path":"","text":"","revision":"","mode":""}])", "missing field `saved_text`"},
      {R"([{"mode":""}])", "missing field `id`"},
      {R"([{"id":"","path":"","text":"","saved_text":"","revision":""}])", "missing field `mode`"},
      {R"([{"other":1}])", "missing field `id`"},
      {R"([{"ID":"","path":"","text":"","saved_text":"","revision":"","mode":""}])",
       "missing field `id`"},
      {"[[]]", "invalid length 0, expected struct Draft with 6 elements"},
      {R"([["a","b","c","d","e"]])", "invalid length 5, expected struct Draft with 6 elements"},
      {R"([["a","b","c","d","e","f","g"]])", "invalid length 7, expected fewer elements in array"},
      {R"([["a","b","c","d","e","f",7]])", "invalid length 7, expected fewer elements in array"},
      // The strings are examined before the length is judged.
      {R"([["a",2]])", "invalid type: integer `2`, expected a string"},
      {R"([["a","b",null,"d","e","f"]])", "invalid type: null, expected a string"},
      // Elements are read in order; the first failure ends the reading.
      {R"([["a","b","c","d","e","f"],"x",{}])", "invalid type: string, expected struct Draft"},
      {R"([{},"x"])", "missing field `id`"},
  };
  // Every case must fail, and with exactly the listed reason.
  for (const auto& c : cases) {
    const auto decoded = decode(c.argument);
    ASSERT_FALSE(decoded.ok()) << c.argument;
    EXPECT_EQ(decoded.message(), c.reason) << c.argument;
  }
}

}  // namespace
}  // namespace penvale::recovery
