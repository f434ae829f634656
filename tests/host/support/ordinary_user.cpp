/*
 * Forks, runs body in the child after dropping to user 65534 when running as root, and waits for
 * its exit code.
 */
#include "support/ordinary_user.hpp"

#include <sys/wait.h>
#include <unistd.h>

namespace penvale::testing {

int run_as_ordinary_user(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setegid(65534) != 0 || ::seteuid(65534) != 0)) ::_exit(100);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

}  // namespace penvale::testing
