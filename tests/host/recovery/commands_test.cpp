/*
 * Exercises load_recovery, save_recovery and save_plain_recovery against a drafts.json and its
 * drafts.json.bak in a temporary folder. Loading answers the stored list as compact JSON, or "[]"
 * when there is no file, and in these cases leaves the files as they are. Saving answers "null"
 * after copying a readable, well-formed drafts.json to the backup and writing the new list. A list
 * with too many drafts or too many bytes is refused before anything is written, and a drafts.json
 * that loading refuses is replaced without touching the backup.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "recovery/commands.hpp"
#include "recovery/messages.hpp"
#include "support/temp_dir.hpp"

namespace penvale::recovery {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

// This is 128 MiB (2^27 bytes), the largest JSON size a save accepts, as the size tests below show
// at exactly this value and one byte more.
constexpr std::size_t kLimit = 134'217'728;

class RecoveryCommands : public ::testing::Test {
 protected:
  // Each test gets a fresh folder, with the backup expected beside drafts.json under the same name
  // plus ".bak".
  RecoveryCommands() {
    runtime_.drafts_file = dir_.file("drafts.json");
    backup_ = dir_.file("drafts.json.bak");
  }

  // On failure this still returns an empty string, so any comparison with an expected list fails
  // as well.
  std::string load_ok() {
    auto answer = load_recovery(runtime_);
    EXPECT_TRUE(answer.ok()) << answer.message();
    return answer.ok() ? *answer : std::string();
  }
  void save_ok(const std::vector<Draft>& drafts) {
    auto answer = save_recovery(runtime_, drafts);
    ASSERT_TRUE(answer.ok()) << answer.message();
    // A successful save answers the JSON text "null".
    EXPECT_EQ(*answer, "null");
  }
  bool exists(const std::string& path) const { return fs::exists(path); }

  testing::TempDir dir_;
  Runtime runtime_;
  std::string backup_;
};

// The fields are id, path, text, saved_text, revision and mode, in that order.
const std::vector<Draft> kListA = {{"file-1", "/d/a.md", "A text", "a", "r1", "edit"}};
// The second list has a different length and content from kListA, so a backup can be told apart
// from the new file.
const std::vector<Draft> kListB = {{"tab-1", "", "B", "", "", "read"},
                                   {"file-2", "/d/b.txt", "b\n", "", "", "edit"}};

TEST_F(RecoveryCommands, LoadWithoutFileAnswersEmptyListAndCreatesNothing) {
  // Only the answer is checked on disk: no drafts.json and no backup may appear.
  EXPECT_EQ(load_ok(), "[]");
  EXPECT_TRUE(testing::folder_entries(dir_.path()).empty());
}

// A missing parent folder counts as no file, not as a read failure.
TEST_F(RecoveryCommands, LoadWithoutDataFolderAnswersEmptyList) {
  runtime_.drafts_file = dir_.file("missing/drafts.json");
  EXPECT_EQ(load_ok(), "[]");
}

TEST_F(RecoveryCommands, SaveThenLoadGivesTheListBack) {
  // The file holds exactly draft_list_json of the list, and a load answers the same bytes.
  save_ok(kListB);
  EXPECT_EQ(read_file(runtime_.drafts_file), draft_list_json(kListB));
  EXPECT_EQ(load_ok(), draft_list_json(kListB));
  EXPECT_EQ(testing::folder_entries(dir_.path()),
            std::vector<std::string>{"drafts.json"});  // nothing to back up the first time
}

TEST_F(RecoveryCommands, EmptyListIsWrittenAsTwoBytes) {
  save_ok({});
  // An empty list is written as the two bytes "[]" and read back the same way.
  EXPECT_EQ(read_file(runtime_.drafts_file), "[]");
  EXPECT_EQ(load_ok(), "[]");
}

TEST_F(RecoveryCommands, TwoSavesLeaveTheFirstListInTheBackup) {
  save_ok(kListA);
  save_ok(kListB);
  EXPECT_EQ(read_file(runtime_.drafts_file), draft_list_json(kListB));
  // The second save first moved the first list's bytes into the backup.
  EXPECT_EQ(read_file(backup_), draft_list_json(kListA));
  EXPECT_EQ(testing::folder_entries(dir_.path()),
            (std::vector<std::string>{"drafts.json", "drafts.json.bak"}));
}

TEST_F(RecoveryCommands, HandWrittenFileIsAnsweredCompactAndBackedUpByteForByte) {
  const std::string hand =
      " [ [\"tab-1\",\"\",\"B\",\"\",\"\",\"read\"] ,\n {\"mode\":\"edit\", \"note\":{\"x\":[1]},"
      "\"revision\":\"\",\"saved_text\":\"\",\"text\":\"b\\n\",\"path\":\"/d/b.txt\","
      "\"id\":\"file-2\"} ]\n";
  dir_.write("drafts.json", hand);
  // The input mixes the array shape and the object shape, with an extra "note" member. The answer
  // is the canonical compact JSON of kListB.
  EXPECT_EQ(load_ok(), draft_list_json(kListB));
  EXPECT_EQ(read_file(runtime_.drafts_file), hand);  // loading changes nothing
  save_ok(kListA);
  // The backup keeps the hand-written bytes exactly, with spacing and the extra member intact,
  // rather than a rewritten form.
  EXPECT_EQ(read_file(backup_), hand);
  EXPECT_EQ(read_file(runtime_.drafts_file), draft_list_json(kListA));
}

TEST_F(RecoveryCommands, RefusedFileIsReportedKeptAndNeverBackedUp) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"zero bytes", ""},
      {"byte-order mark", "\xEF\xBB\xBF[]"},
      {"broken JSON", "[{"},
      {"text named twice",
       R"([{"id":"","path":"","text":"","text":"","saved_text":"","revision":"","mode":""}])"},
      {"missing field", R"([{"id":"","path":"","text":"","revision":"","mode":""}])"},
  };
  for (const auto& [name, content] : cases) {
    // A good backup from earlier must survive a save over a refused file.
    dir_.write("drafts.json.bak", "[]");
    dir_.write("drafts.json", content);
    auto loaded = load_recovery(runtime_);
    ASSERT_FALSE(loaded.ok()) << name;
    // Every refused form gets the same message, and the file is left as it was.
    EXPECT_EQ(loaded.message(), messages::kDraftsUnreadable) << name;
    EXPECT_EQ(read_file(runtime_.drafts_file), content) << name;

    save_ok(kListA);
    EXPECT_EQ(read_file(runtime_.drafts_file), draft_list_json(kListA)) << name;
    // Because the refused file is not copied, the earlier "[]" backup survives.
    EXPECT_EQ(read_file(backup_), "[]") << name;
  }
}

TEST_F(RecoveryCommands, FolderNamedDraftsJsonIsAReadFailureAndNothingIsWritten) {
  // A folder stands where drafts.json should be, so the open fails with EISDIR.
  fs::create_directory(runtime_.drafts_file);
  auto loaded = load_recovery(runtime_);
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.message(), "Is a directory (os error 21)");
  auto saved = save_recovery(runtime_, kListA);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.message(), "Is a directory (os error 21)");
  // The save did not write into the folder or next to it, and no backup appeared.
  EXPECT_TRUE(fs::is_empty(runtime_.drafts_file));
  EXPECT_EQ(testing::folder_entries(dir_.path()), std::vector<std::string>{"drafts.json"});
}

TEST_F(RecoveryCommands, FolderNamedBackupBlocksOnlySavesOverAGoodFile) {
  // With a folder at the backup path, copying to the backup can only fail.
  fs::create_directory(backup_);
  // Missing drafts.json: no backup is attempted.
  save_ok(kListA);
  // Readable, well-formed drafts.json: the backup write fails and drafts.json stays.
  auto saved = save_recovery(runtime_, kListB);
  ASSERT_FALSE(saved.ok());
  // Only a non-empty message is required, since its text depends on which operation on the folder
  // failed.
  EXPECT_FALSE(saved.message().empty());
  // Because the backup step failed, the new list was not written and the old one is kept.
  EXPECT_EQ(read_file(runtime_.drafts_file), draft_list_json(kListA));
  // Refused drafts.json: no backup is attempted.
  dir_.write("drafts.json", "not json");
  // The file that loading refuses is not backed up, so the blocked backup path does not matter
  // here.
  save_ok(kListB);
  EXPECT_EQ(read_file(runtime_.drafts_file), draft_list_json(kListB));
  EXPECT_EQ(testing::folder_entries(dir_.path()),
            (std::vector<std::string>{"drafts.json", "drafts.json.bak"}));
}

TEST_F(RecoveryCommands, AtMostOneHundredDrafts) {
  dir_.write("drafts.json", "[]");
  dir_.write("drafts.json.bak", "old");
  // The hundred drafts are identical; repeated ids are not refused.
  const std::vector<Draft> hundred(100, Draft{"id", "", "t", "", "", "edit"});
  std::vector<Draft> hundred_one = hundred;
  hundred_one.push_back(hundred.front());

  auto refused = save_recovery(runtime_, hundred_one);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), messages::kTooManyDrafts);
  // The count is checked before any write, so both files keep their earlier bytes.
  EXPECT_EQ(read_file(runtime_.drafts_file), "[]");
  EXPECT_EQ(read_file(backup_), "old");

  save_ok(hundred);
  EXPECT_EQ(read_file(runtime_.drafts_file), draft_list_json(hundred));
  // The accepted save moved the previous "[]" into the backup, replacing "old".
  EXPECT_EQ(read_file(backup_), "[]");
}

TEST_F(RecoveryCommands, LoadAnswersMoreThanTheSaveLimitsWhole) {
  // Loading puts no limit on the count, so 101 drafts load whole while a save of them is refused.
  const std::vector<Draft> many(101, Draft{"id", "", "t", "", "", "edit"});
  dir_.write("drafts.json", draft_list_json(many));
  EXPECT_EQ(load_ok(), draft_list_json(many));
  EXPECT_EQ(save_recovery(runtime_, many).message(), messages::kTooManyDrafts);
}

// One draft whose JSON is `size` bytes; a text of control bytes (six bytes each when written)
// keeps the fixture a sixth of the size it produces.
std::vector<Draft> list_of_json_size(std::size_t size) {
  // The overhead is the JSON size of a list holding one empty draft; the text then has to supply
  // size - overhead bytes. The size must be at least this overhead.
  const std::size_t overhead = draft_list_json_size(std::vector<Draft>(1));
  const std::size_t payload = size - overhead;
  // Each control byte costs six bytes when written and each 'a' one, so a payload of 13 becomes 2
  // control bytes and 1 'a'.
  std::string text(payload / 6, '\x01');
  text.append(payload % 6, 'a');
  std::vector<Draft> drafts(1);
  drafts[0].text = std::move(text);
  // This confirms the arithmetic above before a test relies on the exact size.
  EXPECT_EQ(draft_list_json_size(drafts), size);
  return drafts;
}

TEST_F(RecoveryCommands, JsonOfExactly128MiBIsWrittenAndOneByteMoreRefused) {
  dir_.write("drafts.json", "[]");
  auto refused = save_recovery(runtime_, list_of_json_size(kLimit + 1));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), messages::kDraftsTooLarge);
  EXPECT_EQ(read_file(runtime_.drafts_file), "[]");
  // A refused size is caught before the backup step, so no backup file is created at all.
  EXPECT_FALSE(exists(backup_));

  save_ok(list_of_json_size(kLimit));
  EXPECT_EQ(fs::file_size(runtime_.drafts_file), kLimit);
  // Exactly the limit is accepted, and the earlier "[]" goes to the backup.
  EXPECT_EQ(read_file(backup_), "[]");
}

// The page's own argument text, read without a tree, meets the same limits at the same bytes.
TEST_F(RecoveryCommands, PlainArgumentsMeetTheSameLimits) {
  dir_.write("drafts.json", "[]");
  const auto arguments_of = [](const std::vector<Draft>& drafts) {
    // Wraps the list the way the page sends it: an object whose "drafts" member holds the list.
    return "{\"drafts\":" + draft_list_json(drafts) + "}";
  };
  const auto save_plain = [&](const std::string& arguments) {
    const auto plain = PlainDraftsArgument::read(arguments);
    EXPECT_TRUE(plain);
    // If the argument text is not read, a failure stands in its place so the checks below still
    // report.
    return plain ? save_plain_recovery(runtime_, *plain) : CommandResult(fail("not plain"));
  };

  const std::vector<Draft> hundred(100, Draft{"id", "", "t", "", "", "edit"});
  std::vector<Draft> hundred_one = hundred;
  hundred_one.push_back(hundred.front());
  // The plain path refuses 101 drafts with the same message as the tree path, and writes nothing.
  EXPECT_EQ(save_plain(arguments_of(hundred_one)).message(), messages::kTooManyDrafts);
  EXPECT_EQ(read_file(runtime_.drafts_file), "[]");
  ASSERT_TRUE(save_plain(arguments_of(hundred)).ok());
  EXPECT_EQ(read_file(runtime_.drafts_file), draft_list_json(hundred));

  // One draft whose JSON is `size` bytes, its text plain letters (copied, never escaped).
  const auto of_json_size = [&](std::size_t size) {
    std::vector<Draft> drafts(1);
    drafts[0].text = "@";
    std::string arguments = arguments_of(drafts);
    // Adds plain 'a's right before the '@', so the text grows by exactly size minus the current
    // JSON size. Since 'a' needs no escaping, the draft's JSON reaches exactly size bytes.
    arguments.insert(arguments.find('@'), size - draft_list_json_size(drafts), 'a');
    return arguments;
  };
  dir_.write("drafts.json", "[]");
  // The backup left by the earlier save is removed, so the check that no backup exists after the
  // refusal can fail.
  fs::remove(backup_);
  EXPECT_EQ(save_plain(of_json_size(kLimit + 1)).message(), messages::kDraftsTooLarge);
  EXPECT_EQ(read_file(runtime_.drafts_file), "[]");
  EXPECT_FALSE(exists(backup_));
  const auto answer = save_plain(of_json_size(kLimit));
  ASSERT_TRUE(answer.ok()) << answer.message();
  // The plain path also answers "null" on success.
  EXPECT_EQ(*answer, "null");
  EXPECT_EQ(fs::file_size(runtime_.drafts_file), kLimit);
  EXPECT_EQ(read_file(backup_), "[]");
}

}  // namespace
}  // namespace penvale::recovery
