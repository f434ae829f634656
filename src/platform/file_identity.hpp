#pragma once

// What the file system says about a path: metadata, the link check, the canonical form and
// the identity (device + inode) that decides whether two paths name one file.

#include <cstdint>
#include <string>

#include "common/result.hpp"

namespace penvale::platform {

struct FileMetadata {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  unsigned permissions = 0;  // the mode's permission bits (0777)
  unsigned owner = 0;        // user id
  unsigned group = 0;        // group id
  bool regular = false;
  bool directory = false;
  bool symbolic_link = false;  // only ever true from `link_metadata`
};

// Metadata of the file a path names, following symbolic links.
Result<FileMetadata> file_metadata(const std::string& path);

// Metadata of the path itself: a symbolic link is reported as a link.
Result<FileMetadata> link_metadata(const std::string& path);

// The path with every link, "." and ".." resolved (the file or folder must exist).
Result<std::string> canonical_path(const std::string& path);

// True when both paths exist and name the same file (same device and inode).
bool same_identity(const std::string& a, const std::string& b);

}  // namespace penvale::platform
