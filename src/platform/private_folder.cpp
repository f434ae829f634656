#include "platform/private_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/file.hpp"
#include "platform/system_error.hpp"

namespace penvale::platform {
namespace {

// `path` without the slashes that may end it: "a/b/" names the folder "a/b", whose parent is "a".
std::string without_final_slashes(std::string path) {
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  return path;
}

Status create_parents(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (parent.empty()) return {};
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  if (error) return system_failure(error.value());
  return {};
}

}  // namespace

Status create_private_folder(const std::string& given) {
  const std::string path = without_final_slashes(given);
  int made = ::mkdir(path.c_str(), 0700);
  if (made != 0 && errno == ENOENT) {
    if (Status parents = create_parents(path); !parents) return parents;
    made = ::mkdir(path.c_str(), 0700);
  }
  if (made != 0) {
    if (errno != EEXIST) return last_system_failure();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return last_system_failure();
    if (!S_ISDIR(info.st_mode)) return system_failure(ENOTDIR);
    return {};
  }
  // The umask may have taken the owner's own bits; a folder that is now another is not touched.
  File folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.is_open()) return last_system_failure();
  return folder.set_permissions(0700);
}

}  // namespace penvale::platform
