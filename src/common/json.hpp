#pragma once

// The host's JSON conventions, in one place:
// - every JSON text the host writes is compact UTF-8, members in record order, and strings
//   escaped only where JSON requires it (see `append_string`);
// - every JSON text the host reads is read strictly (see `parse_strict`).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace penvale::json {

using Value = nlohmann::json;

// Appends `text` (valid UTF-8) as a JSON string literal: \" and \\, the short escapes
// \b \t \n \f \r, \u00xx (lowercase hex) for the other bytes below 0x20, everything else raw.
void append_string(std::string& out, std::string_view text);

// What append_string puts between the quotation marks. Each byte is escaped on its own, so a
// text escaped in pieces cut anywhere gives the same bytes as the whole text escaped at once.
void append_escaped(std::string& out, std::string_view text);

// The exact number of bytes append_string appends for `text`, found without writing them.
std::size_t quoted_size(std::string_view text);

// `text` as a JSON string literal.
std::string quote(std::string_view text);

// True when `text` begins with the UTF-8 byte-order mark EF BB BF.
bool starts_with_bom(std::string_view text);

// Exactly one JSON value: no byte-order mark, no comments, whitespace only blank, tab,
// line feed and carriage return, nothing but whitespace after the value. Strings must be
// valid UTF-8. Nothing on any violation. Numbers keep the library's kinds (unsigned, signed,
// floating point) and a repeated key keeps its last value. Nesting depth is bounded by memory
// only. Built for large strings: a 32 MiB text is read in runs, not byte by byte.
std::optional<Value> parse_strict(std::string_view text);

// Compact writer that appends to a caller's buffer, so large answers are built once.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  // The member name of the next value inside an object.
  Writer& key(std::string_view name);
  Writer& string(std::string_view text);
  Writer& number(std::uint64_t value);
  Writer& boolean(bool value);
  Writer& null();
  // A value that is already compact JSON text.
  Writer& raw(std::string_view json_text);

 private:
  void before_value();

  std::string& out_;
  // One entry per open container: whether it already holds a value.
  std::vector<bool> has_value_;
  bool after_key_ = false;
};

}  // namespace penvale::json
