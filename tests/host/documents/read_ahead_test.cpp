/*
 * Tests `ReadAhead`, which reads a list of expected paths ahead of a request so that the later
 * request can take the finished read instead of reading the disk again. The order the tests use
 * is: `expect` lists the paths, `read_all` reads them, `take` hands back a read at most once and
 * only while the file's current stamp still matches, and `finish` drops whatever is left. The
 * command tests run `read_documents` through a `Runtime` whose read-ahead was filled first. They
 * require the answer to equal the answer from a fresh `Runtime`, so serving from the read-ahead
 * must never change what a request sees.
 */
#include "documents/read_ahead.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/runtime.hpp"
#include "common/json.hpp"
#include "documents/commands.hpp"
#include "platform/file.hpp"
#include "support/temp_dir.hpp"

namespace penvale::documents {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Gives the stamp of the file as it is on disk now, which `take` checks against the stamp from the
// time of the read. If the file cannot be opened, the test is marked failed and a default stamp is
// returned so the caller can continue.
platform::FileStamp stamp_of(const std::string& path) {
  auto file = platform::open_regular_file(path);
  EXPECT_TRUE(file) << path;
  return file ? file->stamp().value() : platform::FileStamp{};
}

// Writes `bytes` over the file in place, then gives it back its old modification time.
void rewrite_keeping_mtime(const std::string& path, const std::string& bytes) {
  // The times are captured before writing, because the write itself moves the modification time.
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  std::FILE* file = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  // The first entry is the access time and the second the modification time. Restoring both leaves
  // the size and times as they were, so only the bytes have changed.
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class ReadAheadTest : public ::testing::Test {
 protected:
  std::string canonical(const std::string& path) { return fs::canonical(path).string(); }
  // Passes the asked path, its canonical form and the file's current stamp, as the command would.
  std::optional<DocumentRead> take(const std::string& path) {
    return ahead.take(path, canonical(path), stamp_of(path));
  }

  testing::TempDir dir;
  ReadAhead ahead;
};

// The decoded text leaves out the byte order mark, but the revision is taken over the raw bytes
// including it. After one take, `expects` turns false and a second take gives nothing.
TEST_F(ReadAheadTest, AnUnchangedFileIsServedOnceFromTheRead) {
  const std::string path = dir.write("a.md", "\xEF\xBB\xBF# 标题\r\n");
  ahead.expect({path});
  ahead.read_all();
  EXPECT_TRUE(ahead.expects(path));
  const auto read = take(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->decoded.text, "# 标题\r\n");
  EXPECT_EQ(read->decoded.label, labels::kUtf8Bom);
  EXPECT_EQ(read->revision, content_revision("\xEF\xBB\xBF# 标题\r\n"));
  EXPECT_FALSE(ahead.expects(path));
  EXPECT_FALSE(take(path));
}

TEST_F(ReadAheadTest, AFileChangedSinceTheReadIsNeverServedFromIt) {
  struct Case {
    const char* name;
    void (*change)(const testing::TempDir& dir, const std::string& path);
  };
  // There are three ways to change the file after its read. The same-size rewrite with the time
  // put back defeats a check of size and time alone. The rename puts a different file at the same
  // path. Growth changes the size.
  const Case cases[] = {
      {"same size, modification time put back",
       [](const testing::TempDir&, const std::string& path) {
         rewrite_keeping_mtime(path, "new text");
       }},
      {"replaced by another file",
       [](const testing::TempDir& dir, const std::string& path) {
         fs::rename(dir.write("other.md", "new text"), path);
       }},
      {"grown", [](const testing::TempDir& dir,
                   const std::string&) { dir.write("a.md", "old text and more"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh `ReadAhead` for each case, because each case rewrites "a.md" and expects only its
    // own read.
    ReadAhead fresh;
    const std::string path = dir.write("a.md", "old text");
    fresh.expect({path});
    fresh.read_all();
    c.change(dir, path);
    EXPECT_FALSE(fresh.take(path, canonical(path), stamp_of(path)));
  }
}

// Asking for a path before `read_all` leaves that path to the request. It is not served even after
// the read, while the path not yet asked for is still served.
TEST_F(ReadAheadTest, APathAskedForBeforeItsReadBeganIsLeftToTheRequest) {
  const std::string first = dir.write("a.md", "a");
  const std::string second = dir.write("b.md", "b");
  ahead.expect({first, second});
  EXPECT_FALSE(take(first));
  ahead.read_all();
  EXPECT_FALSE(take(first));
  EXPECT_TRUE(take(second));
}

// After `finish`, nothing is expected and nothing can be taken, even a read that completed.
TEST_F(ReadAheadTest, FinishDropsWhatWasNotTaken) {
  const std::string path = dir.write("a.md", "a");
  ahead.expect({path});
  ahead.read_all();
  ahead.finish();
  EXPECT_FALSE(ahead.expects(path));
  EXPECT_FALSE(take(path));
}

class ReadAheadCommand : public ::testing::Test {
 protected:
  testing::TempDir dir;
  Runtime runtime;
};

TEST_F(ReadAheadCommand, TheStartUpAnswerIsTheOneAFreshReadGives) {
  const std::string a = dir.write("a.md", "# a\r\nline");
  const std::string b = dir.write("b.txt", "\xFF\xFEh\0i\0"s);
  const std::string changed = dir.write("c.md", "before");
  runtime.read_ahead.expect({a, b, changed});
  runtime.read_ahead.read_all();
  // "c.md" changes after the read-ahead with its modification time kept. The command must still
  // answer the new bytes.
  rewrite_keeping_mtime(changed, "after!");

  // `fresh_runtime` expects nothing, so its answer comes straight from the disk and is the
  // reference.
  const auto ahead = read_documents(runtime, {a, b, changed});
  Runtime fresh_runtime;
  const auto fresh = read_documents(fresh_runtime, {a, b, changed});
  ASSERT_TRUE(ahead.ok()) << ahead.message();
  ASSERT_TRUE(fresh.ok()) << fresh.message();
  // The whole JSON strings must be equal, so ids, texts, encodings and revisions all match.
  EXPECT_EQ(ahead.value(), fresh.value());
  EXPECT_NE(ahead.value().find("after!"), std::string::npos);
  // Served: a later read of the same paths reads the disk.
  EXPECT_FALSE(runtime.read_ahead.expects(a));
}

// The missing file fails the command with the system text, and "b.md" after it is no longer
// expected. The read-ahead ends at the failure instead of keeping reads that no request will take.
TEST_F(ReadAheadCommand, AFailingStartUpPathKeepsItsMessageAndEndsTheReadAhead) {
  const std::string a = dir.write("a.md", "a");
  const std::string missing = dir.file("missing.md");
  const std::string b = dir.write("b.md", "b");
  runtime.read_ahead.expect({a, missing, b});
  runtime.read_ahead.read_all();
  const auto answer = read_documents(runtime, {a, missing, b});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.message(), "No such file or directory (os error 2)");
  EXPECT_FALSE(runtime.read_ahead.expects(b));
}

}  // namespace
}  // namespace penvale::documents
