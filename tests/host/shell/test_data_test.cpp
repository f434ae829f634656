/*
 * Checks when test mode applies: parse_debug_port takes digits with at most one leading '+' and a
 * value from 1024 to 65535, while debug_port and marks_script answer only when the first
 * --test-data-dir is followed by a folder below kTestPrefix.
 */
#include "shell/test_data.hpp"

#include <gtest/gtest.h>

namespace penvale::shell {
namespace {

const std::string kDir = "/tmp/Workspace/任务临时区/run1";

// Leading zeros are fine ("0009222" is 9222), while "99999999999" must be refused, not wrapped
// into range.
TEST(DebugPort, ParsesAnOptionalPlusAndDigitsFrom1024To65535) {
  const struct {
    std::string_view value;
    std::optional<std::uint16_t> port;
  } cases[] = {
      {"9222", 9222},   {"+9222", 9222}, {"0009222", 9222},   {"1024", 1024},
      {"65535", 65535}, {"1023", {}},    {"65536", {}},       {"-9222", {}},
      {" 9222", {}},    {"9222 ", {}},   {"+", {}},           {"", {}},
      {"++9222", {}},   {"92a2", {}},    {"99999999999", {}}, {"0", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_debug_port(c.value), c.port) << c.value;
}

// Only the first switch counts, its value must be a separate argument, and the match is
// case-sensitive, so a lowercase "/tmp/workspace" fails.
TEST(DebugPort, NeedsTheFirstSwitchWithADirectoryBelowTheTestPrefix) {
  using Args = std::vector<std::string>;
  const struct {
    Args args;
    std::optional<std::uint16_t> port;
  } cases[] = {
      {{"penvale", "--test-data-dir", kDir}, 9222},
      {{"penvale", "--test-data-dir", std::string(kTestPrefix)}, 9222},
      {{"penvale", "/a.md", "--test-data-dir", kDir, "--test-data-dir", "/x"}, 9222},
      {{"penvale"}, {}},
      {{"penvale", "--test-data-dir"}, {}},
      {{"penvale", "--test-data-dir", "/tmp/workspace/任务临时区/run1"}, {}},
      {{"penvale", "--test-data-dir", "tmp/Workspace/任务临时区/run1"}, {}},
      {{"penvale", "--test-data-dir", "/tmp/Workspace/任务临时区"}, {}},
      {{"penvale", "--test-data-dir", "/x", "--test-data-dir", kDir}, {}},
      {{"penvale", "--test-data-dir=" + kDir}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(debug_port(c.args, "9222"), c.port) << c.args.back();
    EXPECT_EQ(debug_port(c.args, nullptr), std::nullopt);
  }
  // The environment value goes through the same parsing, so "1023" and a non-digit byte both give
  // nothing.
  EXPECT_EQ(debug_port({"penvale", "--test-data-dir", kDir}, "1023"), std::nullopt);
  EXPECT_EQ(debug_port({"penvale", "--test-data-dir", kDir}, "\xff"), std::nullopt);
  EXPECT_EQ(kTestPrefix.size(), 31u);
}

TEST(MarksScript, NeedsATestDataDirectoryAndAnAbsolutePath) {
  using Args = std::vector<std::string>;
  const Args test = {"penvale", "--test-data-dir", kDir};
  // Only an absolute path is taken, and only in test mode; "/tmp/x" is not below the prefix.
  EXPECT_EQ(marks_script(test, "/tmp/marks.js"), "/tmp/marks.js");
  EXPECT_EQ(marks_script(test, "marks.js"), std::nullopt);
  EXPECT_EQ(marks_script(test, ""), std::nullopt);
  EXPECT_EQ(marks_script(test, nullptr), std::nullopt);
  for (const Args& args : {Args{"penvale"}, Args{"penvale", "--test-data-dir", "/tmp/x"},
                           Args{"penvale", "--test-data-dir"}})
    EXPECT_EQ(marks_script(args, "/tmp/marks.js"), std::nullopt) << args.back();
}

}  // namespace
}  // namespace penvale::shell
