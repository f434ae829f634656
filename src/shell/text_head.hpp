#pragma once

#include <cstddef>
#include <string_view>

namespace penvale::shell {

// How much of a large text the page gets at once, to show while the rest is fetched.
inline constexpr std::size_t kTextHeadMax = 64 * 1024;

// The beginning of `text` (valid UTF-8) of at most `max` bytes: all of it when it fits, else cut
// just after a line break in the last quarter when there is one, and never inside a character
// or between CR and LF.
std::string_view text_head(std::string_view text, std::size_t max = kTextHeadMax);

}  // namespace penvale::shell
