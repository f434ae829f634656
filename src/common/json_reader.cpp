// json::parse_strict: the host's one reader of JSON texts into a tree. It is built for large
// strings (a 32 MiB text or 128 MiB of drafts in the arguments of one command): each string is
// checked and sized in runs, then copied once at its size. Its results are those of the JSON
// library's own strict parser (number kinds, the last of repeated keys), with a byte-order
// mark, comments and a NUL byte refused.

#include <charconv>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/json.hpp"
#include "common/json_scan.hpp"

namespace penvale::json {
namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::optional<Value> read() {
    Value root;
    if (!read_document(root)) return std::nullopt;
    return root;
  }

 private:
  struct Open {
    Value* container;
    bool is_object;
  };

  // Iterative, so that deep nesting cannot exhaust the stack.
  bool read_document(Value& root) {
    std::vector<Open> open;
    Value* slot = &root;
    for (;;) {
      // A value goes into `slot`.
      skip_whitespace();
      if (at_ == text_.size()) return false;
      const char c = text_[at_];
      if (c == '{' || c == '[') {
        ++at_;
        const bool is_object = c == '{';
        *slot = is_object ? Value::object() : Value::array();
        skip_whitespace();
        if (at_ < text_.size() && text_[at_] == (is_object ? '}' : ']')) {
          ++at_;
        } else {
          open.push_back({slot, is_object});
          slot = is_object ? member_slot(*slot) : &slot->emplace_back();
          if (slot == nullptr) return false;
          continue;
        }
      } else if (!read_scalar(*slot)) {
        return false;
      }

      // After a value: the next element or member, or the end of containers.
      for (;;) {
        skip_whitespace();
        if (open.empty()) return at_ == text_.size();
        if (at_ == text_.size()) return false;
        Open& top = open.back();
        const char next = text_[at_++];
        if (next == ',') {
          if (top.is_object) {
            skip_whitespace();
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
  Value* member_slot(Value& object) {
    if (at_ == text_.size() || text_[at_] != '"') return nullptr;
    std::string key;
    if (!read_string(key)) return nullptr;
    skip_whitespace();
    if (at_ == text_.size() || text_[at_] != ':') return nullptr;
    ++at_;
    Value& member = object[std::move(key)];
    member = nullptr;
    return &member;
  }

  bool read_scalar(Value& slot) {
    const char c = text_[at_];
    if (c == '"') {
      std::string text;
      if (!read_string(text)) return false;
      slot = std::move(text);
      return true;
    }
    if (c == '-' || (c >= '0' && c <= '9')) return read_number(slot);
    for (const auto& [word, value] :
         {std::pair<std::string_view, Value>{"true", true}, {"false", false}, {"null", nullptr}}) {
      if (text_.substr(at_, word.size()) == word) {
        at_ += word.size();
        slot = value;
        return true;
      }
    }
    return false;
  }

  // At the opening quote: the string up to its closing quote, unescaped.
  bool read_string(std::string& out) {
    const std::size_t body = at_ + 1;
    const StringScan scan = scan_string(text_, body);
    if (scan.fault != nullptr) return false;
    out.reserve(scan.decoded_size);
    append_unescaped(out, text_.substr(body, scan.end - body));
    at_ = scan.end + 1;
    return true;
  }

  // The library's kinds: a whole number is unsigned when it is not negative, signed when it
  // is; one that does not fit, and every number with a fraction or exponent, is floating point.
  bool read_number(Value& slot) {
    const NumberScan scan = scan_number(text_, at_);
    if (scan.fault != nullptr) return false;
    const bool negative = text_[at_] == '-';
    const char* first = text_.data() + at_;
    const char* last = text_.data() + scan.end;
    at_ = scan.end;
    if (scan.whole && !negative) {
      std::uint64_t value = 0;
      if (std::from_chars(first, last, value).ec == std::errc()) {
        slot = value;
        return true;
      }
    } else if (scan.whole) {
      std::int64_t value = 0;
      if (std::from_chars(first, last, value).ec == std::errc()) {
        slot = value;
        return true;
      }
    }
    double value = 0;
    if (std::from_chars(first, last, value).ec != std::errc()) {
      // Out of range: too large is refused like the library does; too small is a zero.
      if (scan.whole || !scan.negative_exponent) return false;
      value = negative ? -0.0 : 0.0;
    }
    slot = value;
    return true;
  }

  void skip_whitespace() {
    while (at_ < text_.size() && is_whitespace(text_[at_])) ++at_;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<Value> parse_strict(std::string_view text) {
  return Reader(text).read();
}

}  // namespace penvale::json
