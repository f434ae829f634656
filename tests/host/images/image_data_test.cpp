/*
 * Tests the image-reading side of the images module: how a file name maps to a media type, how a
 * file becomes a base64 data URL, and which paths, sizes and file kinds are refused with which
 * message. read_image_data answers the URL as a quoted JSON string, while image_data_url answers
 * it bare, so most checks use whichever form is simpler to compare. Files are made in a TempDir,
 * and sparse files stand in for the large ones.
 */
#include "images/image_data.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <future>

#include "images/base64.hpp"
#include "images/commands.hpp"
#include "images/image_samples.hpp"
#include "images/messages.hpp"
#include "support/temp_dir.hpp"

namespace penvale::images {
namespace {

using testing::TempDir;

// Only the text after the last dot of the last path part counts, compared without regard to case.
// A leading-dot name such as ".png", a trailing dot, an extra character, a trailing space or a
// non-ASCII byte all give no type, and svg is not among the types.
TEST(ImageData, TheMediaTypeComesFromTheExtensionAlone) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/photo.JPG", "image/jpeg"}, {"/a/b.jpeg", "image/jpeg"},
      {"/a/b.PnG", "image/png"},      {"/a/b.gif", "image/gif"},
      {"/a/b.webp", "image/webp"},    {"/a/b.bmp", "image/bmp"},
      {"/a/b.avif", "image/avif"},    {"/a.png/b.x.png", "image/png"},
      {"/a/b.svg", nullptr},          {"/a/noextension", nullptr},
      {"/a/.png", nullptr},           {"/a/b.", nullptr},
      {"/a/b.p\xffg", nullptr},       {"/a.png/b", nullptr},
      {"/a/b.pngx", nullptr},         {"/a/b.png ", nullptr},
  };
  for (const auto& [path, type] : cases) {
    const auto found = media_type_of(path);
    if (type == nullptr) {
      EXPECT_FALSE(found.has_value()) << path;
    } else {
      ASSERT_TRUE(found.has_value()) << path;
      EXPECT_EQ(*found, type) << path;
    }
  }
}

// The media type follows the file name, not the content, and a symbolic link is read through to
// its target.
TEST(ImageData, AnswersADataUrlOfTheFile) {
  TempDir dir;
  const std::string bytes = testing::png_bytes(100);
  const std::string path = dir.write("photo.JPG", bytes);
  auto answer = read_image_data(path);
  ASSERT_TRUE(answer) << answer.message();
  EXPECT_EQ(*answer, "\"data:image/jpeg;base64," + base64_encode(bytes) + "\"");

  // A PNG named gif is answered as gif; an empty file gives the bare header.
  EXPECT_EQ(*image_data_url(dir.write("really-png.gif", bytes)),
            "data:image/gif;base64," + base64_encode(bytes));
  EXPECT_EQ(*image_data_url(dir.write("empty.png", "")), "data:image/png;base64,");
  // Links are followed.
  ::symlink(path.c_str(), dir.file("link.png").c_str());
  EXPECT_EQ(*image_data_url(dir.file("link.png")), "data:image/png;base64," + base64_encode(bytes));
}

// One leftover byte gives two '=' and two leftover bytes give one. The bytes 0xfb 0xff show the
// standard alphabet's '+' and '/' rather than URL-safe characters.
TEST(ImageData, Base64IsStandardAndPadded) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"\xfb\xff", "+/8="},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(base64_encode(bytes), text);
}

// The order of checks shows in the cases: a relative or empty path is refused first, then an
// unsupported extension even when no file exists. Only after that does the system error come back,
// as its text followed by "(os error N)".
TEST(ImageData, RefusalsAndFailures) {
  TempDir dir;
  dir.write("relative.png", "x");
  std::filesystem::create_directory(dir.file("folder.png"));
  const std::pair<std::string, std::string> cases[] = {
      {"relative.png", messages::kInvalidImagePath},
      {"", messages::kInvalidImagePath},
      {dir.file("missing.svg"), messages::kUnsupportedImageType},
      {dir.file("missing"), messages::kUnsupportedImageType},
      {dir.file("missing.png"), "No such file or directory (os error 2)"},
      {dir.file("folder.png"), "Is a directory (os error 21)"},
  };
  for (const auto& [path, message] : cases) {
    auto answer = read_image_data(path);
    ASSERT_FALSE(answer) << path;
    EXPECT_EQ(answer.message(), message) << path;
  }
}

// truncate makes a sparse file of zeros at exactly 20 × 1024 × 1024 bytes. Its base64 is 4 ×
// ceil(20'971'520 / 3) = 4 × 6'990'507 = 27'962'028 characters, and one byte more is refused.
TEST(ImageData, SizeLimitIsTwentyMebibytesInclusive) {
  TempDir dir;
  const std::string exact = dir.write("exact.bmp", "");
  ASSERT_EQ(::truncate(exact.c_str(), 20'971'520), 0);
  auto answer = image_data_url(exact);
  ASSERT_TRUE(answer) << answer.message();
  EXPECT_EQ(answer->size(), std::string("data:image/bmp;base64,").size() + 27'962'028u);

  const std::string over = dir.write("over.bmp", "");
  ASSERT_EQ(::truncate(over.c_str(), 20'971'521), 0);
  auto refused = image_data_url(over);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.message(), messages::kImageTooLarge);
}

// The read runs on another thread so that a blocking open of a FIFO with no writer fails the test
// after 5 seconds instead of stalling it. The expected answer is the error for errno 22.
TEST(ImageData, AFifoNamedLikeAnImageDoesNotHang) {
  TempDir dir;
  const std::string fifo = dir.file("pipe.png");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto answer = std::async(std::launch::async, [&] { return image_data_url(fifo); });
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready)
      << "reading a FIFO hangs";
  auto result = answer.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.message(), "Invalid argument (os error 22)");
}

}  // namespace
}  // namespace penvale::images
