/*
 * Reads a command's arguments from the request's JSON text and turns each asked key into a typed
 * value or a refusal message. The constructor parses once and stores in unreadable_ a reason that
 * then answers every key. member finds the key; each typed reader checks the kind, moves the value
 * out and builds its reason from describe and the reason helpers, so every message passes through
 * invalid_argument. Detached texts are put back into their empty-string places before any key is
 * read. decode_byte_array first tries a one-pass scan of the page's own shape and falls back to
 * Arguments, which gives the same bytes or the refusal.
 */
#include "app/arguments.hpp"

#include <utility>

#include "common/utf8.hpp"

namespace penvale::app {
namespace {

// Reasons that stand for the whole arguments: stored in unreadable_, they answer whichever key is
// asked first.
constexpr std::string_view kRawReason =
    "the arguments arrived as raw bytes, expected a JSON object";
constexpr std::string_view kNotJsonReason = "the arguments are not valid JSON";
constexpr std::string_view kNoPlaceReason = "a text of the arguments has no place in them";
constexpr std::string_view kNotUtf8Reason = "a text of the arguments is not valid UTF-8";
// A string value longer than this many bytes is shown in a refusal only as `string`, without its
// text.
constexpr std::size_t kShownStringBytes = 64;

// The `expected` part of type and value reasons; each reader picks the one for its kind.
constexpr std::string_view kExpectedString = "a string";
constexpr std::string_view kExpectedBoolean = "a boolean";
constexpr std::string_view kExpectedUnsigned = "an unsigned 64-bit integer";
constexpr std::string_view kExpectedStrings = "a sequence of strings";
constexpr std::string_view kExpectedBytes = "a sequence of integers from 0 to 255";
constexpr std::string_view kExpectedByte = "an integer from 0 to 255";

// A value as a refusal shows it: its kind, and the value itself when it is short.
std::string describe(const json::Value& value) {
  using Type = json::Value::value_t;
  // Examples: true gives boolean `true`, 2.5 gives floating point `2.5`, and a 65-byte string
  // gives just string. Sequences and maps never show their contents.
  switch (value.type()) {
    case Type::null:
      return "null";
    case Type::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Type::number_integer:
    case Type::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Type::number_float:
      return "floating point `" + value.dump() + "`";
    case Type::string: {
      const auto& text = value.get_ref<const std::string&>();
      return text.size() <= kShownStringBytes ? "string " + json::quote(text) : "string";
    }
    case Type::array:
      return "sequence";
    case Type::object:
      return "map";
    default:
      return "value";
  }
}

// Element readers pass the failing index, so [1,"x"] read as strings reports at index 0. A whole
// value passes nothing and the text is empty.
std::string at_index(std::optional<std::size_t> index) {
  return index ? " at index " + std::to_string(*index) : std::string();
}

// Type reasons are for a value of the wrong kind. Value reasons, below, are for an integer of the
// right kind out of range, such as -1 for an unsigned integer or 256 for a byte.
std::string type_reason(const json::Value& value, std::string_view expected,
                        std::optional<std::size_t> index = std::nullopt) {
  return "invalid type: " + describe(value) + at_index(index) + ", expected " +
         std::string(expected);
}

std::string value_reason(const json::Value& value, std::string_view expected,
                         std::optional<std::size_t> index = std::nullopt) {
  return "invalid value: " + describe(value) + at_index(index) + ", expected " +
         std::string(expected);
}

std::string missing_reason(std::string_view key) {
  return "missing required key " + std::string(key);
}

// A whole JSON number without fraction or exponent that is at least 0 ("-0" is 0).
std::optional<std::uint64_t> as_unsigned(const json::Value& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // A signed integer is accepted only when it is zero, so -0 reads as 0 while -1 falls through to
  // nullopt and then to a refusal.
  if (value.is_number_integer() && value.get<std::int64_t>() == 0) return 0;
  return std::nullopt;
}

}  // namespace

// Example: command open_link, key url and reason missing required key url give invalid args `url`
// for command `open_link`: missing required key url.
Failure invalid_argument(std::string_view command, std::string_view key, std::string_view reason) {
  std::string message = "invalid args `";
  message.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return Failure{std::move(message)};
}

Arguments::Arguments(std::string_view command, std::string_view text, bool raw)
    : command_(command) {
  // Raw arguments are not parsed at all, so value_ stays empty; every reader checks unreadable_
  // before touching value_.
  if (raw) {
    unreadable_ = std::string(kRawReason);
    return;
  }
  // An empty optional from parse_strict marks text that is not JSON. Valid JSON that is not an
  // object is kept and is answered later as missing keys.
  value_ = json::parse_strict(text);
  if (!value_) unreadable_ = std::string(kNotJsonReason);
}

Arguments::Arguments(std::string_view command, std::string_view text, bool raw,
                     std::vector<DetachedText> texts)
    : Arguments(command, text, raw) {
  // Unreadable arguments drop the texts: there is no tree to put them in, and every key is refused
  // anyway.
  if (unreadable_) return;
  if (auto misplaced = put_back_texts(*value_, std::move(texts)))
    unreadable_ = std::move(*misplaced);
}

std::optional<std::string> put_back_texts(json::Value& arguments, std::vector<DetachedText> texts) {
  // The first failing text stops the loop. Texts before it stay in place, and the caller then
  // marks every key refused.
  for (DetachedText& detached : texts) {
    if (!utf8::is_valid(detached.text)) return std::string(kNotUtf8Reason);
    json::Value* place = nullptr;
    try {
      // A malformed pointer or a path that does not exist throws, which is read as no place.
      place = &arguments.at(json::Value::json_pointer(detached.at));
    } catch (const json::Value::exception&) {
      place = nullptr;
    }
    // Requiring an empty string means a second text for the same place is refused, unless the
    // first text was itself empty.
    if (place == nullptr || !place->is_string() || !place->get_ref<std::string&>().empty())
      return std::string(kNoPlaceReason);
    // Moved, not copied: a text can be tens of megabytes.
    place->get_ref<std::string&>() = std::move(detached.text);
  }
  return std::nullopt;
}

Failure Arguments::refuse(std::string_view key, std::string_view reason) const {
  return invalid_argument(command_, key, reason);
}

bool Arguments::has(std::string_view key) const {
  // Never a refusal: unreadable or non-object arguments simply lack the key.
  return !unreadable_ && value_->is_object() && value_->contains(key);
}

Result<json::Value*> Arguments::member(std::string_view key) {
  // The unreadable reason wins over a missing key, so raw bytes are reported as such for whichever
  // key is asked.
  if (unreadable_) return refuse(key, *unreadable_);
  if (!value_->is_object()) return refuse(key, missing_reason(key));
  const auto found = value_->find(key);
  if (found == value_->end()) return refuse(key, missing_reason(key));
  // The pointer is into value_, which lets the readers move strings out instead of copying them.
  return &*found;
}

Result<std::string> Arguments::string(std::string_view key) {
  auto found = member(key);
  if (!found) return std::move(found).failure();
  json::Value& value = **found;
  if (!value.is_string()) return refuse(key, type_reason(value, kExpectedString));
  // Moved out of the tree: asking for the same key again does not give the text back.
  return std::move(value.get_ref<std::string&>());
}

Result<bool> Arguments::boolean(std::string_view key) {
  auto found = member(key);
  if (!found) return std::move(found).failure();
  const json::Value& value = **found;
  if (!value.is_boolean()) return refuse(key, type_reason(value, kExpectedBoolean));
  return value.get<bool>();
}

Result<std::uint64_t> Arguments::unsigned_integer(std::string_view key) {
  auto found = member(key);
  if (!found) return std::move(found).failure();
  const json::Value& value = **found;
  // Positive integers and zero are taken. A negative integer is a value refusal; a float, string
  // or other kind is a type refusal.
  if (auto number = as_unsigned(value)) return *number;
  if (value.is_number_integer()) return refuse(key, value_reason(value, kExpectedUnsigned));
  return refuse(key, type_reason(value, kExpectedUnsigned));
}

Result<std::vector<std::string>> Arguments::strings(std::string_view key) {
  auto found = member(key);
  if (!found) return std::move(found).failure();
  json::Value& value = **found;
  if (!value.is_array()) return refuse(key, type_reason(value, kExpectedStrings));
  std::vector<std::string> strings;
  strings.reserve(value.size());
  // The first non-string element refuses the whole key with its index; strings before it have
  // already been moved out of the tree.
  for (std::size_t i = 0; i < value.size(); ++i) {
    json::Value& element = value[i];
    if (!element.is_string()) return refuse(key, type_reason(element, kExpectedString, i));
    strings.push_back(std::move(element.get_ref<std::string&>()));
  }
  return strings;
}

Result<std::vector<std::uint8_t>> Arguments::byte_array(std::string_view key) {
  auto found = member(key);
  if (!found) return std::move(found).failure();
  const json::Value& value = **found;
  if (!value.is_array()) return refuse(key, type_reason(value, kExpectedBytes));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const json::Value& element = value[i];
    const auto number = as_unsigned(element);
    // Example: [0,255] gives two bytes, [256] or [-1] gives a value refusal at index 0, and [1.0]
    // or ["a"] gives a type refusal at index 0.
    if (number && *number <= 255) {
      bytes.push_back(static_cast<std::uint8_t>(*number));
    } else if (element.is_number_integer() || element.is_number_unsigned()) {
      return refuse(key, value_reason(element, kExpectedByte, i));
    } else {
      return refuse(key, type_reason(element, kExpectedByte, i));
    }
  }
  return bytes;
}

