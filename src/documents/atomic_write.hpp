#pragma once

// The one way the host replaces a file: readers see the old content or the new, never a part.
// Its temporary files are also where the image store writes an image before naming it.

#include <string>
#include <string_view>

#include "common/result.hpp"
#include "platform/file.hpp"

namespace penvale::documents {

// A file new to `folder`, open for writing, under a random name ".tmp" + six letters or digits.
struct TemporaryFile {
  std::string path;
  platform::File file;
};
// Never opens an existing file. A failure is the system's text at the path tried (see
// `failure_at_path`), or "too many temporary files exist" when every name tried is taken.
Result<TemporaryFile> create_temporary_file(std::string_view folder, unsigned permissions);

// "<text> at path "<path>"", the path in double quotes with each backslash doubled.
Failure failure_at_path(std::string_view text, std::string_view path);

// Writes `bytes` to a new temporary file beside `target` and renames it over the target.
// Makes no check of its own on the target and takes no lock. On failure the target is
// untouched and no temporary file is left.
Status write_atomically(const std::string& target, std::string_view bytes);

}  // namespace penvale::documents
