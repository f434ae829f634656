/*
 * Tests the store that files image bytes under a name made from their content revision and
 * detected format. The tests cover format detection from leading bytes, the JSON answer, size and
 * format refusals, reuse of an identical file, and refusal to replace other files or to follow
 * linked folders. They also use StoreSeams hooks to imitate another process creating the target
 * just before the rename, and they check the save_image command that writes into the runtime's
 * image folder.
 */
#include "images/store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "documents/revision.hpp"
#include "images/commands.hpp"
#include "images/image_format.hpp"
#include "images/image_samples.hpp"
#include "images/messages.hpp"
#include "images/saved_image.hpp"
#include "support/temp_dir.hpp"

namespace penvale::images {
namespace {

using testing::folder_entries;
using testing::has_temporary_file;
using testing::png_bytes;
using testing::read_file;
using testing::TempDir;
using namespace std::string_literals;

struct SignatureCase {
  std::string bytes;
  const char* extension;  // nullptr: refused
};

// WebP needs "RIFF", four size bytes and "WEBP" plus at least one more byte, and AVIF needs four
// bytes, "ftyp" and "avif" or "avis" plus one more. So 12 bytes are refused and 13 accepted, and
// every tag is matched case-sensitively.
TEST(ImageFormat, SignaturesAreTriedInOrderAndTheContainersNeedThirteenBytes) {
  const std::string riff_webp = "RIFF\x01\x02\x03\x04WEBP"s;  // 12 bytes
  const std::string avif =
      "\0\0\0\x1c"
      "ftypavif"s;  // 12 bytes
  const std::string avis =
      "\0\0\0\x1c"
      "ftypavis"s;  // 12 bytes
  const SignatureCase cases[] = {
      {std::string(testing::kPngSignature), "png"},
      {std::string(testing::kPngSignature.substr(0, 7)), nullptr},
      {"\xff\xd8\xff"s, "jpg"},
      {"\xff\xd8"s, nullptr},
      {"GIF87a", "gif"},
      {"GIF89a", "gif"},
      {"GIF88a", nullptr},
      {"gif89a", nullptr},
      {riff_webp, nullptr},
      {riff_webp + "X", "webp"},
      {"RIFF\x01\x02\x03\x04webpX"s, nullptr},
      {"BM", "bmp"},
      {"bm", nullptr},
      {"B", nullptr},
      {"BMRIFF\x01\x02WEBPXYZ"s, "bmp"},
      {avif, nullptr},
      {avif + "X", "avif"},
      {avis + "X", "avif"},
      {"\0\0\0\x1c"
       "FTYPAVIFX"s,
       nullptr},
      {"\0\0\0\x1c"
       "ftypheicX"s,
       nullptr},
      // The first match decides: a PNG signature wins over anything after it.
      {std::string(testing::kPngSignature) + "WEBPXYZ", "png"},
  };
  for (const auto& [bytes, extension] : cases) {
    const auto found = image_extension(bytes);
    if (extension == nullptr) {
      EXPECT_FALSE(found.has_value()) << "bytes of size " << bytes.size();
    } else {
      ASSERT_TRUE(found.has_value()) << "expected " << extension;
      EXPECT_EQ(*found, extension);
    }
  }
}

// Members come out as path, bytes, reused with no spaces. Non-ASCII text is kept as is, while
// quote and backslash are escaped.
TEST(SavedImageJson, IsCompactWithMembersInOrder) {
  EXPECT_EQ(saved_image_json({"/p/a.png", 12, false}),
            R"({"path":"/p/a.png","bytes":12,"reused":false})");
  EXPECT_EQ(saved_image_json({"/图片/\"q\"\\b.gif", 20971520, true}),
            R"({"path":"/图片/\"q\"\\b.gif","bytes":20971520,"reused":true})");
  // A backslash is a file-name character here: rewriting it would name another file.
  EXPECT_EQ(to_forward_slashes("/a\\b//c"), "/a\\b//c");
}

// The folder gets one "/" before a name of content_revision(bytes) plus the extension from the
// signature, so the two bytes "BM" become "<revision>.bmp".
TEST(StoreImage, NamesTheFileByItsRevisionAndExtension) {
  TempDir dir;
  const std::string bytes = "BM";
  auto stored = store_image(dir.path(), bytes);
  ASSERT_TRUE(stored) << stored.message();
  const std::string expected = dir.path() + "/" + documents::content_revision(bytes) + ".bmp";
  EXPECT_EQ(stored->path, expected);
  EXPECT_EQ(stored->bytes, 2u);
  EXPECT_FALSE(stored->reused);
  EXPECT_EQ(read_file(expected), bytes);

  // A folder that ends in a separator gets none added.
  auto again = store_image(dir.path() + "/", "\xff\xd8\xff"s);
  ASSERT_TRUE(again) << again.message();
  EXPECT_EQ(again->path, dir.path() + "/" + documents::content_revision("\xff\xd8\xff"s) + ".jpg");
}

// 20'971'520 bytes is 20 × 1024 × 1024 and is accepted. Zero bytes and one byte more share one
// message, and the size is checked before the folder "other" would be made.
TEST(StoreImage, SizeBoundsAreOneByteToTwentyMebibytes) {
  TempDir dir;
  auto largest = store_image(dir.path(), png_bytes(20'971'520));
  ASSERT_TRUE(largest) << largest.message();
  EXPECT_EQ(largest->bytes, 20'971'520u);

  for (const std::string& refused : {std::string(), png_bytes(20'971'521)}) {
    auto stored = store_image(dir.path() + "/other", refused);
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.message(), messages::kEmptyOrTooLarge);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/other"));
}

// Twelve bytes that end in "WEBP" match no signature, and the folder stays uncreated, so the
// format is checked before any folder work.
TEST(StoreImage, UnrecognisedBytesTouchNothing) {
  TempDir dir;
  const std::string folder = dir.path() + "/not-yet";
  auto stored = store_image(folder, "RIFF\x01\x02\x03\x04WEBP"s);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.message(), messages::kUnrecognisedFormat);
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(StoreImage, SameBytesTwiceAreReusedAndNotRewritten) {
  TempDir dir;
  const std::string bytes = png_bytes(100);
  auto first = store_image(dir.path(), bytes);
  ASSERT_TRUE(first) << first.message();
  struct stat before {};
  ASSERT_EQ(::stat(first->path.c_str(), &before), 0);
  // The 20 ms gap makes a rewrite show a different modification time. The unchanged inode also
  // rules out a rename over the old file.
  usleep(20'000);

  auto second = store_image(dir.path(), bytes);
  ASSERT_TRUE(second) << second.message();
  EXPECT_EQ(second->path, first->path);
  EXPECT_TRUE(second->reused);
  struct stat after {};
  ASSERT_EQ(::stat(second->path.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST(StoreImage, AFileOfTheNameWithOtherBytesOrALinkIsNeverReplaced) {
  TempDir dir;
  const std::string bytes = png_bytes(64);
  const std::string target = dir.path() + "/" + documents::content_revision(bytes) + ".png";
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::string left;  // what the target must still hold
  };
  const std::string identical = dir.write("identical.png", bytes);
  const Case cases[] = {
      {"other bytes", [&] { dir.write(target.substr(dir.path().size() + 1), "other"); }, "other"},
      {"a longer file that starts alike",
       [&] { dir.write(target.substr(dir.path().size() + 1), bytes + "x"); }, bytes + "x"},
      {"a link to identical bytes", [&] { ::symlink(identical.c_str(), target.c_str()); }, bytes},
  };
  // Each case starts from a removed target. The checks require the existing file or link to keep
  // its content and no temporary file to be left behind.
  for (const Case& c : cases) {
    std::filesystem::remove(target);
    c.prepare();
    auto stored = store_image(dir.path(), bytes);
    ASSERT_FALSE(stored) << c.what;
    EXPECT_EQ(stored.message(), messages::kNameTaken) << c.what;
    EXPECT_EQ(read_file(target), c.left) << c.what;
    EXPECT_FALSE(has_temporary_file(dir.path())) << c.what;
  }
}

TEST(StoreImage, CreatesAMissingFolderWithItsParents) {
  TempDir dir;
  const std::string folder = dir.path() + "/a/b/图片";
  auto stored = store_image(folder, png_bytes(30));
  ASSERT_TRUE(stored) << stored.message();
  EXPECT_TRUE(std::filesystem::is_regular_file(stored->path));
  // Exactly one entry shows that no temporary file remains next to the stored image.
  EXPECT_EQ(folder_entries(folder).size(), 1u);

  auto with_separator = store_image(dir.path() + "/c/d/", png_bytes(31));
  ASSERT_TRUE(with_separator) << with_separator.message();
  // A trailing separator on a folder still yields a path without a doubled slash.
  EXPECT_EQ(with_separator->path.find("//"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_regular_file(with_separator->path));
}

TEST(StoreImage, ALinkedFolderIsRefusedAndNothingIsWritten) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() + "/real");
  ::symlink((dir.path() + "/real").c_str(), (dir.path() + "/linked").c_str());
  // The link is refused with and without a trailing slash, and the real folder behind it stays
  // empty.
  for (const std::string& folder : {dir.path() + "/linked", dir.path() + "/linked/"}) {
    auto stored = store_image(folder, png_bytes(30));
    ASSERT_FALSE(stored) << folder;
    EXPECT_EQ(stored.message(), messages::kLinkedFolder);
  }
  EXPECT_TRUE(folder_entries(dir.path() + "/real").empty());
}

TEST(StoreImage, FolderFailuresAnswerTheSystemText) {
  TempDir dir;
  const std::string file = dir.write("plain", "x");
  // A path component that is a regular file makes the folder step fail, and the system's text is
  // passed through.
  auto stored = store_image(file + "/images", png_bytes(30));
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.message(), "Not a directory (os error 20)");
}

TEST(StoreImage, AFolderNameThatIsNotUtf8IsRefused) {
  TempDir dir;
  // The 0xff byte cannot occur in UTF-8, so the folder name is refused before anything is created.
  const std::string folder = dir.path() + "/bad\xff";
  auto stored = store_image(folder, png_bytes(30));
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.message(), messages::kInvalidFolder);
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(StoreImage, AFileCreatedJustBeforeTheRenameIsNeverReplaced) {
  TempDir dir;
  const std::string bytes = png_bytes(500);
  StoreSeams other_program;
  // The hook gets the target path just before the rename. Mode "wx" creates the file exclusively
  // and fails if it exists, like a second writer winning the race.
  other_program.before_rename = [](const std::string& target) {
    std::FILE* file = std::fopen(target.c_str(), "wx");
    ASSERT_NE(file, nullptr);
    std::fputs("theirs", file);
    std::fclose(file);
  };
  auto stored = store_image(dir.path(), bytes, other_program);
  ASSERT_FALSE(stored);
  // The expected error is errno 17, the existing file keeps "theirs", and the temporary file is
  // gone, so the store did not rename over it.
  EXPECT_EQ(stored.message(), "File exists (os error 17)");
  const std::string target = dir.path() + "/" + documents::content_revision(bytes) + ".png";
  EXPECT_EQ(read_file(target), "theirs");
  EXPECT_FALSE(has_temporary_file(dir.path()));
}

TEST(StoreImage, TheSameImageCreatedJustBeforeTheRenameIsTakenAsStored) {
  TempDir dir;
  const std::string bytes = png_bytes(500);
  StoreSeams other_store;
  // The racing writer stores the same bytes. The store then succeeds, but reused stays false
  // because the file did not exist when the store started.
  other_store.before_rename = [&](const std::string& target) {
    std::FILE* file = std::fopen(target.c_str(), "wx");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  };
  auto stored = store_image(dir.path(), bytes, other_store);
  ASSERT_TRUE(stored) << stored.message();
  EXPECT_FALSE(stored->reused);
  EXPECT_EQ(read_file(stored->path), bytes);
  EXPECT_EQ(folder_entries(dir.path()).size(), 1u);
}

TEST(StoreImage, NewFilesGetTheUsualMode) {
  TempDir dir;
  // The previous mask is put back right after the call so later tests keep their own umask.
  const mode_t previous = ::umask(022);
  auto stored = store_image(dir.path(), png_bytes(40));
  ::umask(previous);
  ASSERT_TRUE(stored) << stored.message();
  // 0644 is 0666 with the group and other write bits of umask 022 cleared.
  EXPECT_EQ(testing::mode_of(stored->path), 0644u);
}

TEST(SaveImageCommand, StoresIntoTheFolderInForceAndAnswersJson) {
  TempDir dir;
  Runtime runtime;
  *runtime.image_dir.lock() = dir.path() + "/images";
  // Five bytes that start with "BM" are stored as bmp with bytes 5.
  const std::vector<std::uint8_t> bytes = {'B', 'M', 1, 2, 3};
  auto first = save_image(runtime, bytes);
  ASSERT_TRUE(first) << first.message();
  const std::string path =
      dir.path() + "/images/" + documents::content_revision("BM\x01\x02\x03"s) + ".bmp";
  EXPECT_EQ(*first, R"({"path":")" + path + R"(","bytes":5,"reused":false})");
  auto second = save_image(runtime, bytes);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, R"({"path":")" + path + R"(","bytes":5,"reused":true})");

  // An empty byte vector gets the same message as an oversized one.
  auto refused = save_image(runtime, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.message(), messages::kEmptyOrTooLarge);
}

}  // namespace
}  // namespace penvale::images
