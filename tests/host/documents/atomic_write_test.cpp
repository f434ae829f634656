/*
 * Tests write_atomically, which replaces or creates a file by way of a temporary file in the
 * target's folder. The cases check that the target holds exactly the given bytes afterwards. They
 * check that hard links keep the old content and that a symbolic link is replaced itself. They
 * check that mode, owner, group and access ACL carry over, that new files follow the umask (or get
 * 0600 with FileAccess::kPrivate), and the messages for unwritable, missing or folder targets.
 * Some cases run the call as an ordinary user through run_as_ordinary_user and read back its
 * return code. The ACL cases run getfacl and setfacl through run_command.
 */
#include "documents/atomic_write.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "documents/messages.hpp"
#include "support/ordinary_user.hpp"
#include "support/scoped_umask.hpp"
#include "support/temp_dir.hpp"

namespace penvale::documents {
namespace {

namespace fs = std::filesystem;

struct CommandOutput {
  int status;
  std::string text;  // standard output and error together
};

CommandOutput run_command(const std::string& command) {
  // The status stays -1 when popen fails.
  CommandOutput output{-1, {}};
  // Redirecting stderr lets setfacl's "Operation not supported" reach text.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  // fread returns 0 at end of output or on error, which ends the loop.
  while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
    output.text.append(buffer, got);
  // pclose returns a wait status, not a plain exit code; 0 still means success.
  output.status = ::pclose(pipe);
  return output;
}

// The file's ACL entries as getfacl prints them.
std::string acl_of(const std::string& path) {
  // --omit-header drops the file-name and owner lines, so the listings before and after a save
  // compare as plain text.
  return run_command("getfacl --omit-header --absolute-names '" + path + "'").text;
}

struct stat stat_of(const std::string& path) {
  // The struct is zeroed, so a failed stat yields zero fields after EXPECT_EQ records the failure.
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info;
}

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
    // Clears the link left by the previous round; fs::remove returns false when there is none.
    fs::remove(dir.file("link.md"));
    ASSERT_EQ(::link(target.c_str(), dir.file("link.md").c_str()), 0);
    ASSERT_TRUE(write_atomically(target, new_bytes).ok());
    EXPECT_TRUE(testing::read_file(target) == new_bytes);
    // The link keeps the old bytes only if the target became a new inode rather than being
    // rewritten in place.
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
    // symlink_status does not follow the link, so a regular file here means the link itself was
    // replaced.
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
    // With 022 this is 0644; with 077 it is 0600.
    EXPECT_EQ(testing::mode_of(target), 0666u & ~mask);
  }
}

TEST(WriteAtomically, LeavesAReadOnlyTargetAsItWas) {
  testing::TempDir dir;
  // The folder lets the ordinary user create and rename, so a refusal can only come from the
  // file's own mode.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);  // the folder itself allows the rename
  const std::string target = dir.write("read-only.md", "kept");
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  const int code = testing::run_as_ordinary_user([&] {
    const Status written = write_atomically(target, "replaced");
    if (written.ok()) return 1;
    // Any other error message gives 2, which keeps it apart from an unwanted success (1).
    return written.message() == "Permission denied (os error 13)" ? 0 : 2;
  });
  EXPECT_EQ(code, 0) << "1: replaced, 2: another message, 100: could not become user 65534";
  EXPECT_EQ(testing::read_file(target), "kept");
  EXPECT_FALSE(testing::has_temporary_file(dir.path()));
}

TEST(WriteAtomically, NeverReplacesATargetWithoutAnyWriteBitNotEvenAsRoot) {
  // Root passes every access check; the mode still marks the file read-only.
  for (const mode_t mode : {mode_t{0444}, mode_t{0400}, mode_t{0555}, mode_t{0}}) {
    SCOPED_TRACE(mode);
    testing::TempDir dir;
    const std::string target = dir.write("read-only.md", "kept");
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    // errno 13 is expected even under root, because root would pass the kernel's own access check.
    EXPECT_EQ(write_atomically(target, "replaced").message(), "Permission denied (os error 13)");
    EXPECT_EQ(testing::read_file(target), "kept");
    EXPECT_EQ(testing::mode_of(target), mode);
    EXPECT_FALSE(testing::has_temporary_file(dir.path()));
  }
}

TEST(WriteAtomically, KeepsTheOwnerAndGroupOfTheReplacedFile) {
  // Without root this fails rather than skips.
  ASSERT_EQ(::geteuid(), 0u) << "gives a file to another user, which only root may (as in CI)";
  testing::TempDir dir;
  const std::string target = dir.write("theirs.md", "old");
  ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
  ASSERT_TRUE(write_atomically(target, "new").ok());
  EXPECT_EQ(testing::read_file(target), "new");
  EXPECT_EQ(stat_of(target).st_uid, 65534u);
  EXPECT_EQ(stat_of(target).st_gid, 65534u);
}

