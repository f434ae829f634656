/*
 * Checks image_directory, which either answers the image folder in force as a JSON string or, when
 * asked to choose, shows a folder picker. On a valid pick it creates the folder, writes it as JSON
 * to the runtime's setting file and puts it in force for later stores. FakeDialogs answers every
 * pick with one preset value and counts how often the picker is shown; any other dialog fails the
 * test. Folders gives each test a temporary setting file and an in-force folder that does not
 * exist yet.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "images/commands.hpp"
#include "images/image_samples.hpp"
#include "images/messages.hpp"
#include "support/scoped_umask.hpp"
#include "support/temp_dir.hpp"

namespace penvale::images {
namespace {

using testing::read_file;
using testing::TempDir;

// A folder picker that answers what the test set, and counts how often it was shown.
class FakeDialogs : public Dialogs {
 public:
  // A null answer is what a cancelled picker gives; an error Result is a picker that failed.
  explicit FakeDialogs(std::optional<Result<std::string>> answer) : answer_(std::move(answer)) {}
  std::optional<std::vector<Result<std::string>>> open_documents() override {
    ADD_FAILURE() << "unexpected dialog";
    return std::nullopt;
  }
  std::optional<Result<std::string>> save_document(const std::string&,
                                                   const std::optional<std::string>&) override {
    ADD_FAILURE() << "unexpected dialog";
    return std::nullopt;
  }
  std::optional<Result<std::string>> pick_folder() override {
    ++shown;
    return answer_;
  }
  int shown = 0;

 private:
  std::optional<Result<std::string>> answer_;
};

struct Folders {
  TempDir dir;
  Runtime runtime;
  Folders() {
    runtime.image_dir_file = dir.file("image-directory.json");
    *runtime.image_dir.lock() = dir.path() + "/Pictures/Penvale";
  }
  // Reads the folder in force through the runtime's lock.
  std::string in_force() { return *runtime.image_dir.lock(); }
};

TEST(ImageDirectory, WithoutChoosingAnswersTheFolderInForceAndShowsNothing) {
  Folders setup;
  FakeDialogs dialogs(Result<std::string>(std::string("/elsewhere")));
  auto answer = image_directory(setup.runtime, dialogs, false);
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, "\"" + setup.dir.path() + "/Pictures/Penvale\"");
  EXPECT_EQ(dialogs.shown, 0);
  EXPECT_FALSE(std::filesystem::exists(setup.dir.path() + "/Pictures"));
}

TEST(ImageDirectory, CancellingChangesNothing) {
  Folders setup;
  FakeDialogs dialogs(std::nullopt);
  auto answer = image_directory(setup.runtime, dialogs, true);
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, "\"" + setup.dir.path() + "/Pictures/Penvale\"");
  EXPECT_EQ(dialogs.shown, 1);
  EXPECT_FALSE(std::filesystem::exists(setup.runtime.image_dir_file));
}

TEST(ImageDirectory, APickedFolderIsCreatedWrittenAndUsedByTheNextStore) {
  Folders setup;
  const std::string picked = setup.dir.path() + "/new/图片 \"x\"\\y";
  FakeDialogs dialogs{Result<std::string>(picked)};
  auto answer = image_directory(setup.runtime, dialogs, true);
  ASSERT_TRUE(answer) << answer.message();
  // The quotes and backslash are escaped as in JSON and the non-ASCII characters are kept as they
  // are; the same text is both the answer and the file's content.
  const std::string as_json = "\"" + setup.dir.path() + "/new/图片 \\\"x\\\"\\\\y\"";
  EXPECT_EQ(*answer, as_json);
  EXPECT_EQ(read_file(setup.runtime.image_dir_file), as_json);
  EXPECT_TRUE(std::filesystem::is_directory(picked));
  EXPECT_EQ(setup.in_force(), picked);

  auto stored = save_image(setup.runtime, {'B', 'M'});
  ASSERT_TRUE(stored) << stored.message();
  EXPECT_EQ(testing::folder_entries(picked).size(), 1u);

  // Picking the same folder again rewrites the same setting.
  auto again = image_directory(setup.runtime, dialogs, true);
  ASSERT_TRUE(again);
  EXPECT_EQ(read_file(setup.runtime.image_dir_file), as_json);
}

TEST(ImageDirectory, TheSettingFileIsPrivateWhateverTheUmaskOrItsOldMode) {
  Folders setup;
  // Under umask 022 a new file would be 0644, yet the setting is 0600, and a rewrite also resets a
  // file that was chmod-ed back to 0644.
  testing::ScopedUmask mask(022);
  FakeDialogs dialogs{Result<std::string>(setup.dir.path() + "/picked")};
  ASSERT_TRUE(image_directory(setup.runtime, dialogs, true));
  EXPECT_EQ(testing::mode_of(setup.runtime.image_dir_file), 0600u);
  ASSERT_EQ(::chmod(setup.runtime.image_dir_file.c_str(), 0644), 0);
  ASSERT_TRUE(image_directory(setup.runtime, dialogs, true));
  EXPECT_EQ(testing::mode_of(setup.runtime.image_dir_file), 0600u);
}

TEST(ImageDirectory, RefusedPicksChangeNothing) {
  struct Case {
    Result<std::string> picked;
    std::string message;
  };
  TempDir scratch;
  const std::string file = scratch.write("plain", "x");
  // The NUL case builds its string with an explicit length so the NUL survives. A picker error
  // passes its own message through, and a path under a plain file fails with the operating
  // system's text. Each case gets fresh Folders, so nothing carries over between cases.
  const Case cases[] = {
      {std::string("relative/images"), messages::kInvalidFolder},
      {std::string(""), messages::kInvalidFolder},
      {std::string("/tmp/bad\xff"), messages::kInvalidFolder},
      {file + std::string("\0/images", 8), messages::kNulInFolder},
      {fail("所选目录不是本地路径"), "所选目录不是本地路径"},
      {file + "/images", "Not a directory (os error 20)"},
  };
  for (const Case& c : cases) {
    Folders setup;
    const std::string before = setup.in_force();
    FakeDialogs dialogs(c.picked);
    auto answer = image_directory(setup.runtime, dialogs, true);
    ASSERT_FALSE(answer) << c.message;
    EXPECT_EQ(answer.message(), c.message);
    EXPECT_EQ(setup.in_force(), before);
    EXPECT_FALSE(std::filesystem::exists(setup.runtime.image_dir_file));
  }
}

TEST(ImageDirectory, ASettingThatCannotBeWrittenKeepsTheFolderInForce) {
  Folders setup;
  // A directory where the setting file belongs makes the write fail; the folder in force stays,
  // and no temporary file is left behind.
  std::filesystem::create_directory(setup.runtime.image_dir_file);
  const std::string before = setup.in_force();
  FakeDialogs dialogs(Result<std::string>(setup.dir.path() + "/chosen"));
  auto answer = image_directory(setup.runtime, dialogs, true);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.message(), "Is a directory (os error 21)");
  EXPECT_EQ(setup.in_force(), before);
  EXPECT_FALSE(testing::has_temporary_file(setup.dir.path()));
}

TEST(ImageDirectory, OverlappingChangesLeaveTheFileAndTheFolderInForceAgreeing) {
  Folders setup;
  // Twenty rounds of two racing picks; after each round the file must name whichever folder ended
  // up in force.
  for (int round = 0; round < 20; ++round) {
    FakeDialogs left(Result<std::string>(setup.dir.path() + "/left"));
    FakeDialogs right(Result<std::string>(setup.dir.path() + "/right"));
    std::thread a([&] { ASSERT_TRUE(image_directory(setup.runtime, left, true)); });
    std::thread b([&] { ASSERT_TRUE(image_directory(setup.runtime, right, true)); });
    a.join();
    b.join();
    EXPECT_EQ(read_file(setup.runtime.image_dir_file), "\"" + setup.in_force() + "\"");
  }
}

}  // namespace
}  // namespace penvale::images
