/*
 * Checks how app/arguments decodes the JSON text of a command: an Arguments built from a command
 * name, the text and a raw flag hands out one key at a time as a string, boolean, unsigned 64-bit
 * integer or list of strings, and decode_byte_array takes one list of integers from 0 to 255 out
 * of a whole text. Every refusal reads "invalid args `KEY` for command `CMD`: " followed by a
 * reason; most reasons are compared in full, so rewording one breaks these tests.
 */
#include "app/arguments.hpp"

#include <gtest/gtest.h>

namespace penvale::app {
namespace {

TEST(Arguments, TakeValuesOfTheirExactTypeOnly) {
  // Each type at an edge: non-ASCII text, false, 2^64-1 as the largest accepted unsigned value,
  // negative zero read as 0 (while -1 is refused below) and an empty string inside a list.
  Arguments args("cmd", R"({"s":"中文","b":false,"u":18446744073709551615,"z":-0,"l":["a",""]})",
                 false);
  EXPECT_EQ(*args.string("s"), "中文");
  EXPECT_EQ(*args.boolean("b"), false);
  EXPECT_EQ(*args.unsigned_integer("u"), 18446744073709551615ull);
  EXPECT_EQ(*args.unsigned_integer("z"), 0u);
  EXPECT_EQ(*args.strings("l"), (std::vector<std::string>{"a", ""}));
}

// A null message demands only a refusal with the shared prefix, leaving the wording open for
// exponent forms, 2^64 overflow and numeric strings. Non-object texts such as an array or a bare
// string count as lacking every key, names are case-sensitive, and a trailing comma or a leading
// byte order mark makes the text invalid JSON.
TEST(Arguments, RefuseOtherTypesNamingKeyCommandAndReason) {
  const struct {
    const char* json;
    char kind;  // s string, b boolean, u unsigned, l strings
    const char* message;
  } cases[] = {
      {R"({"k":5})", 's',
       "invalid args `k` for command `cmd`: invalid type: integer `5`, expected a string"},
      {R"({"k":null})", 's',
       "invalid args `k` for command `cmd`: invalid type: null, expected a string"},
      {R"({"k":["x"]})", 's',
       "invalid args `k` for command `cmd`: invalid type: sequence, expected a string"},
      {R"({"k":1})", 'b',
       "invalid args `k` for command `cmd`: invalid type: integer `1`, expected a boolean"},
      {R"({"k":"true"})", 'b',
       "invalid args `k` for command `cmd`: invalid type: string \"true\", expected a boolean"},
      {R"({"k":-1})", 'u',
       "invalid args `k` for command `cmd`: invalid value: integer `-1`, expected an unsigned "
       "64-bit integer"},
      {R"({"k":1.0})", 'u',
       "invalid args `k` for command `cmd`: invalid type: floating point `1.0`, expected an "
       "unsigned 64-bit integer"},
      {R"({"k":1e2})", 'u', nullptr},
      {R"({"k":18446744073709551616})", 'u', nullptr},
      {R"({"k":"1"})", 'u', nullptr},
      {R"({"k":"a"})", 'l',
       "invalid args `k` for command `cmd`: invalid type: string \"a\", expected a sequence of "
       "strings"},
      {R"({"k":["a",2]})", 'l',
       "invalid args `k` for command `cmd`: invalid type: integer `2` at index 1, expected a "
       "string"},
      {R"({"other":1})", 's', "invalid args `k` for command `cmd`: missing required key k"},
      {R"(["k"])", 's', "invalid args `k` for command `cmd`: missing required key k"},
      {R"("k")", 'b', "invalid args `k` for command `cmd`: missing required key k"},
      {R"({"K":"x"})", 's', "invalid args `k` for command `cmd`: missing required key k"},
      {R"({"k":"x",})", 's',
       "invalid args `k` for command `cmd`: the arguments are not valid JSON"},
      {"\xEF\xBB\xBF{\"k\":\"x\"}", 's',
       "invalid args `k` for command `cmd`: the arguments are not valid JSON"},
  };
  for (const auto& c : cases) {
    Arguments args("cmd", c.json, false);
    std::optional<std::string> refusal;
    // A kind outside the four letters calls nothing, so refusal stays empty and the assertion
    // below fails.
    switch (c.kind) {
      case 's':
        if (auto r = args.string("k"); !r) refusal = r.message();
        break;
      case 'b':
        if (auto r = args.boolean("k"); !r) refusal = r.message();
        break;
      case 'u':
        if (auto r = args.unsigned_integer("k"); !r) refusal = r.message();
        break;
      case 'l':
        if (auto r = args.strings("k"); !r) refusal = r.message();
        break;
    }
    ASSERT_TRUE(refusal.has_value()) << c.json;
    if (c.message != nullptr) {
      EXPECT_EQ(*refusal, c.message) << c.json;
    }
    EXPECT_TRUE(refusal->starts_with("invalid args `k` for command `cmd`: ")) << c.json;
  }
}

// With the raw flag set, even a well-formed object holding the key is refused for arriving as raw
// bytes.
TEST(Arguments, RawBytesAreRefusedForEveryKey) {
  Arguments args("cmd", R"({"k":"x"})", true);
  const auto refused = args.string("k");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(),
            "invalid args `k` for command `cmd`: the arguments arrived as raw bytes, expected a "
            "JSON object");
}

// Only a top-level key counts: the "bytes" nested inside "x" is passed over, spaces around numbers
// are allowed, -0 decodes to 0 and keys after the list are skipped; an empty list is a success.
TEST(ByteArray, DecodesIntegersFromZeroTo255) {
  auto bytes = decode_byte_array("save_image", "bytes",
                                 R"({"x":[1,{"bytes":9}],"bytes":[0, 255 ,-0,7],"y":"z"})", false);
  ASSERT_TRUE(bytes.ok()) << bytes.message();
  EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{0, 255, 0, 7}));
  EXPECT_TRUE(decode_byte_array("save_image", "bytes", R"({"bytes":[]})", false)->empty());
}