// The file belongs to the test's user; the ordinary user cannot give the new file back to that
// owner. The save must still succeed, and the mode is still kept.
TEST(WriteAtomically, AnOwnerItMayNotGiveIsLeftOutNotAFailure) {
  testing::TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const std::string target = dir.write("shared.md", "old");
  ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
  const int code = testing::run_as_ordinary_user([&] {
    const Status written = write_atomically(target, "new");
    return written.ok() ? 0 : 1;
  });
  EXPECT_EQ(code, 0) << "1: the save failed, 100: could not become user 65534";
  EXPECT_EQ(testing::read_file(target), "new");
  EXPECT_EQ(testing::mode_of(target), 0666u);
}

TEST(WriteAtomically, KeepsTheAccessAclOfTheReplacedFileAndAddsNone) {
  testing::TempDir dir;
  // 0711 lets nobody pass through the folder without listing it.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);  // user nobody may reach the file
  const std::string target = dir.write("shared.md", "old");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  // Grants nobody rw and clears the owning group's entry, so the ACL mask becomes rw.
  const CommandOutput set = run_command("setfacl -m user:nobody:rw,group::--- '" + target + "'");
  // Only a file system without ACL support skips; any other setfacl failure stops at the ASSERT
  // below.
  if (set.status != 0 && set.text.find("Operation not supported") != std::string::npos)
    GTEST_SKIP() << "the file system of " << dir.path() << " keeps no POSIX ACLs";
  ASSERT_EQ(set.status, 0) << set.text;
  const std::string before = acl_of(target);
  ASSERT_NE(before.find("user:nobody:rw-"), std::string::npos) << before;

  ASSERT_TRUE(write_atomically(target, "new").ok());
  const std::string after = acl_of(target);
  EXPECT_EQ(after, before);
  EXPECT_NE(after.find("group::---"), std::string::npos) << after;  // the group gained nothing
  // With an ACL present, the group bits of the mode show the mask (rw), not the group entry, hence
  // 0660.
  EXPECT_EQ(testing::mode_of(target), 0660u);                       // group bits: the mask
  EXPECT_EQ(testing::run_as_ordinary_user([&] {
              // A write open as nobody shows that the copied ACL entry still grants access on the
              // new file.
              const int fd = ::open(target.c_str(), O_WRONLY);
              if (fd < 0) return 1;
              ::close(fd);
              return 0;
            }),
            0)
      << "user nobody lost the write access the ACL gives";

  // A file without an ACL does not take one from its folder's default ACL.
  ASSERT_EQ(run_command("setfacl -d -m user:nobody:rw '" + dir.path() + "'").status, 0);
  const std::string plain = dir.write("plain.md", "old");
  // -b removes every extended entry, leaving plain mode bits.
  ASSERT_EQ(run_command("setfacl -b '" + plain + "'").status, 0);
  ASSERT_EQ(::chmod(plain.c_str(), 0640), 0);
  ASSERT_TRUE(write_atomically(plain, "new").ok());
  EXPECT_EQ(acl_of(plain).find("nobody"), std::string::npos) << acl_of(plain);
  EXPECT_EQ(testing::mode_of(plain), 0640u);
}

TEST(WriteAtomically, GivesAPrivateFileOwnerOnlyAccessWhateverTheUmaskOrOldMode) {
  struct Case {
    mode_t umask;
    std::optional<mode_t> old_mode;
  };
  // The cases pair umasks 022, 0777 and 0 with no old file or old modes both looser and tighter;
  // each must end at 0600.
  const Case cases[] = {{022, std::nullopt}, {0777, std::nullopt}, {0, std::nullopt}, {022, 0644},
                        {0, 0666},           {0777, 0604}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "umask " << c.umask << " old " << c.old_mode.value_or(0));
    testing::TempDir dir;
    const std::string target = dir.file("own.json");
    if (c.old_mode) {
      dir.write("own.json", "old");
      ASSERT_EQ(::chmod(target.c_str(), *c.old_mode), 0);
    }
    // ScopedUmask restores the previous mask when the loop body ends.
    testing::ScopedUmask mask(c.umask);
    ASSERT_TRUE(write_atomically(target, "new", FileAccess::kPrivate).ok());
    EXPECT_EQ(testing::mode_of(target), 0600u);
    EXPECT_EQ(testing::read_file(target), "new");
  }
}

TEST(WriteAtomically, RefusesAPathWithoutFolder) {
  // Neither "/" nor "" has a parent folder to hold a temporary file.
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
  // The temporary name is .tmp plus six characters, so only the prefix and the length are
  // compared.
  EXPECT_EQ(written.message().size(), prefix.size() + 7);  // six characters and the quote
  // A missing folder is not created.
  EXPECT_FALSE(fs::exists(folder));
}

TEST(WriteAtomically, LeavesAFolderTargetAndNoTemporaryFile) {
  // Fails for root too: rename(2) never puts a file over a folder.
  testing::TempDir dir;
  const std::string target = dir.file("folder.md");
  fs::create_directory(target);
  const Status written = write_atomically(target, "x");
  // errno 21 comes from trying to rename a file over a folder.
  EXPECT_EQ(written.message(), "Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_FALSE(testing::has_temporary_file(dir.path()));
}

}  // namespace
}  // namespace penvale::documents
