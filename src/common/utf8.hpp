#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace penvale::utf8 {

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool is_valid(std::string_view bytes);

// `bytes` as UTF-8 text, each ill-formed subsequence replaced by U+FFFD (WHATWG decoder rules).
// File names on Linux are bytes; this is how one is shown, never how one is opened.
std::string lossy(std::string_view bytes);

// Writes `code_point` as 1 to 4 bytes of UTF-8 at `out` and answers the end of what it wrote.
char* encode(char32_t code_point, char* out);

// Whether the eight bytes at `at` are all ASCII (scanners take such runs whole).
inline bool is_ascii_word(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return (word & 0x8080808080808080ULL) == 0;
}

}  // namespace penvale::utf8
