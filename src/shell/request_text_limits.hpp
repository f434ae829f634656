#pragma once

// How large the texts of a request may be, known from their sizes alone, so that a request
// refused anyway is refused before its texts are copied or decoded.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace penvale::shell {

// A large text of a request, as the bridge learns of it before copying its bytes.
struct TextSize {
  std::string at;  // its place in the arguments (a JSON pointer)
  std::size_t bytes = 0;
};

// No request's texts may be larger than this: the drafts, the largest arguments any command
// takes, are refused beyond it whatever their JSON holds besides.
inline constexpr std::size_t kMaxRequestTextBytes = 134'217'728;

// The refusal of a request whose texts are larger than its command accepts, known from their
// sizes alone, so that nothing of them is copied or decoded; nothing when they may go on.
std::optional<std::string> oversized_texts(std::string_view name,
                                           const std::vector<TextSize>& texts);

}  // namespace penvale::shell
