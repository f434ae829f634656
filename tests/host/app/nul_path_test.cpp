// A path with a NUL byte, through the dispatcher. Every file call stops at the NUL, so
// "<dir>/settings.conf" + NUL + ".md" would name settings.conf: each command refuses such a
// path, and settings.conf is neither read, registered nor overwritten.

#include <gtest/gtest.h>

#include "common/json.hpp"
#include "documents/messages.hpp"
#include "images/messages.hpp"
#include "support/fake_host.hpp"
#include "support/temp_dir.hpp"

namespace penvale {
namespace {

using testing::TempDir;

constexpr std::string_view kSettings = "secret=1\n";

class NulPath : public ::testing::Test {
 protected:
  NulPath() : runtime_(testing::register_runtime_in(fake_.host, data_.path())) {}

  // settings.conf followed by a NUL byte and `tail`.
  std::string behind_settings(std::string_view tail) const {
    return settings_ + '\0' + std::string(tail);
  }

  Answer answer_of(std::string name, std::string arguments) {
    const testing::Dispatched dispatched =
        testing::dispatch_and_wait(fake_, std::move(name), std::move(arguments));
    EXPECT_TRUE(dispatched.handled);
    EXPECT_EQ(dispatched.answers, 1);
    return dispatched.answer.value_or(Answer::failure("<no answer>"));
  }

  void expect_refusal(std::string name, std::string arguments, std::string_view message) {
    const Answer answer = answer_of(name, arguments);
    EXPECT_FALSE(answer.ok) << name << ": " << answer.body;
    EXPECT_EQ(answer.body, message) << name;
  }

  void expect_settings_untouched() {
    EXPECT_EQ(testing::read_file(settings_), kSettings);
    EXPECT_TRUE(runtime_.registry.lock()->entries.empty());
    EXPECT_FALSE(testing::has_temporary_file(data_.path()));
  }

  TempDir data_;
  testing::FakeHost fake_;
  Runtime& runtime_;
  std::string settings_ = data_.write("settings.conf", kSettings);
};

TEST_F(NulPath, ReadDocumentsRefusesTheWholeListBeforeOpeningAny) {
  const std::string note = data_.write("note.md", "# note");
  expect_refusal("read_documents", R"({"paths":[)" + json::quote(behind_settings(".md")) + "]}",
                 documents::messages::kNulInPath);
  expect_refusal(
      "read_documents",
      R"({"paths":[)" + json::quote(note) + "," + json::quote(behind_settings(".md")) + "]}",
      documents::messages::kNulInPath);
  expect_settings_untouched();
}

TEST_F(NulPath, PickDocumentsRefusesAChosenPathWithOne) {
  fake_.dialogs.script_open(std::vector<Result<std::string>>{behind_settings(".md")});
  expect_refusal("pick_documents", "{}", documents::messages::kNulInPath);
  expect_settings_untouched();
}

TEST_F(NulPath, SaveAsRefusesAChosenPathWithOne) {
  fake_.dialogs.script_save(Result<std::string>(behind_settings(".md")));
  expect_refusal("save_document", R"({"id":"tab-1","text":"x","expected":"","saveAs":true})",
                 documents::messages::kNulInPath);
  expect_settings_untouched();
}

TEST_F(NulPath, ReadImageDataRefusesItWithoutReadingTheOtherFile) {
  expect_refusal("read_image_data", R"({"path":)" + json::quote(behind_settings(".png")) + "}",
                 images::messages::kNulInImagePath);
  expect_settings_untouched();
}

TEST_F(NulPath, SaveImageNeverWritesThroughAFolderWithANul) {
  const std::string bytes = R"({"bytes":[137,80,78,71,13,10,26,10]})";

  // Picked as the image folder: refused, the setting stays as it was.
  const std::string in_force = *runtime_.image_dir.lock();
  fake_.dialogs.script_folder(Result<std::string>(behind_settings(".png")));
  expect_refusal("image_directory", R"({"choose":true})", images::messages::kNulInFolder);
  EXPECT_EQ(*runtime_.image_dir.lock(), in_force);
  EXPECT_EQ(testing::folder_entries(data_.path()), (std::vector<std::string>{"settings.conf"}));

  // A folder in force that holds one (however it got there) takes no image.
  *runtime_.image_dir.lock() = behind_settings(".png");
  expect_refusal("save_image", bytes, images::messages::kNulInFolder);
  expect_settings_untouched();
  EXPECT_EQ(testing::folder_entries(data_.path()), (std::vector<std::string>{"settings.conf"}));
}

}  // namespace
}  // namespace penvale
