#include "platform/no_clobber_rename.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system_error.hpp"

namespace penvale::platform {

Status rename_no_replace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  const int error = errno;
  if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) return system_failure(error);
  // The link fails with EEXIST when `to` exists; the old name then goes.
  if (::link(from.c_str(), to.c_str()) != 0) return last_system_failure();
  ::unlink(from.c_str());
  return {};
}

}  // namespace penvale::platform
