/*
 * Writes JSON text. `append_escaped` copies the runs that need no escape in bulk, using
 * `plain_run_length`, and hands each byte that ends a run to `append_escape`. `quoted_size` walks
 * the same runs and sums `kEscapeExtra`, so its count matches what is written without writing it.
 * `Writer` appends values to the caller's buffer. It keeps one `has_value_` flag per open
 * container to place commas, and `after_key_` so that a member's value follows its key without
 * one.
 */
#include "common/json.hpp"

#include <array>
#include <charconv>

#include "common/json_scan.hpp"

namespace penvale::json {
namespace {

void append_escape(std::string& out, unsigned char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\r':
      out += "\\r";
      return;
    default: {
      static constexpr char kHex[] = "0123456789abcdef";
      const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(escaped, sizeof escaped);
    }
  }
}

// Bytes each input byte adds when escaped: what append_escape writes, less the byte itself.
constexpr std::array<unsigned char, 256> make_extra_table() {
  std::array<unsigned char, 256> extra{};
  for (int c = 0; c < 0x20; ++c) extra[c] = 5;  // \u00xx
  for (int c : {'\b', '\t', '\n', '\f', '\r'}) extra[c] = 1;
  extra['"'] = 1;
  extra['\\'] = 1;
  return extra;
}
constexpr auto kEscapeExtra = make_extra_table();

}  // namespace

void append_escaped(std::string& out, std::string_view text) {
  // Copy the runs between escapes in bulk: documents of many megabytes pass through here.
  for (;;) {
    const std::size_t run = plain_run_length(text);
    out.append(text.data(), run);
    // A run that reaches the end means no byte stopped it; an empty text appends nothing and ends
    // here at once.
    if (run == text.size()) break;
    append_escape(out, static_cast<unsigned char>(text[run]));
    text.remove_prefix(run + 1);
  }
}

void append_string(std::string& out, std::string_view text) {
  // Reserves only for the case without escapes; any escape grows the string further.
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  append_escaped(out, text);
  out += '"';
}

std::size_t quoted_size(std::string_view text) {
  std::size_t size = text.size() + 2;
  for (;;) {
    const std::size_t run = plain_run_length(text);
    if (run == text.size()) return size;
    // For example "a\nb" is 3 + 2 + 1 = 6 bytes: the quotes, a, backslash, n, b.
    size += kEscapeExtra[static_cast<unsigned char>(text[run])];
    text.remove_prefix(run + 1);
  }
}

std::string quote(std::string_view text) {
  std::string out;
  append_string(out, text);
  return out;
}

bool starts_with_bom(std::string_view text) {
  return text.starts_with("\xEF\xBB\xBF");
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // Outside any container no comma is written; the first value in a container only sets its flag.
  if (!has_value_.empty()) {
    if (has_value_.back()) out_ += ',';
    has_value_.back() = true;
  }
}

Writer& Writer::begin_object() {
  before_value();
  out_ += '{';
  has_value_.push_back(false);
  return *this;
}

Writer& Writer::end_object() {
  out_ += '}';
  has_value_.pop_back();
  return *this;
}

Writer& Writer::begin_array() {
  before_value();
  out_ += '[';
  has_value_.push_back(false);
  return *this;
}

Writer& Writer::end_array() {
  out_ += ']';
  has_value_.pop_back();
  return *this;
}

Writer& Writer::key(std::string_view name) {
  before_value();
  append_string(out_, name);
  out_ += ':';
  // The value written next skips its comma, since the comma, if one was needed, already went
  // before the name.
  after_key_ = true;
  return *this;
}

Writer& Writer::string(std::string_view text) {
  before_value();
  append_string(out_, text);
  return *this;
}

Writer& Writer::number(std::uint64_t value) {
  before_value();
  // 24 bytes hold the 20 digits of the largest std::uint64_t.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out_.append(digits, end);
  return *this;
}

Writer& Writer::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
  return *this;
}

Writer& Writer::null() {
  before_value();
  out_ += "null";
  return *this;
}

Writer& Writer::raw(std::string_view json_text) {
  before_value();
  out_ += json_text;
  return *this;
}

}  // namespace penvale::json
