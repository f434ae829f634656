#include "shell/request_uploads.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace penvale::shell {
namespace {

using namespace std::string_literals;

constexpr const char* kOrigin = "penvale://localhost";

TEST(RequestUploads, UploadsComeFromThePageOriginOnlyInOrderAndAreClaimedOnce) {
  RequestUploads uploads(kOrigin);
  const std::string address = std::string(kOrigin) + "/.uploads/" + std::string(32, 'a');
  EXPECT_TRUE(uploads.is_upload_url(address + "/0?length=6"));
  EXPECT_FALSE(uploads.is_upload_url(std::string(kOrigin) + "/.texts/" + std::string(32, 'a')));

  // Refused: another origin, a short or other address, a first slice without its length, a
  // later one with it, or one that is not a number.
  EXPECT_FALSE(uploads.receive(address + "/0?length=6", "https://example.com", "bytes"));
  EXPECT_FALSE(uploads.receive(std::string(kOrigin) + "/.uploads/short/0?length=6", kOrigin, "b"));
  EXPECT_FALSE(uploads.receive(
      std::string(kOrigin) + "/index.html" + std::string(32, 'a') + "/0?length=6", kOrigin, "b"));
  EXPECT_FALSE(uploads.receive(address + "/0", kOrigin, "b"));
  EXPECT_FALSE(uploads.receive(address + "/0?size=6", kOrigin, "b"));
  EXPECT_FALSE(uploads.receive(address + "/x?length=6", kOrigin, "b"));
  EXPECT_FALSE(uploads.receive(address + "/1", kOrigin, "b"));  // nothing begun
  EXPECT_EQ(uploads.claim(address, 1), std::nullopt);

  // Slices cut anywhere, even inside a character, give back the bytes exactly, in order.
  const std::string text = "\xEF\xBB\xBF# 标题\r\nNUL \0 😀 end"s;
  std::vector<std::string> slices;
  for (std::size_t at = 0; at < text.size(); at += 5) slices.push_back(text.substr(at, 5));
  ASSERT_TRUE(uploads.receive(address + "/0?length=20", kOrigin, slices[0]));
  EXPECT_FALSE(uploads.receive(address + "/0?length=20", kOrigin, "again"));  // begun already
  EXPECT_FALSE(uploads.receive(address + "/2", kOrigin, slices[2]));          // out of order
  for (std::size_t n = 1; n < slices.size(); ++n)
    ASSERT_TRUE(uploads.receive(address + "/" + std::to_string(n), kOrigin, slices[n]));
  EXPECT_EQ(uploads.claim(address, slices.size() - 1), std::nullopt);  // not all of it
  EXPECT_EQ(uploads.claim(address, slices.size()), text);
  EXPECT_EQ(uploads.claim(address, slices.size()), std::nullopt);  // claimed once

  // Bytes waiting at once are bounded (however long a text says it is); a claim or a new page
  // makes room again, and so does a refusal: the texts that filled the room cannot all come.
  const std::string big(RequestUploads::kMaxWaitingUploadBytes / 2, 'x');
  const std::string first = std::string(kOrigin) + "/.uploads/" + std::string(32, 'b');
  const std::string second = std::string(kOrigin) + "/.uploads/" + std::string(32, 'c');
  const std::string third = std::string(kOrigin) + "/.uploads/" + std::string(32, 'd');
  EXPECT_TRUE(uploads.receive(first + "/0?length=999999999999", kOrigin, big));
  EXPECT_TRUE(uploads.receive(second + "/0?length=1", kOrigin, big));
  EXPECT_TRUE(uploads.claim(first, 1));
  EXPECT_TRUE(uploads.receive(third + "/0?length=1", kOrigin, "x"));
  uploads.clear();
  EXPECT_EQ(uploads.claim(second, 1), std::nullopt);
  EXPECT_TRUE(uploads.receive(first + "/0?length=1", kOrigin, big));
  EXPECT_TRUE(uploads.receive(second + "/0?length=1", kOrigin, big));
  EXPECT_FALSE(uploads.receive(third + "/0?length=1", kOrigin, "x"));
  EXPECT_EQ(uploads.claim(first, 1), std::nullopt);
  EXPECT_TRUE(uploads.receive(third + "/0?length=1", kOrigin, big));
  EXPECT_EQ(uploads.claim(third, 1), big);
}

}  // namespace
}  // namespace penvale::shell
