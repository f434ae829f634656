#pragma once

// The rules every document path meets before the host reads or writes it, and the test that
// decides whether two paths name the same file.

#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace penvale::documents {

// A path cut before its last component: "/notes/a.md" -> "/notes" + "a.md", "/a.md" -> "/" +
// "a.md", "a.md" -> "" + "a.md" (the current folder). Trailing "/" and "/." are not components.
struct PathParts {
  std::string_view folder;
  std::string_view name;
};
// Nothing for a path without a last component ("" or "/").
std::optional<PathParts> split_last_component(std::string_view path);

// `folder` and `name` joined with one "/".
std::string join_path(std::string_view folder, std::string_view name);

// True when `path` holds a NUL byte. Every file call stops at the first one and would name
// another file, so such a path is refused before any of them.
bool has_nul_byte(std::string_view path);

// True when the last component's extension is md, markdown or txt in any ASCII letter case.
bool has_document_extension(std::string_view path);

// The canonical path of a document file (which may not exist yet), or the message why the
// path cannot be one. A path with a NUL byte is refused before any file call.
Result<std::string> validate_document_path(const std::string& path);

// True when both paths name one existing file, or their texts are equal byte for byte.
bool same_file(const std::string& a, const std::string& b);

}  // namespace penvale::documents
