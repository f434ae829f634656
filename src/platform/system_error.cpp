#include "platform/system_error.hpp"

#include <cerrno>
#include <cstring>

namespace penvale::platform {

std::string system_error_text(int error) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(error) + ")";
}

std::string last_system_error_text() { return system_error_text(errno); }

}  // namespace penvale::platform
