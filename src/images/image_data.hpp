#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace penvale::images {

// The media type of an image file name's extension (ASCII letter case ignored); nothing for
// a name without one or with one not shown as an image.
std::optional<std::string_view> media_type_of(std::string_view path);

// "data:<media type>;base64,<content>" of the image file at the absolute `path`.
Result<std::string> image_data_url(const std::string& path);

}  // namespace penvale::images
