#pragma once

// The lexical pieces of strict JSON, shared by the tree reader (`json::parse_strict`), the
// writer (`json::append_string`) and the drafts.json scanner, so that all three agree on what a
// string and a number are. Offsets count bytes of the whole text.

#include <cstddef>
#include <string>
#include <string_view>

namespace penvale::json {

inline bool is_whitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Length of the leading run of `text` that a JSON string holds as it is: no control character
// (below 0x20), quotation mark or reverse solidus; other bytes, non-ASCII included, belong to
// the run. Looked at eight bytes at a time.
std::size_t plain_run_length(std::string_view text);

struct StringScan {
  // The closing quotation mark, or where the fault was found.
  std::size_t end = 0;
  // Bytes of the text once its escapes are decoded.
  std::size_t decoded_size = 0;
  // Why the string is refused ("an unterminated string", ...), or null when it is sound.
  const char* fault = nullptr;
};

// From `at`, just after an opening quotation mark, to the closing one: every escape well
// formed (a \u surrogate only in a high-low pair), no raw control character, the raw bytes
// valid UTF-8.
StringScan scan_string(std::string_view text, std::size_t at);

// Appends the decoded text of `body`, the inside of a string that scan_string accepted.
void append_unescaped(std::string& out, std::string_view body);

struct NumberScan {
  // Just after the number, or where the fault was found.
  std::size_t end = 0;
  // Neither a fraction nor an exponent.
  bool whole = true;
  bool negative_exponent = false;
  // Why there is no number here, or null.
  const char* fault = nullptr;
};

// A number from `at`: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?. A leading zero ends the
// integer part ("01" is the number 0 followed by a stray "1").
NumberScan scan_number(std::string_view text, std::size_t at);

}  // namespace penvale::json
