#include "platform/file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.hpp"

namespace penvale::platform {
namespace {

// A writer that answers from a script, one entry per call: a count of bytes to take, or a
// negative errno value. Past the script it fails with EIO, so a loop that would never end
// ends with another message.
struct ScriptedWriter {
  explicit ScriptedWriter(std::vector<int> steps) : script(std::move(steps)) {}

  std::vector<int> script;
  std::size_t calls = 0;
  std::string taken;

  WriteSome as_write_some() {
    return [this](const char* data, std::size_t size) -> std::ptrdiff_t {
      const int step = calls < script.size() ? script[calls] : -EIO;
      ++calls;
      if (step < 0) {
        errno = -step;
        return -1;
      }
      const std::size_t count = std::min(size, static_cast<std::size_t>(step));
      taken.append(data, count);
      return static_cast<std::ptrdiff_t>(count);
    };
  }
};

TEST(WriteAll, AWriteThatTakesNoByteIsAFailureNotALoop) {
  ScriptedWriter writer{{2, 0, 0, 0}};
  const Status status = write_all_with("abcdef", writer.as_write_some());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "failed to write whole buffer");
  EXPECT_EQ(writer.calls, 2u);
  EXPECT_EQ(writer.taken, "ab");
}

TEST(WriteAll, ContinuesAfterShortWritesAndInterruptionsAndStopsAtAnError) {
  ScriptedWriter whole{{1, -EINTR, 3, -EINTR, 100}};
  ASSERT_TRUE(write_all_with("abcdef", whole.as_write_some()).ok());
  EXPECT_EQ(whole.taken, "abcdef");
  EXPECT_EQ(whole.calls, 5u);

  ScriptedWriter failing{{2, -ENOSPC}};
  const Status status = write_all_with("abcdef", failing.as_write_some());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "No space left on device (os error 28)");
}

TEST(WriteAll, AFileAnswersTheSystemTextOfItsWrite) {
  File full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(full.is_open());
  const Status status = full.write_all("x");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "No space left on device (os error 28)");
}

TEST(OpenRegularFile, OpensOnlyTheFileThatWasLookedAt) {
  testing::TempDir dir;
  const std::string path = dir.write("a.md", "first");
  const auto seen = file_metadata(path);
  ASSERT_TRUE(seen.ok());
  ASSERT_TRUE(open_regular_file(path, *seen).ok());

  // Replaced between the look and the open.
  const std::string other = dir.write("b.md", "second");
  ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
  const auto replaced = open_regular_file(path, *seen);
  ASSERT_FALSE(replaced.ok());
  EXPECT_EQ(replaced.message(), "Resource temporarily unavailable (os error 11)");

  // What was no regular file when looked at is not opened at all.
  FileMetadata folder = *file_metadata(dir.path());
  EXPECT_EQ(open_regular_file(dir.path(), folder).message(), "Is a directory (os error 21)");
  FileMetadata device = *file_metadata("/dev/null");
  EXPECT_EQ(open_regular_file("/dev/null", device).message(), "Invalid argument (os error 22)");
}

}  // namespace
}  // namespace penvale::platform
