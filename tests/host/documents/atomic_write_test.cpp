#include "documents/atomic_write.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "documents/messages.hpp"
#include "support/ordinary_user.hpp"
#include "support/temp_dir.hpp"

namespace penvale::documents {
namespace {

namespace fs = std::filesystem;

TEST(WriteAtomically, ReplacesOrCreatesTheTargetWithExactlyTheBytes) {
  struct Case {
    const char* name;
    bool existing;
    std::string bytes;
  };
  const Case cases[] = {
      {"replaces an existing file", true, "new content\r\n"},
      {"replaces with zero bytes", true, ""},
      {"creates a new file", false, std::string("with\0nul", 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const std::string target = dir.file("note.md");
    if (c.existing) dir.write("note.md", "old content that is longer");
    ASSERT_TRUE(write_atomically(target, c.bytes).ok());
    EXPECT_EQ(testing::read_file(target), c.bytes);
    EXPECT_FALSE(testing::has_temporary_file(dir.path()));
  }
}

TEST(WriteAtomically, ExchangesTheFileSoHardLinksKeepTheOldContent) {
  testing::TempDir dir;
  // A large replaced file is let go after the rename rather than inside it: the same exchange.
  for (const std::size_t size : {std::size_t{3}, std::size_t{5} << 20}) {
    SCOPED_TRACE(size);
    const std::string old_bytes(size, 'o');
    const std::string new_bytes(size + 1, 'n');
    const std::string target = dir.write("note.md", old_bytes);
    fs::remove(dir.file("link.md"));
    ASSERT_EQ(::link(target.c_str(), dir.file("link.md").c_str()), 0);
    ASSERT_TRUE(write_atomically(target, new_bytes).ok());
    EXPECT_TRUE(testing::read_file(target) == new_bytes);
    EXPECT_TRUE(testing::read_file(dir.file("link.md")) == old_bytes);
    EXPECT_FALSE(testing::has_temporary_file(dir.path()));
  }
}

TEST(WriteAtomically, ReplacesASymbolicLinkItselfNotTheFileItNames) {
  for (const std::size_t size : {std::size_t{3}, std::size_t{5} << 20}) {
    SCOPED_TRACE(size);
    testing::TempDir dir;
    const std::string named = dir.write("named.md", std::string(size, 'o'));
    const std::string target = dir.file("link.md");
    ASSERT_EQ(::symlink(named.c_str(), target.c_str()), 0);
    ASSERT_TRUE(write_atomically(target, "new").ok());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    EXPECT_EQ(testing::read_file(target), "new");
    EXPECT_TRUE(testing::read_file(named) == std::string(size, 'o'));
  }
}

TEST(WriteAtomically, KeepsTheModeOfTheReplacedFile) {
  testing::TempDir dir;
  const std::string target = dir.write("private.md", "secret");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  ASSERT_TRUE(write_atomically(target, "still secret").ok());
  EXPECT_EQ(testing::mode_of(target), 0600u);

  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  ASSERT_TRUE(write_atomically(target, "shared with the group").ok());
  EXPECT_EQ(testing::mode_of(target), 0640u);
}

TEST(WriteAtomically, GivesANewFileTheDefaultModeLessTheUmask) {
  testing::TempDir dir;
  for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
    const mode_t previous = ::umask(mask);
    const std::string target = dir.file("new-" + std::to_string(mask) + ".md");
    const Status written = write_atomically(target, "x");
    ::umask(previous);
    ASSERT_TRUE(written.ok()) << written.message();
    EXPECT_EQ(testing::mode_of(target), 0666u & ~mask);
  }
}

TEST(WriteAtomically, LeavesAReadOnlyTargetAsItWas) {
  testing::TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);  // the folder itself allows the rename
  const std::string target = dir.write("read-only.md", "kept");
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  const int code = testing::run_as_ordinary_user([&] {
    const Status written = write_atomically(target, "replaced");
    if (written.ok()) return 1;
    return written.message() == "Permission denied (os error 13)" ? 0 : 2;
  });
  EXPECT_EQ(code, 0) << "1: replaced, 2: another message, 100: could not become user 65534";
  EXPECT_EQ(testing::read_file(target), "kept");
  EXPECT_FALSE(testing::has_temporary_file(dir.path()));
}

TEST(WriteAtomically, RefusesAPathWithoutFolder) {
  EXPECT_EQ(write_atomically("/", "x").message(), messages::kMissingFolder);
  EXPECT_EQ(write_atomically("", "x").message(), messages::kMissingFolder);
}

TEST(WriteAtomically, FailsInAMissingFolderWithTheTemporaryPath) {
  testing::TempDir dir;
  const std::string folder = dir.file("missing");
  const Status written = write_atomically(folder + "/note.md", "x");
  ASSERT_FALSE(written.ok());
  const std::string prefix = "No such file or directory (os error 2) at path \"" + folder + "/.tmp";
  EXPECT_TRUE(written.message().starts_with(prefix)) << written.message();
  EXPECT_EQ(written.message().size(), prefix.size() + 7);  // six characters and the quote
  EXPECT_FALSE(fs::exists(folder));
}

TEST(WriteAtomically, LeavesAFolderTargetAndNoTemporaryFile) {
  // Fails for root too: rename(2) never puts a file over a folder.
  testing::TempDir dir;
  const std::string target = dir.file("folder.md");
  fs::create_directory(target);
  const Status written = write_atomically(target, "x");
  EXPECT_EQ(written.message(), "Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_FALSE(testing::has_temporary_file(dir.path()));
}

}  // namespace
}  // namespace penvale::documents