// Element errors name their index and the first bad element wins ([1.5,300] reports 1.5 at index
// 0); 1.0 counts as a float rather than an integer, and a key nested in another object is missing.
TEST(ByteArray, RefusesLikeTheOtherArguments) {
  const std::string prefix = "invalid args `bytes` for command `save_image`: ";
  const struct {
    std::string json;
    std::string reason;
  } cases[] = {
      {R"({"bytes":[1,256]})",
       "invalid value: integer `256` at index 1, expected an integer from 0 to 255"},
      {R"({"bytes":[-1]})",
       "invalid value: integer `-1` at index 0, expected an integer from 0 to 255"},
      {R"({"bytes":[1.5,300]})",
       "invalid type: floating point `1.5` at index 0, expected an integer from 0 to 255"},
      {R"({"bytes":[1.0]})",
       "invalid type: floating point `1.0` at index 0, expected an integer from 0 to 255"},
      {R"({"bytes":["1"]})",
       "invalid type: string \"1\" at index 0, expected an integer from 0 to 255"},
      {R"({"bytes":[true]})",
       "invalid type: boolean `true` at index 0, expected an integer from 0 to 255"},
      {R"({"bytes":[[1]]})",
       "invalid type: sequence at index 0, expected an integer from 0 to 255"},
      {R"({"bytes":"AAEC"})",
       "invalid type: string \"AAEC\", expected a sequence of integers from 0 to 255"},
      {R"({"bytes":{"0":1}})", "invalid type: map, expected a sequence of integers from 0 to 255"},
      {R"({"bytes":null})", "invalid type: null, expected a sequence of integers from 0 to 255"},
      {R"({"other":[1]})", "missing required key bytes"},
      {R"({"x":{"bytes":[1]}})", "missing required key bytes"},
      {R"([[1,2]])", "missing required key bytes"},
      {R"({"bytes":[1]} x)", "the arguments are not valid JSON"},
      {R"({"bytes":[1,]})", "the arguments are not valid JSON"},
      {"\xEF\xBB\xBF{\"bytes\":[1]}", "the arguments are not valid JSON"},
      // The library's lexer would take a NUL byte for the end of the text.
      {std::string("{\"bytes\":[66,77]}\0junk", 22), "the arguments are not valid JSON"},
      {std::string("{\"bytes\" : [ 71 ] }\0", 20), "the arguments are not valid JSON"},
      {"", "the arguments are not valid JSON"},
  };
  // The explicit lengths keep the NUL inside each std::string: 17 bytes of object, the NUL and
  // four bytes of junk make 22.
  for (const auto& c : cases) {
    const auto refused = decode_byte_array("save_image", "bytes", c.json, false);
    ASSERT_FALSE(refused.ok()) << c.json;
    EXPECT_EQ(refused.message(), prefix + c.reason) << c.json;
  }
  const auto raw = decode_byte_array("save_image", "bytes", R"({"bytes":[1]})", true);
  ASSERT_FALSE(raw.ok());
  EXPECT_TRUE(raw.message().starts_with(prefix + "the arguments arrived as raw bytes"));
}

