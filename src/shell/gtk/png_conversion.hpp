#pragma once

// A clipboard image in a format the image store does not take, converted to PNG within bounds
// on memory. Needs no display; runs on any thread.

#include <string>
#include <string_view>

#include "common/result.hpp"

namespace penvale::shell {

// `bytes`, an image of MIME `type`, as PNG bytes the image store takes (at most 20 MiB). An
// image of more pixels than the bound is refused before its pixels are decoded.
Result<std::string> convert_to_png(std::string_view bytes, const std::string& type);

}  // namespace penvale::shell
