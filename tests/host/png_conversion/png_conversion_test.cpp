/*
 * Tests convert_to_png on images built in memory. A generated TIFF can describe any number of
 * pixels while staying small, and a peak-memory probe shows that oversized images are refused
 * before their pixels are decoded. A successful result is decoded back with gdk-pixbuf and its
 * width and height are compared; a refusal is checked by its message from images::messages. The
 * accepted pixel limit is an 8K screenshot, 7680 x 4320, and a separate limit applies to the PNG's
 * size in bytes.
 */
#include "shell/gtk/png_conversion.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <string>

#include "images/messages.hpp"

namespace penvale::shell {
namespace {

// An uncompressed RGB TIFF of `width` x `height` in one colour, in strips of 16 rows that all
// share one strip's bytes: any number of pixels in well under a megabyte.
std::string tiff(std::uint32_t width, std::uint32_t height) {
  constexpr std::uint32_t kRowsPerStrip = 16;
  // Rounds up to whole strips, so a height of 30 gives 2 strips and a height of 4321 gives 271.
  const std::uint32_t strips = (height + kRowsPerStrip - 1) / kRowsPerStrip;
  std::string strip;
  // One strip is 16 rows of three-byte pixels, so a width of 40 makes 40 * 16 * 3 = 1920 bytes.
  for (std::uint32_t i = 0; i < width * kRowsPerStrip; ++i) strip += "\x1e\x5a\xc8";
  std::string out;
  const auto u16 = [&](std::uint32_t value) { out.append({char(value), char(value >> 8)}); };
  // Writes the low half first, which keeps every value little-endian to match the "II" header
  // below.
  const auto u32 = [&](std::uint32_t value) { u16(value & 0xffff), u16(value >> 16); };
  // The layout is an 8-byte header, then the one strip, three 16-bit sample sizes, the strip
  // offsets, the strip byte counts and finally the directory. For 40 x 30 this gives 1928, 1934,
  // 1942 and 1950.
  const std::uint32_t bits_at = 8 + static_cast<std::uint32_t>(strip.size());
  const std::uint32_t offsets_at = bits_at + 6;
  const std::uint32_t counts_at = offsets_at + strips * 4;
  const std::uint32_t ifd_at = counts_at + strips * 4;
  out += "II*";
  out += '\0';
  u32(ifd_at);
  out += strip;
  // These are the three 16-bit values at bits_at, which the third directory entry points to with a
  // count of 3.
  for (int i = 0; i < 3; ++i) u16(8);
  // Every offset is 8, the start of the single strip, so all strips read the same bytes.
  for (std::uint32_t i = 0; i < strips; ++i) u32(8);
  for (std::uint32_t i = 0; i < strips; ++i) u32(static_cast<std::uint32_t>(strip.size()));
  const struct {
    std::uint16_t tag, type;
    std::uint32_t count, value;
  } entries[] = {
      {256, 4, 1, width},
      {257, 4, 1, height},
      {258, 3, 3, bits_at},
      {259, 3, 1, 1},
      {262, 3, 1, 2},
      {273, 4, strips, offsets_at},
      {277, 3, 1, 3},
      {278, 4, 1, kRowsPerStrip},
      {279, 4, strips, counts_at},
      {284, 3, 1, 1},
  };
  u16(std::size(entries));
  for (const auto& entry : entries) {
    u16(entry.tag), u16(entry.type), u32(entry.count);
    // A single 16-bit value sits in the first two bytes of the four-byte field and is padded with
    // zeros; every other entry stores a 32-bit value or an offset.
    if (entry.type == 3 && entry.count == 1)
      u16(entry.value), u16(0);
    else
      u32(entry.value);
  }
  // A zero offset to the next directory ends the file after this one.
  u32(0);
  return out;
}

// How much more memory this process held at its peak while `run` ran than before, in bytes.
template <typename Run>
std::int64_t memory_grown_by(Run run) {
  const auto peak = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.starts_with("VmHWM:")) return std::stoll(line.substr(6)) * 1024;
    return 0LL;
  };
  // On Linux, writing 5 to clear_refs resets the peak resident size, so the peak read next starts
  // from the current usage.
  std::ofstream("/proc/self/clear_refs") << "5";
  const std::int64_t before = peak();
  run();
  return peak() - before;
}

