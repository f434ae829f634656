#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace penvale::images {

// True for an address whose image travels inline ("data:image/", letter case exact).
bool is_inline_image(std::string_view url);

// The bytes of an inline "data:image/…;base64,…" address, at most `limit` of them.
Result<std::string> decode_inline_image(std::string_view url, std::uint64_t limit);

}  // namespace penvale::images
