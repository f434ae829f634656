#include "documents/path_rules.hpp"

#include "documents/messages.hpp"
#include "platform/file_identity.hpp"

namespace penvale::documents {
namespace {

bool equals_ascii_lowercase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<PathParts> split_last_component(std::string_view path) {
  std::size_t end = path.size();
  std::size_t start = 0;
  for (;;) {
    while (end > 0 && path[end - 1] == '/') --end;
    const std::size_t slash = end == 0 ? std::string_view::npos : path.rfind('/', end - 1);
    start = slash == std::string_view::npos ? 0 : slash + 1;
    // "a/." names the folder a itself: the "." is no component of its own.
    if (start > 0 && path.substr(start, end - start) == ".") {
      end = start;
      continue;
    }
    break;
  }
  if (end == start) return std::nullopt;
  std::string_view folder = path.substr(0, start);
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  return PathParts{folder, path.substr(start, end - start)};
}

std::string join_path(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

bool has_nul_byte(std::string_view path) {
  return path.find('\0') != std::string_view::npos;
}

bool has_document_extension(std::string_view path) {
  const auto parts = split_last_component(path);
  if (!parts) return false;
  const std::size_t dot = parts->name.rfind('.');
  // No dot, or only a leading one (".md"): the name has no extension.
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view extension = parts->name.substr(dot + 1);
  return equals_ascii_lowercase(extension, "md") || equals_ascii_lowercase(extension, "markdown") ||
         equals_ascii_lowercase(extension, "txt");
}

Result<std::string> validate_document_path(const std::string& path) {
  if (has_nul_byte(path)) return fail(messages::kNulInPath);
  if (!path.starts_with('/') || !has_document_extension(path))
    return fail(messages::kNotADocumentPath);

  if (!platform::file_metadata(path)) {
    // Treated as a file that does not exist yet: the canonical folder plus the name as given.
    const auto parts = split_last_component(path);
    if (!parts) return fail(messages::kInvalidFilePath);
    auto folder = platform::canonical_path(std::string(parts->folder));
    if (!folder) return std::move(folder).failure();
    if (parts->name == "." || parts->name == "..") return fail(messages::kInvalidFileName);
    return join_path(*folder, parts->name);
  }

  const auto own = platform::link_metadata(path);
  if (!own) return own.failure();
  if (own->symbolic_link) return fail(messages::kSymbolicLink);
  return platform::canonical_path(path);
}

bool same_file(const std::string& a, const std::string& b) {
  // Linux file systems tell letter case apart: equal texts are the only other match.
  return platform::same_identity(a, b) || a == b;
}

}  // namespace penvale::documents
