#pragma once

// The test-data switch as the start function reads it: only to decide on remote debugging and
// on the bench's page marks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace penvale::shell {

// Test data must live below this folder (31 bytes, compared byte for byte).
inline constexpr std::string_view kTestPrefix = "/tmp/Workspace/任务临时区/";

// The directory after the first "--test-data-dir", when it is absolute and begins with the
// test prefix; nothing otherwise (the setup step reports a bad switch).
std::optional<std::string> test_data_dir(const std::vector<std::string>& args);

// The whole value as a port: an optional "+", ASCII digits (leading zeros allowed), at most
// 65535 and at least 1024.
std::optional<std::uint16_t> parse_debug_port(std::string_view value);

// The remote-debugging port: only with a valid test data directory and a valid variable.
std::optional<std::uint16_t> debug_port(const std::vector<std::string>& args, const char* variable);

// The script that prints the bench's page marks: only with a valid test data directory
// and an absolute path in the variable. It can do nothing that remote debugging could not.
std::optional<std::string> marks_script(const std::vector<std::string>& args, const char* variable);

}  // namespace penvale::shell
