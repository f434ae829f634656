// What a replacing file takes over from the one it replaces besides its mode: owner, group and
// access ACL.

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/file.hpp"
#include "platform/system_error.hpp"

namespace penvale::platform {
namespace {

// Where the kernel keeps a file's POSIX access ACL; its mode's group bits are the ACL's mask.
constexpr const char* kAccessAcl = "system.posix_acl_access";

// The file system keeps no ids of its own, or the process may not set these.
bool owner_not_settable(int error) {
  return error == EPERM || error == EINVAL || error == ENOTSUP;
}

bool no_acl(int error) {
  return error == ENODATA || error == ENOTSUP;
}

}  // namespace

Status File::set_owner(unsigned owner, unsigned group) {
  struct stat info {};
  if (::fstat(descriptor_, &info) != 0) return last_system_failure();
  if (info.st_uid == owner && info.st_gid == group) return {};
  if (::fchown(descriptor_, owner, group) == 0) return {};
  if (!owner_not_settable(errno)) return last_system_failure();
  // Not allowed to give the file away: the group alone may still be one the process is in.
  if (info.st_gid == group || ::fchown(descriptor_, static_cast<uid_t>(-1), group) == 0 ||
      owner_not_settable(errno))
    return {};
  return last_system_failure();
}

Status File::copy_access_acl(const std::string& path) {
  std::vector<char> acl;
  for (;;) {
    ssize_t size = ::getxattr(path.c_str(), kAccessAcl, nullptr, 0);
    if (size >= 0) {
      acl.resize(static_cast<std::size_t>(size));
      size = ::getxattr(path.c_str(), kAccessAcl, acl.data(), acl.size());
    }
    if (size >= 0) {
      acl.resize(static_cast<std::size_t>(size));
      break;
    }
    if (errno == ERANGE) continue;  // the ACL grew between the two calls
    if (!no_acl(errno)) return last_system_failure();
    // None to copy; one the new file took from its folder's default ACL would be an addition.
    if (::fremovexattr(descriptor_, kAccessAcl) != 0 && !no_acl(errno))
      return last_system_failure();
    return {};
  }
  if (::fsetxattr(descriptor_, kAccessAcl, acl.data(), acl.size(), 0) != 0 && errno != ENOTSUP)
    return last_system_failure();
  return {};
}

}  // namespace penvale::platform
