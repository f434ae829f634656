#pragma once

// The name of one exact version of a file's bytes: their SHA-256 digest in lowercase hex.

#include <string>
#include <string_view>

#include "common/result.hpp"

namespace penvale::documents {

// 64 lowercase hexadecimal digits; compared as plain strings.
using Revision = std::string;

// The revision of `bytes` (raw file bytes, byte-order marks included), in one pass.
Revision content_revision(std::string_view bytes);

// The revision of a regular file's whole content, read in chunks so that memory stays small
// however large the file is. Failures are the system failure text.
Result<Revision> file_revision(const std::string& path);

}  // namespace penvale::documents
