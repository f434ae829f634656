/*
 * Parses command-argument JSON text into a json::Value in one forward pass over a borrowed
 * string_view, answering nothing on any syntax error. Reader keeps a single read position shared
 * by every member: read_document drives the whole parse iteratively with a stack of open
 * containers and a pointer to the slot the next value fills, while read_scalar, read_string_body,
 * read_escape and read_number each fill one slot and advance the position. Strings are copied in
 * runs between stop bytes, with escapes decoded to UTF-8 by append_code_point. read_json_arguments
 * builds a fresh Reader for each call.
 */
#include "app/json_reader.hpp"

#include <array>
#include <charconv>
#include <vector>

#include "common/utf8.hpp"

namespace penvale::app {
namespace {

// Marks the bytes that end a plain run inside a string: every byte below 0x20 (an unescaped
// control character is an error), the quote and the backslash; all other bytes, including every
// byte of a multi-byte UTF-8 character, are copied as part of the run.
constexpr std::array<bool, 256> make_string_stop_table() {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = true;
  table['"'] = true;
  table['\\'] = true;
  return table;
}
constexpr auto kEndsRun = make_string_stop_table();

// Only the four JSON whitespace bytes count, so a byte-order mark or any other Unicode space is
// not skipped and fails the read.
bool is_whitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Answers -1 for anything that is not a hex digit, which read_hex4 turns into failure.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Encodes one code point as UTF-8 in 1 to 4 bytes; example: U+00E9 is below 0x800, so it becomes
// 0xC0|0x03 = C3 then 0x80|0x29 = A9. read_escape passes only values up to 0x10FFFF and outside
// the lone-surrogate range.
void append_code_point(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // A partly built root is dropped on failure, never returned.
  std::optional<json::Value> read() {
    json::Value root;
    if (!read_document(root)) return std::nullopt;
    return root;
  }

 private:
  // An entry of the stack of still-open containers: where their next element or member goes and
  // which closing byte ends them. Only the top entry's container receives new elements, and its
  // parents are not touched until it is popped, so the pointers into them keep pointing at the
  // same values.
  struct Open {
    json::Value* container;
    bool is_object;
  };

  // Iterative, so that deep nesting cannot exhaust the stack.
  bool read_document(json::Value& root) {
    std::vector<Open> open;
    json::Value* slot = &root;
    // Each pass reads one value into `slot`; a non-empty container instead pushes itself and loops
    // back to read its first element.
    for (;;) {
      // A value goes into `slot`.
      skip_whitespace();
      // Text that ends where a value is due (empty input, or after a comma or colon) is an error.
      if (at_ == text_.size()) return false;
      const char c = text_[at_];
      if (c == '{' || c == '[') {
        ++at_;
        const bool is_object = c == '{';
        *slot = is_object ? json::Value::object() : json::Value::array();
        skip_whitespace();
        // An empty container such as "[ ]" is complete at once and goes straight to the closing
        // loop below without being pushed.
        if (at_ < text_.size() && text_[at_] == (is_object ? '}' : ']')) {
          ++at_;
        } else {
          open.push_back({slot, is_object});
          // For an object the slot is the member named by the key that follows; member_slot
          // answers null when no quoted key and colon follow, so "{1}" fails here.
          slot = is_object ? member_slot(*slot) : &slot->emplace_back();
          if (slot == nullptr) return false;
          continue;
        }
      } else if (!read_scalar(*slot)) {
        return false;
      }

      // After a value: the next element or member, or the end of containers.
      for (;;) {
        // Closes as many containers as the next bytes end, e.g. for [[1]] after the 1 it pops
        // twice; a comma instead picks the next slot and goes back to read a value.
        skip_whitespace();
        // With no container open the root is complete and only trailing whitespace may remain, so
        // "1 2" fails.
        if (open.empty()) return at_ == text_.size();
        if (at_ == text_.size()) return false;
        Open& top = open.back();
        // The byte is consumed before it is checked; anything but a comma or the matching close,
        // such as a colon in an array or "]" closing an object, fails below.
        const char next = text_[at_++];
        if (next == ',') {
          if (top.is_object) {
            skip_whitespace();
            // A trailing comma as in {"a":1,} fails here because member_slot finds "}" instead of
            // a quote; in an array, [1,] fails when read_scalar meets "]".
            slot = member_slot(*top.container);
            if (slot == nullptr) return false;
          } else {
            slot = &top.container->emplace_back();
          }
          break;
        }
        if (next != (top.is_object ? '}' : ']')) return false;
        open.pop_back();
      }
    }
  }

  // Reads `"key" :` and answers the slot of that member (a repeated key's value is replaced).
  json::Value* member_slot(json::Value& object) {
    // The caller has already skipped whitespace before the key.
    if (at_ == text_.size() || text_[at_] != '"') return nullptr;
    ++at_;
    std::string key;
    if (!read_string_body(key)) return nullptr;
    skip_whitespace();
    if (at_ == text_.size() || text_[at_] != ':') return nullptr;
    ++at_;
    // object[key] inserts a member or finds the existing one; setting it to null drops what an
    // earlier member with the same key held, so the last repeated key wins.
    json::Value& member = object[std::move(key)];
    member = nullptr;
    return &member;
  }

  bool read_scalar(json::Value& slot) {
    // Only reached with the position inside the text, because read_document checks for the end
    // first.
    const char c = text_[at_];
    if (c == '"') {
      ++at_;
      std::string text;
      if (!read_string_body(text)) return false;
      slot = std::move(text);
      return true;
    }
    // A leading "+" or "." is not a number start; it falls through to the words and fails.
    if (c == '-' || is_digit(c)) return read_number(slot);
    for (const auto& [word, value] : {std::pair<std::string_view, json::Value>{"true", true},
                                      {"false", false},
                                      {"null", nullptr}}) {
      // substr clamps at the end, so a truncated "tru" compares unequal and fails; the word is
      // matched as a prefix only, and a following letter as in "nullx" is rejected later as a
      // stray byte.
      if (text_.substr(at_, word.size()) == word) {
        at_ += word.size();
        slot = value;
        return true;
      }
    }
    return false;
  }

  // After the opening quote: the string up to its closing quote, unescaped.
  bool read_string_body(std::string& out) {
    for (;;) {
      // Each pass copies one run of ordinary bytes in a single append, then handles the stop byte
      // that ended it.
      const std::size_t run_start = at_;
      while (at_ < text_.size() && !kEndsRun[static_cast<unsigned char>(text_[at_])]) ++at_;
      // A run ends at an ASCII byte, so it never cuts a multi-byte character.
      const std::string_view run = text_.substr(run_start, at_ - run_start);
      // Checking each run is enough because escapes write their own valid UTF-8; invalid bytes
      // anywhere in a string fail the read.
      if (!utf8::is_valid(run)) return false;
      out.append(run);
      // The text ended inside the string, before its closing quote.
      if (at_ == text_.size()) return false;
      const char c = text_[at_++];
      if (c == '"') return true;
      if (c != '\\') return false;  // a control character
      if (!read_escape(out)) return false;
    }
  }

  bool read_escape(std::string& out) {
    // A backslash as the last byte of the text fails.
    if (at_ == text_.size()) return false;
    const char c = text_[at_++];
    switch (c) {
      case '"':
        out += '"';
        return true;
      case '\\':
        out += '\\';
        return true;
      case '/':
        out += '/';
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        break;
      default:
        return false;
    }
    int unit = read_hex4();
    if (unit < 0) return false;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;  // a low surrogate alone
    char32_t cp = static_cast<char32_t>(unit);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (text_.substr(at_, 2) != "\\u") return false;
      at_ += 2;
      const int low = read_hex4();
      // read_hex4's -1 also lies below 0xDC00, so bad digits fail here too.
      if (low < 0xDC00 || low > 0xDFFF) return false;
      cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
           (static_cast<char32_t>(low) - 0xDC00);
    }
    append_code_point(out, cp);
    return true;
  }

