/*
 * Wraps stat-family calls that describe a path. stat and lstat results pass through one conversion
 * into FileMetadata. file_metadata follows links and link_metadata does not, so only the latter
 * can report a symbolic link. canonical_path resolves through realpath, and same_identity compares
 * device and inode.
 */
#include "platform/file_identity.hpp"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/system_error.hpp"

namespace penvale::platform {
namespace {

FileMetadata from_stat(const struct stat& info) {
  FileMetadata metadata;
  metadata.device = static_cast<std::uint64_t>(info.st_dev);
  metadata.inode = static_cast<std::uint64_t>(info.st_ino);
  metadata.size = static_cast<std::uint64_t>(info.st_size);
  // & 0777 keeps the permission bits and drops the file type and the setuid, setgid and sticky
  // bits: mode 0100644 becomes 0644.
  metadata.permissions = static_cast<unsigned>(info.st_mode & 0777);
  metadata.owner = static_cast<unsigned>(info.st_uid);
  metadata.group = static_cast<unsigned>(info.st_gid);
  metadata.regular = S_ISREG(info.st_mode);
  metadata.directory = S_ISDIR(info.st_mode);
  metadata.symbolic_link = S_ISLNK(info.st_mode);
  return metadata;
}

}  // namespace

Result<FileMetadata> file_metadata(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return last_system_failure();
  return from_stat(info);
}

Result<FileMetadata> link_metadata(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return last_system_failure();
  return from_stat(info);
}

Result<std::string> canonical_path(const std::string& path) {
  // With a null buffer realpath allocates the result; the unique_ptr frees it with std::free.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) return last_system_failure();
  return std::string(resolved.get());
}

bool same_identity(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  // If either stat fails the answer is false, so a missing path never matches anything, itself
  // included.
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace penvale::platform
