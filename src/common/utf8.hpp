#pragma once

#include <string>
#include <string_view>

namespace penvale::utf8 {

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool is_valid(std::string_view bytes);

// `bytes` as UTF-8 text, each ill-formed subsequence replaced by U+FFFD (WHATWG decoder rules).
// File names on Linux are bytes; this is how one is shown, never how one is opened.
std::string lossy(std::string_view bytes);

}  // namespace penvale::utf8