  int read_hex4() {
    // The position never exceeds the text size, so the subtraction cannot wrap; fewer than four
    // bytes left fails, and the position advances only when all four are hex digits.
    if (text_.size() - at_ < 4) return -1;
    int value = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_value(text_[at_ + i]);
      if (digit < 0) return -1;
      value = value * 16 + digit;
    }
    at_ += 4;
    return value;
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)? with the library's kinds: a whole number
  // is unsigned when it is not negative, signed when it is; one that does not fit, and every
  // number with a fraction or exponent, is floating point.
  bool read_number(json::Value& slot) {
    const std::size_t start = at_;
    const bool negative = text_[at_] == '-';
    if (negative) ++at_;
    if (at_ == text_.size() || !is_digit(text_[at_])) return false;
    // A leading zero is read alone, so "01" stops after the 0 and the caller then fails on the 1.
    if (text_[at_] == '0') {
      ++at_;
    } else {
      while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    }
    bool whole = true;
    if (at_ < text_.size() && text_[at_] == '.') {
      whole = false;
      ++at_;
      if (at_ == text_.size() || !is_digit(text_[at_])) return false;
      while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    }
    // Used only to tell an underflow (negative exponent) from an overflow when the floating read
    // fails.
    bool positive_exponent = true;
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      whole = false;
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-'))
        positive_exponent = text_[at_++] == '+';
      if (at_ == text_.size() || !is_digit(text_[at_])) return false;
      while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    }
    // The span includes any minus sign; only whole numbers try the integer kinds first.
    const char* first = text_.data() + start;
    const char* last = text_.data() + at_;
    if (whole && !negative) {
      std::uint64_t value = 0;
      // A whole number too large for its integer kind falls through to double, e.g.
      // 18446744073709551616 (2^64) becomes floating point.
      if (std::from_chars(first, last, value).ec == std::errc()) {
        slot = value;
        return true;
      }
    } else if (whole) {
      std::int64_t value = 0;
      if (std::from_chars(first, last, value).ec == std::errc()) {
        slot = value;
        return true;
      }
    }
    double value = 0;
    if (std::from_chars(first, last, value).ec != std::errc()) {
      // Out of range: too large is refused like the library does; too small is a zero.
      if (whole || positive_exponent) return false;
      value = negative ? -0.0 : 0.0;
    }
    slot = value;
    return true;
  }

  void skip_whitespace() {
    while (at_ < text_.size() && is_whitespace(text_[at_])) ++at_;
  }

  // Borrowed: the caller's text must outlive the Reader, which read_json_arguments keeps by using
  // it within one call.
  std::string_view text_;
  // The one read position shared by every member; it only moves forward and never passes
  // text_.size().
  std::size_t at_ = 0;
};

}  // namespace

// Each call gets its own Reader, so concurrent calls share no parse state.
std::optional<json::Value> read_json_arguments(std::string_view text) {
  return Reader(text).read();
}

}  // namespace penvale::app
