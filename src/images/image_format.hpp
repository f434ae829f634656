#pragma once

#include <optional>
#include <string_view>

namespace penvale::images {

// The image formats the store accepts, decided from the bytes' own signature.
// Nothing when no signature matches; the answer is the file-name extension.
std::optional<std::string_view> image_extension(std::string_view bytes);

}  // namespace penvale::images
