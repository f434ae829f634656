/*
 * Checks the packaged page file table. Every brotli stream must decompress to its recorded size,
 * the table must hold the seven page files with the right media types, and find must answer exact
 * paths only. The tests also recompute the script hashes from the served scripts, check the page's
 * references and inline scripts, check the page icon's size, and check the window icon's
 * transparency.
 */
#include "packaging/page_files.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace penvale::page_files {
namespace {

// A failed decompression is recorded as a test failure here and gives an empty string, so the
// callers can still compare sizes and hashes.
std::string served(const PageFile& file) {
  auto bytes = decompress(file);
  EXPECT_TRUE(bytes.has_value()) << file.path;
  return bytes.value_or("");
}

// Gives a content-security-policy hash source. A 32-byte SHA-256 digest is 44 base64 characters,
// and with "'sha256-" and the closing quote that makes 53, as the table's entries must be.
std::string sha256_source(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  unsigned char base64[64];
  const int written = EVP_EncodeBlock(base64, digest, static_cast<int>(length));
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64), written) + "'";
}

// With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is kept.
std::string file_name(std::string_view path) {
  return std::string(path.substr(path.rfind('/') + 1));
}

TEST(PageFiles, EveryStreamDecompressesToItsServedSize) {
  for (const PageFile& file : files) {
    EXPECT_EQ(served(file).size(), file.served_size) << file.path;
    // A stream may be at most 63 bytes larger than its served content.
    EXPECT_LT(file.brotli.size(), file.served_size + 64) << file.path;
  }
}

TEST(PageFiles, TableHoldsTheSevenFilesOfThePageByKind) {
  std::map<std::string, std::string> kinds;  // name without hash -> media type
  for (const PageFile& file : files) {
    ASSERT_TRUE(file.path.starts_with("/")) << file.path;
    const std::string name =
        std::regex_replace(file_name(file.path), std::regex("-[A-Z0-9]{8}(\\.[a-z]+)$"), "$1");
    kinds[name] = std::string(file.media_type);
  }
  const std::map<std::string, std::string> expected = {
      {"index.html", "text/html"},        {"index.js", "text/javascript"},
      {"index.css", "text/css"},          {"icon.png", "image/png"},
      {"preview.js", "text/javascript"},  {"clipboard.js", "text/javascript"},
      {"purify.es.js", "text/javascript"}};
  EXPECT_EQ(kinds, expected);
  EXPECT_NE(find(index_path), nullptr);
  EXPECT_NE(find(icon_path), nullptr);
}

TEST(PageFiles, ScriptHashesRecomputeInFileNameOrder) {
  std::vector<const PageFile*> scripts;
  for (const PageFile& file : files)
    if (file.media_type == "text/javascript") scripts.push_back(&file);
  // Sorted by bare file name, clipboard comes first and purify.es fourth, and script_hashes must
  // follow the same order.
  std::sort(scripts.begin(), scripts.end(), [](const PageFile* a, const PageFile* b) {
    return file_name(a->path) < file_name(b->path);
  });
  ASSERT_EQ(scripts.size(), script_hashes.size());
  EXPECT_TRUE(file_name(scripts[0]->path).starts_with("clipboard-"));
  EXPECT_TRUE(file_name(scripts[3]->path).starts_with("purify.es-"));
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    EXPECT_EQ(script_hashes[i].size(), 53u);
    EXPECT_EQ(script_hashes[i], sha256_source(served(*scripts[i]))) << scripts[i]->path;
  }
}

// Matching is exact: no extra suffix, no missing leading slash, no case folding and no query
// string.
TEST(PageFiles, FindAnswersEveryPathAndNothingElse) {
  for (const PageFile& file : files) {
    EXPECT_EQ(find(file.path), &file) << file.path;
    EXPECT_EQ(find(std::string(file.path) + "x"), nullptr);
    EXPECT_EQ(find(file.path.substr(1)), nullptr);
  }
  for (const char* missing :
       {"", "/", "/index.htm", "/INDEX.HTML", "/assets/missing.js", "/assets/", "/index.html?x=1"})
    EXPECT_EQ(find(missing), nullptr) << missing;
}

TEST(PageFiles, PageDocumentLoadsOnlyPackagedAssetsAndHasNoInlineScript) {
  const std::string html = served(*find(index_path));
  // Captures every src and href value; each must name a packaged file, and there must be three in
  // all.
  const std::regex reference(R"re((src|href)="([^"]*)")re");
  int references = 0;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), reference);
       it != std::sregex_iterator(); ++it, ++references)
    EXPECT_NE(find((*it)[2].str()), nullptr) << (*it)[2].str();
  EXPECT_EQ(references, 3);  // icon, entry script, stylesheet
  EXPECT_NE(html.find("href=\"" + std::string(icon_path) + "\""), std::string::npos);
  // Exactly one script element may appear, it must load the hashed index script by src, and its
  // body must be empty.
  const std::regex script("<script\\b[^>]*>([^<]*)</script>");
  int scripts = 0;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), script);
       it != std::sregex_iterator(); ++it, ++scripts) {
    EXPECT_NE(it->str().find(" src=\"/assets/index-"), std::string::npos) << it->str();
    EXPECT_EQ((*it)[1].str(), "");
  }
  EXPECT_EQ(scripts, 1);
}

TEST(PageFiles, PageIconIsA32PixelPng) {
  const std::string png = served(*find(icon_path));
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // In a PNG, bytes 16 to 23 are the IHDR width and height as big-endian 32-bit numbers, here 32
  // and 32.
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x20\0\0\0\x20", 8));
}

TEST(PageFiles, BrokenOrMismeasuredStreamsGiveNothing) {
  const PageFile& original = *find(index_path);
  // A stream cut in half, and a recorded size one byte short or one byte long, must all give
  // nothing rather than partial content.
  PageFile truncated = original;
  truncated.brotli = original.brotli.substr(0, original.brotli.size() / 2);
  EXPECT_FALSE(decompress(truncated).has_value());
  PageFile shorter = original;
  shorter.served_size = original.served_size - 1;
  EXPECT_FALSE(decompress(shorter).has_value());
  PageFile longer = original;
  longer.served_size = original.served_size + 1;
  EXPECT_FALSE(decompress(longer).has_value());
  const std::string garbage = "not a brotli stream at all";
  EXPECT_FALSE(decompress(PageFile{"/x", garbage, "text/html", 10}).has_value());
}

TEST(PageFiles, WindowIconIsTheDrawnGlyphWithATransparentBackground) {
  int transparent = 0;
  int opaque = 0;
  // Starting at 3 and stepping by 4 visits the alpha byte of each RGBA pixel.
  for (std::size_t i = 3; i < window_icon_rgba.size(); i += 4) {
    transparent += window_icon_rgba[i] == 0;
    opaque += window_icon_rgba[i] == 255;
  }
  EXPECT_GT(transparent, 16);
  EXPECT_GT(opaque, 64);
  EXPECT_EQ(window_icon_rgba[3], 0);  // top-left corner
}

}  // namespace
}  // namespace penvale::page_files
