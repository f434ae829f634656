#pragma once

// The one way the host replaces a file: readers see the old content or the new, never a part.

#include <string>
#include <string_view>

#include "common/result.hpp"

namespace penvale::documents {

// Writes `bytes` to a new temporary file beside `target` and renames it over the target.
// Makes no check of its own on the target and takes no lock. On failure the target is
// untouched and no temporary file is left.
Status write_atomically(const std::string& target, std::string_view bytes);

}  // namespace penvale::documents