struct Size {
  int width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

Size png_size(const std::string& png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_mime_type("image/png", nullptr);
  gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
  gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  // A PNG the loader could not decode gives {0, 0}, which never equals an expected size. Write and
  // close errors are ignored on purpose, since this outcome already reports them.
  const Size size = pixbuf == nullptr
                        ? Size{}
                        : Size{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf)};
  // Only the loader is released, because the pixbuf it returned belongs to the loader.
  g_object_unref(loader);
  return size;
}

TEST(PngConversion, ConvertsAnImageUpToAnEightKScreenshot) {
  const struct {
    const char* type;
    std::string bytes;
    Size size;
  } cases[] = {
      {"image/tiff", tiff(40, 30), {40, 30}},
      {"image/x-portable-pixmap", "P6\n3 2\n255\n" + std::string(18, '\x80'), {3, 2}},
      {"image/tiff", tiff(7680, 4320), {7680, 4320}},
  };
  for (const auto& c : cases) {
    Result<std::string> png = convert_to_png(c.bytes, c.type);
    // The type is printed with the message so that a failing case can be told apart from the
    // others.
    ASSERT_TRUE(png) << c.type << ": " << png.message();
    // Every result must begin with the eight-byte PNG signature before its size is checked.
    EXPECT_TRUE(png->starts_with("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ(png_size(*png), c.size) << c.type;
  }
}

TEST(PngConversion, RefusesMorePixelsThanAnEightKScreenshotBeforeDecodingThem) {
  const struct {
    const char* name;
    const char* type;
    std::string bytes;
  } cases[] = {
      {"one row more than 8K", "image/tiff", tiff(7680, 4321)},
      {"12000 x 12000", "image/tiff", tiff(12000, 12000)},
      // A header alone: the decoder would take the pixels' memory at once.
      {"a pixmap's header", "image/x-portable-pixmap", "P6\n12000 12000\n255\n"},
      {"a bitmap of one bit a pixel", "image/x-portable-bitmap",
       "P4\n20000 20000\n" + std::string(1 << 20, '\x55')},
  };
  for (const auto& c : cases) {
    // Starts as a success, so the later ASSERT_FALSE can pass only if the conversion really ran
    // and failed.
    Result<std::string> png = std::string();
    // 12000 x 12000 pixels take 549 MiB.
    EXPECT_LT(memory_grown_by([&] { png = convert_to_png(c.bytes, c.type); }), 64 << 20) << c.name;
    ASSERT_FALSE(png) << c.name;
    EXPECT_EQ(png.message(), images::messages::kUnsupportedClipboardImage) << c.name;
  }
}

TEST(PngConversion, RefusesAPngOfMoreThanTheStoreTakes) {
  // Random pixels hardly compress: their PNG is larger than 20 MiB.
  GdkPixbuf* noise = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 2800, 2800);
  std::mt19937 random(7);
  guint length = 0;
  guchar* pixels = gdk_pixbuf_get_pixels_with_length(noise, &length);
  // A fixed seed keeps the noise, and so the PNG size, the same on every run.
  for (guint i = 0; i < length; ++i) pixels[i] = static_cast<guchar>(random());
  gchar* bmp = nullptr;
  gsize size = 0;
  ASSERT_TRUE(gdk_pixbuf_save_to_buffer(noise, &bmp, &size, "bmp", nullptr, nullptr));
  g_object_unref(noise);
  // Passing the image as BMP makes the converter decode it and encode a PNG; the refusal then has
  // to come from the size of that PNG.
  Result<std::string> png = convert_to_png(std::string_view(bmp, size), "image/x-bmp");
  g_free(bmp);
  ASSERT_FALSE(png);
  EXPECT_EQ(png.message(), images::messages::kClipboardImageTooLarge);
}

TEST(PngConversion, RefusesWhatTheDecoderCannotRead) {
  // Unreadable bytes under a known type and under an unknown type both get the same message.
  for (const char* type : {"image/tiff", "image/x-no-such-format"}) {
    Result<std::string> png = convert_to_png("no image at all", type);
    ASSERT_FALSE(png) << type;
    EXPECT_EQ(png.message(), images::messages::kUnrecognisedFormat) << type;
  }
}

}  // namespace
}  // namespace penvale::shell
