#pragma once

#include <string>

#include "common/result.hpp"

namespace penvale::platform {

// The system's own text for `error` followed by " (os error N)",
// e.g. "No such file or directory (os error 2)".
std::string system_error_text(int error);

// The system failure text of the current `errno`.
std::string last_system_error_text();

inline Failure system_failure(int error) {
  return Failure{system_error_text(error)};
}
inline Failure last_system_failure() {
  return Failure{last_system_error_text()};
}

}  // namespace penvale::platform
