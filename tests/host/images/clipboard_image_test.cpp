/*
 * Checks how a clipboard image is chosen from the offered types and how its bytes are stored.
 * choose_clipboard_image gets the offered type list and the types the program can decode, and
 * answers a kind plus the type to request. save_clipboard_image takes the bytes, enforces the size
 * limit and hands them to the image store. It answers JSON with the path, the size and whether an
 * existing file was reused. The store fixture points the runtime's image folder at a folder that
 * does not exist yet, inside a temporary directory, so the tests can see whether it gets made.
 */
#include "images/clipboard_image.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "documents/revision.hpp"
#include "images/image_samples.hpp"
#include "images/messages.hpp"
#include "images/store.hpp"
#include "support/temp_dir.hpp"

namespace penvale::images {
namespace {

using Kind = ClipboardImageChoice::Kind;
using testing::png_bytes;
using testing::TempDir;

// These are the types a choice may convert from when no directly stored format is offered. The
// cases below show that their order in the offer, not in this list, decides which one is taken.
const std::vector<std::string> kDecodable = {"image/png", "image/jpeg", "image/tiff",
                                             "image/x-portable-pixmap"};

TEST(ClipboardImage, TakesTheStoredFormatsAsOfferedInTheirOrderElseConvertsADecodableImage) {
  // Each case holds the offered types, the expected kind and the type to request, which is empty
  // when nothing is requested. Stored formats rank PNG, JPEG, GIF, WebP, then BMP. Conversion
  // happens only when none of them is offered. The kind is unsupported when image types are
  // offered but none is decodable, and none when no type names an image with a subtype.
  const struct {
    std::vector<std::string> offered;
    Kind kind;
    const char* type;
  } cases[] = {
      // What gtk_clipboard_set_image offers: PNG first among many.
      {{"TIMESTAMP", "TARGETS", "MULTIPLE", "image/png", "image/bmp", "image/x-bmp", "image/x-icon",
        "image/tiff", "image/jpeg"},
       Kind::as_offered,
       "image/png"},
      // The order of preference, not of the offer.
      {{"image/bmp", "image/webp", "image/gif", "image/jpeg"}, Kind::as_offered, "image/jpeg"},
      {{"image/bmp", "image/webp", "image/gif"}, Kind::as_offered, "image/gif"},
      {{"image/bmp", "image/webp"}, Kind::as_offered, "image/webp"},
      {{"TARGETS", "image/bmp"}, Kind::as_offered, "image/bmp"},
      // Types are case-insensitive; the offered spelling is what is asked for.
      {{"Image/PNG"}, Kind::as_offered, "Image/PNG"},
      // A clipboard with text beside the image still offers the image.
      {{"UTF8_STRING", "text/plain", "image/png"}, Kind::as_offered, "image/png"},
      {{"image/x-portable-pixmap", "image/tiff"}, Kind::converted, "image/x-portable-pixmap"},
      {{"image/avif", "image/tiff"}, Kind::converted, "image/tiff"},
      {{"image/avif", "image/svg+xml"}, Kind::unsupported, ""},
      {{"TARGETS", "UTF8_STRING", "text/html", "text/uri-list"}, Kind::none, ""},
      {{}, Kind::none, ""},
      {{"image/"}, Kind::none, ""},
  };
  for (const auto& c : cases) {
    const ClipboardImageChoice choice = choose_clipboard_image(c.offered, kDecodable);
    // The offered list is printed with each failure so the failing case can be told apart.
    EXPECT_EQ(choice.kind, c.kind) << ::testing::PrintToString(c.offered);
    EXPECT_EQ(choice.type, c.type) << ::testing::PrintToString(c.offered);
  }
}

class ClipboardImageStore : public ::testing::Test {
 protected:
  ClipboardImageStore() { *runtime.image_dir.lock() = dir.path() + "/images"; }
  TempDir dir;
  Runtime runtime;
};

TEST_F(ClipboardImageStore, StoresUpTo20MibAndRefusesOneByteMoreWithThePagesMessage) {
  const std::string largest = png_bytes(kMaxImageBytes);
  CommandResult stored = save_clipboard_image(runtime, largest);
  ASSERT_TRUE(stored) << stored.message();
  // Files are named by the content revision of their bytes plus .png. The JSON byte count shows
  // that kMaxImageBytes is 20,971,520.
  const std::string path = dir.path() + "/images/" + documents::content_revision(largest) + ".png";
  EXPECT_EQ(*stored, R"({"path":")" + path + R"(","bytes":20971520,"reused":false})");
  EXPECT_EQ(std::filesystem::file_size(path), kMaxImageBytes);

  // A different fill byte makes the refused image distinct from the stored one, so a single folder
  // entry afterwards proves nothing was written for it.
  CommandResult refused = save_clipboard_image(runtime, png_bytes(kMaxImageBytes + 1, 'b'));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.message(), messages::kClipboardImageTooLarge);
  // The literal pins the user-facing text itself, not just the constant.
  EXPECT_EQ(refused.message(), "图片超过20 MB，未插入");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() + "/images"), {}), 1);
}

TEST_F(ClipboardImageStore, RefusesWhatTheStoreRefusesWithTheStoresMessages) {
  const struct {
    std::string bytes;
    const char* message;
  } cases[] = {
      {"", messages::kEmptyOrTooLarge},
      {"<svg xmlns='http://www.w3.org/2000/svg'/>", messages::kUnrecognisedFormat},
  };
  for (const auto& c : cases) {
    CommandResult refused = save_clipboard_image(runtime, c.bytes);
    ASSERT_FALSE(refused) << c.bytes;
    EXPECT_EQ(refused.message(), c.message);
  }
  // Refused before the folder is made.
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/images"));
}

TEST_F(ClipboardImageStore, SameImageTwiceIsOneFileReused) {
  const std::string bytes = png_bytes(100);
  ASSERT_TRUE(save_clipboard_image(runtime, bytes));
  // Identical bytes give the same revision and so the same file name, which the store reports as
  // reused rather than written again.
  CommandResult again = save_clipboard_image(runtime, bytes);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->ends_with(R"("bytes":100,"reused":true})")) << *again;
}

}  // namespace
}  // namespace penvale::images
