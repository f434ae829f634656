#pragma once

#include <functional>

namespace penvale::testing {

// Runs `body` in a child process as an ordinary user (root passes every permission check),
// and answers the child's exit code: 100 when the child could not become user 65534, 101 when
// it did not exit normally.
int run_as_ordinary_user(const std::function<int()>& body);

}  // namespace penvale::testing
