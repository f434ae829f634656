/*
 * Exercises how save_recovery handles drafts.json and drafts.json.bak in a temporary directory.
 * The fixture points the runtime's drafts_file there, and each test saves through save_ok, then
 * compares both files with draft_list_json of the lists it saved. The backup must hold the
 * previous save as a separate file and stay untouched when the current file is not a readable
 * list. A backup that is a hard link of the current file must be left alone. Both files must end
 * as mode 0600, and a symlinked drafts.json must become a regular file while its target keeps its
 * content.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "recovery/commands.hpp"
#include "support/scoped_umask.hpp"
#include "support/temp_dir.hpp"

namespace penvale::recovery {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

// A one-draft list whose only varying part is the text, so file contents show which save wrote
// them.
std::vector<Draft> list_of(const std::string& text) {
  return {{"file-1", "/d/a.md", text, "saved", "r", "edit"}};
}

class DraftsBackup : public ::testing::Test {
 protected:
  // Only drafts_file is given to the runtime; the tests expect the backup beside it under the same
  // name plus ".bak".
  DraftsBackup() {
    runtime_.drafts_file = dir_.file("drafts.json");
    backup_ = dir_.file("drafts.json.bak");
  }
  // An ASSERT in a helper ends only the helper, but the failure is still recorded with the save's
  // message.
  void save_ok(const std::vector<Draft>& drafts) {
    auto answer = save_recovery(runtime_, drafts);
    ASSERT_TRUE(answer.ok()) << answer.message();
  }

  testing::TempDir dir_;
  Runtime runtime_;
  std::string backup_;
};

TEST_F(DraftsBackup, EachSaveKeepsThePreviousFileAndTheTwoStaySeparateFiles) {
  // The 1 MiB text checks rotation with a file far larger than the others.
  const std::vector<std::string> texts = {"first", "second", std::string(1 << 20, 'x'), "fourth"};
  save_ok(list_of(texts[0]));
  // Each pass compares the backup with the previous pass's text, so the backup always lags one
  // save behind.
  for (std::size_t i = 1; i < texts.size(); ++i) {
    save_ok(list_of(texts[i]));
    EXPECT_EQ(read_file(runtime_.drafts_file), draft_list_json(list_of(texts[i]))) << i;
    EXPECT_EQ(read_file(backup_), draft_list_json(list_of(texts[i - 1]))) << i;
    // The backup is not the current file under a second name.
    EXPECT_FALSE(fs::equivalent(runtime_.drafts_file, backup_)) << i;
    // A link count of 1 on each file rules out the backup being the current file linked under a
    // second name.
    EXPECT_EQ(fs::hard_link_count(runtime_.drafts_file), 1u) << i;
    EXPECT_EQ(fs::hard_link_count(backup_), 1u) << i;
    // Exactly these two names remain, so a save leaves no other file behind in the folder.
    EXPECT_EQ(testing::folder_entries(dir_.path()),
              (std::vector<std::string>{"drafts.json", "drafts.json.bak"}))
        << i;
  }
}

TEST_F(DraftsBackup, RefusedCurrentFileLeavesTheBackupFileItself) {
  save_ok(list_of("kept"));
  save_ok(list_of("second"));
  const std::string kept = read_file(backup_);
  const auto permissions = fs::status(backup_).permissions();
  // The inode is recorded so the test can tell whether the backup was replaced by a new file, not
  // just whether its bytes changed.
  struct stat before {};
  ASSERT_EQ(::stat(backup_.c_str(), &before), 0);

  // Truncated JSON as the current file; saving must not rotate it into the backup.
  dir_.write("drafts.json", "[{\"id\":");
  save_ok(list_of("third"));
  struct stat after {};
  ASSERT_EQ(::stat(backup_.c_str(), &after), 0);
  // Same inode, same mode and same bytes: the backup is the very same file, untouched.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(fs::status(backup_).permissions(), permissions);
  EXPECT_EQ(read_file(backup_), kept);
  EXPECT_EQ(read_file(runtime_.drafts_file), draft_list_json(list_of("third")));
  EXPECT_EQ(testing::folder_entries(dir_.path()),
            (std::vector<std::string>{"drafts.json", "drafts.json.bak"}));
}

TEST_F(DraftsBackup, BackupThatIsAlreadyTheCurrentFileIsLeftAsItIs) {
  // What a failed write of drafts.json leaves: both names for one file.
  save_ok(list_of("one"));
  // Both names now refer to one inode that holds "one".
  fs::create_hard_link(runtime_.drafts_file, backup_);
  save_ok(list_of("two"));
  // The backup still reads "one", so "two" was not written through the shared inode, which would
  // have changed both names.
  EXPECT_EQ(read_file(backup_), draft_list_json(list_of("one")));
  EXPECT_EQ(read_file(runtime_.drafts_file), draft_list_json(list_of("two")));
  EXPECT_EQ(testing::folder_entries(dir_.path()),
            (std::vector<std::string>{"drafts.json", "drafts.json.bak"}));
  // Once the two are separate files, normal rotation resumes and the backup receives "two".
  save_ok(list_of("three"));
  EXPECT_EQ(read_file(backup_), draft_list_json(list_of("two")));
}

TEST_F(DraftsBackup, BothFilesArePrivateWhateverTheUmaskOrTheirOldModes) {
  // Each holds the text of every unsaved tab, private documents' among them.
  testing::ScopedUmask mask(022);
  save_ok(list_of("a"));
  EXPECT_EQ(testing::mode_of(runtime_.drafts_file), 0600u);
  save_ok(list_of("b"));
  EXPECT_EQ(testing::mode_of(runtime_.drafts_file), 0600u);
  EXPECT_EQ(testing::mode_of(backup_), 0600u);

  // Files an earlier version left readable to others, or opened up by hand, are made private.
  ASSERT_EQ(::chmod(backup_.c_str(), 0644), 0);
  ASSERT_EQ(::chmod(runtime_.drafts_file.c_str(), 0644), 0);
  // The save must tighten modes on files that already exist, not only on files it creates.
  save_ok(list_of("c"));
  EXPECT_EQ(testing::mode_of(backup_), 0600u);
  EXPECT_EQ(testing::mode_of(runtime_.drafts_file), 0600u);
  EXPECT_EQ(read_file(backup_), draft_list_json(list_of("b")));
  EXPECT_EQ(read_file(runtime_.drafts_file), draft_list_json(list_of("c")));
  EXPECT_EQ(testing::folder_entries(dir_.path()),
            (std::vector<std::string>{"drafts.json", "drafts.json.bak"}));
}

TEST_F(DraftsBackup, LinkedDraftsFileIsBackedUpByItsContentAndReplacedByAFile) {
  // drafts.json a symbolic link to a file elsewhere: the link is replaced, its target kept.
  testing::TempDir elsewhere;
  const std::string target = elsewhere.write("real.json", draft_list_json(list_of("there")));
  // drafts.json is now a symbolic link to a file in another directory.
  fs::create_symlink(target, runtime_.drafts_file);
  save_ok(list_of("here"));
  // The backup holds the target's content, copied from what the link points to.
  EXPECT_EQ(read_file(backup_), draft_list_json(list_of("there")));
  EXPECT_FALSE(fs::is_symlink(runtime_.drafts_file));
  EXPECT_EQ(read_file(runtime_.drafts_file), draft_list_json(list_of("here")));
  // The target is neither overwritten nor removed.
  EXPECT_EQ(read_file(target), draft_list_json(list_of("there")));
}

}  // namespace
}  // namespace penvale::recovery
