// Writes on a file system that runs out of space: the answer is the system's own text, the
// files that were there keep their bytes, and no temporary file stays behind.

#include <gtest/gtest.h>

#include <filesystem>

#include "answer_fields.hpp"
#include "common/json.hpp"
#include "crash_content.hpp"
#include "crash_trials.hpp"
#include "documents/encoding.hpp"
#include "documents/revision.hpp"
#include "recovery/draft.hpp"
#include "scratch_mount.hpp"
#include "support/fake_host.hpp"
#include "support/temp_dir.hpp"

namespace penvale::crash {
namespace {

using penvale::testing::dispatch_and_wait;
using penvale::testing::FakeHost;
using penvale::testing::TempDir;

constexpr const char* kNoSpace = "No space left on device (os error 28)";
constexpr std::uint64_t kScratchBytes = 1u << 20;

class DiskFull : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(mount_point_);
    std::string reason;
    mount_ = ScratchMount::mount(mount_point_, dir_.path(), kScratchBytes, reason);
    if (!mount_) GTEST_SKIP() << "no small file system can be mounted here: " << reason;
    std::cout << "[crash] out of space on " << mount_->kind() << std::endl;
    penvale::testing::register_runtime_in(fake_.host, mount_point_);
  }

  Answer dispatch(std::string name, std::string arguments) {
    auto dispatched = dispatch_and_wait(fake_, std::move(name), std::move(arguments));
    EXPECT_TRUE(dispatched.answer);
    return dispatched.answer.value_or(Answer::failure("no answer"));
  }

  // The names in `folder` that begin like a temporary file.
  static std::vector<std::string> temporary_files(const std::string& folder) {
    std::vector<std::string> found;
    for (const std::string& name : folder_entries(folder))
      if (name.starts_with(".tmp")) found.push_back(name);
    return found;
  }

  TempDir dir_;
  const std::string mount_point_ = dir_.file("mnt");
  std::unique_ptr<ScratchMount> mount_;
  FakeHost fake_;
};

std::string save_arguments(const std::string& id, const std::string& text,
                           const std::string& expected) {
  return "{\"id\":" + json::quote(id) + ",\"text\":" + json::quote(text) + ",\"expected\":\"" +
         expected + "\",\"saveAs\":false}";
}

TEST_F(DiskFull, SavingADocumentAnswersTheSystemTextAndKeepsTheFileInEveryEncoding) {
  // A folder of its own: an ext4 root holds lost+found.
  const std::string folder = mount_point_ + "/notes";
  std::filesystem::create_directory(folder);
  for (const std::string label : {"UTF-8", "UTF-16 LE", "UTF-16 BE", "GBK/GB18030"}) {
    SCOPED_TRACE(label);
    const std::string path = folder + "/notes.md";
    const std::string small = document_text(1024, 0);
    const auto old_bytes = documents::encode_document(small, label);
    ASSERT_TRUE(old_bytes);
    write_bytes(path, *old_bytes);

    const Answer opened = dispatch("read_documents", "{\"paths\":[" + json::quote(path) + "]}");
    ASSERT_TRUE(opened.ok) << opened.body;
    const std::string id = string_member(opened.body, "id", false);
    const std::string revision = string_member(opened.body, "revision", true);
    ASSERT_EQ(string_member(opened.body, "encoding", true), label);

    // Encoded, the larger text is bigger than the whole file system.
    const Answer refused =
        dispatch("save_document", save_arguments(id, document_text(3u << 20, 1), revision));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.body, kNoSpace);
    EXPECT_TRUE(file_bytes(path) == *old_bytes);
    EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"notes.md"});

    // Nothing of the failed write holds space: a save that fits goes through.
    const std::string edited = document_text(2048, 1);
    const Answer saved = dispatch("save_document", save_arguments(id, edited, revision));
    ASSERT_TRUE(saved.ok) << saved.body;
    EXPECT_TRUE(file_bytes(path) == documents::encode_document(edited, label).value());

    dispatch("close_document", "{\"id\":" + json::quote(id) + "}");
    std::filesystem::remove(path);
  }
}

TEST_F(DiskFull, WritingDraftsAnswersTheSystemTextAndKeepsBothFiles) {
  const std::string drafts = mount_point_ + "/drafts.json";
  const std::string backup = mount_point_ + "/drafts.json.bak";
  const std::string first = recovery::draft_list_json(draft_list("small", 0));
  const std::string second = recovery::draft_list_json(draft_list("small", 1));
  ASSERT_TRUE(dispatch("save_recovery", "{\"drafts\":" + first + "}").ok);
  ASSERT_TRUE(dispatch("save_recovery", "{\"drafts\":" + second + "}").ok);

  // Too large for the space left: the backup is written, drafts.json is not replaced.
  const std::string large = recovery::draft_list_json(draft_list("large", 0));
  ASSERT_GT(large.size(), kScratchBytes);
  Answer answer = dispatch("save_recovery", "{\"drafts\":" + large + "}");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.body, kNoSpace);
  EXPECT_TRUE(file_bytes(drafts) == second);
  EXPECT_TRUE(file_bytes(backup) == second);
  EXPECT_EQ(temporary_files(mount_point_), std::vector<std::string>{});
  EXPECT_EQ(dispatch("load_recovery", "{}").body, second);

  // A full disk: the backup needs no room (it is the current file under a second name), so it
  // is made; the new drafts.json cannot be written, and the current one stays.
  ASSERT_TRUE(dispatch("save_recovery", "{\"drafts\":" + first + "}").ok);
  ASSERT_EQ(fill_until_full(mount_point_ + "/filler"), ENOSPC);
  answer = dispatch("save_recovery", "{\"drafts\":" + second + "}");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.body, kNoSpace);
  EXPECT_TRUE(file_bytes(drafts) == first);
  EXPECT_TRUE(file_bytes(backup) == first);
  EXPECT_EQ(temporary_files(mount_point_), std::vector<std::string>{});
  EXPECT_EQ(dispatch("load_recovery", "{}").body, first);

  // Once there is room again, the next write goes through.
  std::filesystem::remove(mount_point_ + "/filler");
  ASSERT_TRUE(dispatch("save_recovery", "{\"drafts\":" + second + "}").ok);
  EXPECT_TRUE(file_bytes(drafts) == second);
  EXPECT_TRUE(file_bytes(backup) == first);
}

TEST_F(DiskFull, StoringAnImageAnswersTheSystemTextAndLeavesNoFile) {
  const std::string folder = mount_point_ + "/images";
  const std::string image = image_bytes(2u << 20, 1);
  const Answer refused = dispatch("save_image", image_arguments(image));
  EXPECT_FALSE(refused.ok);
  // The text names the temporary file the write was filling.
  const std::string prefix = std::string(kNoSpace) + " at path \"" + folder + "/.tmp";
  EXPECT_TRUE(refused.body.starts_with(prefix)) << refused.body;
  EXPECT_EQ(refused.body.size(), prefix.size() + 7) << refused.body;
  EXPECT_EQ(folder_entries(folder), std::vector<std::string>{});

  const std::string fits = image_bytes(1024, 2);
  const Answer stored = dispatch("save_image", image_arguments(fits));
  ASSERT_TRUE(stored.ok) << stored.body;
  EXPECT_EQ(folder_entries(folder),
            std::vector<std::string>{documents::content_revision(fits) + ".png"});
}

}  // namespace
}  // namespace penvale::crash
