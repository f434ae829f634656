/*
 * Tests `content_revision`, which answers the lowercase hex SHA-256 of a byte string, and
 * `file_revision`, which must answer the same value computed over a file's content, or the system
 * failure text when the file cannot be read.
 */
#include "documents/revision.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.hpp"

namespace penvale::documents {
namespace {

TEST(ContentRevision, IsTheLowercaseSha256OfTheBytes) {
  EXPECT_EQ(content_revision(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(content_revision("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(ContentRevision, CountsTheByteOrderMark) {
  EXPECT_NE(content_revision("\xEF\xBB\xBFtext"), content_revision("text"));
}

TEST(FileRevision, MatchesTheRevisionOfTheWholeContent) {
  testing::TempDir dir;
  // The size is not a round number, and `i * 31 % 251` fills the content with varying bytes,
  // including NULs. A read that stopped early, stopped at a NUL or repeated a block would
  // therefore change the hash.
  std::string large(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 31 % 251);
  for (const std::string& bytes : {std::string(), std::string("abc"), large}) {
    const std::string path = dir.write("file.md", bytes);
    const auto revision = file_revision(path);
    ASSERT_TRUE(revision.ok()) << revision.message();
    EXPECT_EQ(*revision, content_revision(bytes)) << bytes.size() << " bytes";
  }
}

TEST(FileRevision, AnswersTheSystemFailureText) {
  testing::TempDir dir;
  EXPECT_EQ(file_revision(dir.file("missing.md")).message(),
            "No such file or directory (os error 2)");
  // Passing a folder answers "Is a directory" rather than a hash.
  EXPECT_EQ(file_revision(dir.path()).message(), "Is a directory (os error 21)");
}

}  // namespace
}  // namespace penvale::documents