Result<std::vector<recovery::Draft>> Arguments::drafts(std::string_view key) {
  auto found = member(key);
  if (!found) return std::move(found).failure();
  // The drafts reader receives the value moved out, and refuse wraps its message so that it names
  // the key and the command like every other refusal.
  auto drafts = recovery::drafts_argument_from_json(std::move(**found));
  if (!drafts) return refuse(key, drafts.message());
  return drafts;
}

namespace {

// The four whitespace characters JSON allows between tokens.
bool is_json_whitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The shape the page sends, {"<key>":[n,n,...]} with every n a plain 0..255, read in one quick
// pass. Anything else (another member, an escape, a leading zero, a bad element, broken JSON)
// answers nothing and goes to the full reader, which gives the same result or the refusal.
std::optional<std::vector<std::uint8_t>> decode_plain_byte_array(std::string_view key,
                                                                 std::string_view text) {
  // `at` is the read position; each helper advances it and no step moves it back.
  std::size_t at = 0;
  const auto skip_whitespace = [&] {
    while (at < text.size() && is_json_whitespace(text[at])) ++at;
  };
  // Whitespace may come before each token, so { "bytes" : [ matches too; the token itself must
  // match byte for byte.
  const auto expect = [&](std::string_view token) {
    skip_whitespace();
    if (text.substr(at, token.size()) != token) return false;
    at += token.size();
    return true;
  };
  // The key as a JSON string literal, compared with the text exactly. An escaped spelling of the
  // same key does not match and goes to the full reader.
  const std::string quoted_key = json::quote(key);
  if (!expect("{") || !expect(quoted_key) || !expect(":") || !expect("[")) return std::nullopt;

  std::vector<std::uint8_t> bytes;
  // At most one element per two bytes of text: reserving that wastes little and never grows.
  bytes.reserve((text.size() - at) / 2 + 1);
  skip_whitespace();
  // An empty array gives no bytes, not a refusal.
  if (at < text.size() && text[at] == ']') {
    ++at;
  } else {
    for (;;) {
      skip_whitespace();
      const std::size_t start = at;
      unsigned value = 0;
      // At most four digits are read, enough to see a fourth digit without value overflowing: 1000
      // reads as four digits and is turned down.
      while (at < text.size() && at - start < 4 && text[at] >= '0' && text[at] <= '9')
        value = value * 10 + static_cast<unsigned>(text[at++] - '0');
      const std::size_t digits = at - start;
      // No digit (a sign, a letter, a missing element), more than three digits, a value over 255
      // or a leading zero such as 07 all hand the text to the full reader.
      if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text[start] == '0'))
        return std::nullopt;
      bytes.push_back(static_cast<std::uint8_t>(value));
      skip_whitespace();
      // Reaching the end of the text after an element means an unclosed array; checking here keeps
      // text[at] within range.
      if (at == text.size()) return std::nullopt;
      if (text[at] == ']') {
        ++at;
        break;
      }
      if (text[at++] != ',') return std::nullopt;
    }
  }
  // Only the closing brace may follow the array, then whitespace to the end, so a second member
  // fails the plain read.
  if (!expect("}")) return std::nullopt;
  skip_whitespace();
  if (at != text.size()) return std::nullopt;
  return bytes;
}

}  // namespace

Result<std::vector<std::uint8_t>> decode_byte_array(std::string_view command, std::string_view key,
                                                    std::string_view text, bool raw) {
  // Raw bytes are refused with the same reason Arguments would give, without trying either reader.
  if (raw) return invalid_argument(command, key, kRawReason);
  if (auto plain = decode_plain_byte_array(key, text)) return std::move(*plain);
  // The fallback parses the whole text. It produces the bytes for shapes the scan does not cover,
  // or the exact refusal.
  return Arguments(command, text, raw).byte_array(key);
}

}  // namespace penvale::app
