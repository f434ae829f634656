#include "platform/system_error.hpp"

#include <cerrno>
#include <cstring>

namespace penvale::platform {

std::string system_error_text(int error) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  std::string message(text);
  message.append(" (os error ").append(std::to_string(error)).append(")");
  return message;
}

std::string last_system_error_text() {
  return system_error_text(errno);
}

}  // namespace penvale::platform
