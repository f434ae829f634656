#pragma once

#include <string>
#include <vector>

#include "common/result.hpp"

namespace penvale::platform {

// Starts the program `argv[0]` (searched in PATH when the name holds no "/") with each entry of
// `argv` as one argument, without a shell. It does not wait for the program; the child is
// reaped in the background when it ends, so it never lingers as a zombie. The child inherits
// no descriptor beyond the standard three. A program that cannot be started answers the
// system failure text.
Status spawn_detached(const std::vector<std::string>& argv);

}  // namespace penvale::platform
