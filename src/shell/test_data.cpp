/*
 * Reads test-only settings from the arguments and from environment values passed in; debug_port
 * and marks_script give something only when test_data_dir accepts the switch.
 */
#include "shell/test_data.hpp"

#include <algorithm>

#include "common/utf8.hpp"

namespace penvale::shell {

std::optional<std::string> test_data_dir(const std::vector<std::string>& args) {
  const auto found = std::find(args.begin(), args.end(), "--test-data-dir");
  // Only the first "--test-data-dir" counts; as the last argument it has no value and gives
  // nothing.
  if (found == args.end() || found + 1 == args.end()) return std::nullopt;
  const std::string& dir = *(found + 1);
  if (!dir.starts_with(kTestPrefix)) return std::nullopt;
  return dir;
}

std::optional<std::uint16_t> parse_debug_port(std::string_view value) {
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint32_t port = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    // Checking after each digit keeps the sum within uint32_t; e.g. "065536" fails at its last
    // digit, while "01024" gives 1024.
    port = port * 10 + static_cast<std::uint32_t>(c - '0');
    if (port > 65535) return std::nullopt;
  }
  if (port < 1024) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

std::optional<std::uint16_t> debug_port(const std::vector<std::string>& args,
                                        const char* variable) {
  if (!test_data_dir(args) || variable == nullptr || !utf8::is_valid(variable)) return std::nullopt;
  return parse_debug_port(variable);
}

std::optional<std::string> marks_script(const std::vector<std::string>& args,
                                        const char* variable) {
  if (!test_data_dir(args) || variable == nullptr || variable[0] != '/') return std::nullopt;
  return std::string(variable);
}

}  // namespace penvale::shell