TEST(ByteArray, ThePlainShapeAndItsNearMissesAgreeWithStrictJson) {
  const struct {
    const char* json;
    std::optional<std::vector<std::uint8_t>> bytes;
  } cases[] = {
      {" \t\r\n{ \"bytes\" :\n[ 1 ,\t2,255 ] }\n", std::vector<std::uint8_t>{1, 2, 255}},
      {R"({"bytes":[ ]})", std::vector<std::uint8_t>{}},
      {R"({"bytes":[0,10,100]})", std::vector<std::uint8_t>{0, 10, 100}},
      {R"({"bytes":[01]})", std::nullopt},
      {R"({"bytes":[1 2]})", std::nullopt},
      {R"({"bytes":[1,]})", std::nullopt},
      {R"({"bytes":[1])", std::nullopt},
      {R"({"bytes":[1]}})", std::nullopt},
      {R"({" bytes":[1]})", std::nullopt},
      {R"({"bytes ":[1]})", std::nullopt},
      {R"({"bytes":[1000]})", std::nullopt},
      {"{\"bytes\":[1]}\f", std::nullopt},
      {R"({"bytes":[1],"bytes":[2]})", std::vector<std::uint8_t>{2}},
      {R"({"by\u0074es":[3]})", std::vector<std::uint8_t>{3}},
  };
  for (const auto& c : cases) {
    const auto decoded = decode_byte_array("c", "bytes", c.json, false);
    ASSERT_EQ(decoded.ok(), c.bytes.has_value()) << c.json;
    if (c.bytes) {
      EXPECT_EQ(*decoded, *c.bytes) << c.json;
    }
  }
}

// Only the final occurrence is decoded: an out-of-range earlier value is not refused, while a
// wrong type in the last one is.
TEST(ByteArray, TheLastOccurrenceOfTheKeyCounts) {
  EXPECT_EQ(*decode_byte_array("c", "bytes", R"({"bytes":[300],"bytes":[2]})", false),
            std::vector<std::uint8_t>{2});
  EXPECT_FALSE(decode_byte_array("c", "bytes", R"({"bytes":[2],"bytes":5})", false).ok());
}

// 20 × 1024 × 1024 = 20,971,520 numbers make 81,920 full rounds of 0 to 255, so the byte at index
// i is i % 256.
TEST(ByteArray, DecodesTwentyMebibytesOfNumbers) {
  constexpr std::size_t kCount = 20 * 1024 * 1024;
  std::string text = R"({"bytes":[)";
  text.reserve(kCount * 4 + 16);
  std::string one_round;  // "0,1,...,255,"
  for (int i = 0; i < 256; ++i) one_round += std::to_string(i) + ",";
  for (std::size_t i = 0; i < kCount / 256; ++i) text += one_round;
  // Removes the comma after the last 255, which strict JSON would refuse.
  text.pop_back();
  text += "]}";
  auto bytes = decode_byte_array("save_image", "bytes", text, false);
  ASSERT_TRUE(bytes.ok()) << bytes.message();
  ASSERT_EQ(bytes->size(), kCount);
  // Index 20,971,519 holds 255 and index 300 holds 44.
  EXPECT_EQ((*bytes)[kCount - 1], (kCount - 1) % 256);
  EXPECT_EQ((*bytes)[300], 300 % 256);
}

}  // namespace
}  // namespace penvale::app
