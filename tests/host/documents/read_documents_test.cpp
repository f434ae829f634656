/*
 * Tests `read_documents` and the commands around it (`pick_documents`, `check_document`,
 * `close_document`) against a `Runtime` whose registry maps ids such as "file-1" to opened files.
 * Each command answers a compact JSON string or a refusal message. `parsed` turns a success into a
 * `json::Value` and records a failure. The tests cover the path count limit, one id per file
 * identity, stopping at the first refusal while keeping the earlier entries, the 32 MiB limit
 * checked before opening, files that are not regular files, and the registry state after each
 * command.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/runtime.hpp"
#include "common/json.hpp"
#include "documents/commands.hpp"
#include "documents/document_record.hpp"
#include "documents/messages.hpp"
#include "documents/revision.hpp"
#include "fake_dialogs.hpp"
#include "support/ordinary_user.hpp"
#include "support/temp_dir.hpp"

namespace penvale::documents {
namespace {

namespace fs = std::filesystem;

// 32 * 1024 * 1024 bytes, the largest file the tests expect `read_documents` to accept.
constexpr std::uint64_t k32MiB = 33554432;

// A refusal or an answer that is not strict JSON records a failure and yields a default value, so
// the calling test can go on to its next expectation.
json::Value parsed(const CommandResult& answer) {
  EXPECT_TRUE(answer.ok()) << answer.message();
  if (!answer.ok()) return json::Value();
  auto value = json::parse_strict(answer.value());
  EXPECT_TRUE(value.has_value()) << answer.value();
  return value.value_or(json::Value());
}

// Collects each record's "id" in answer order.
std::vector<std::string> ids_of(const json::Value& records) {
  std::vector<std::string> ids;
  for (const auto& record : records) ids.push_back(record["id"].get<std::string>());
  return ids;
}

class ReadDocuments : public ::testing::Test {
 protected:
  // Canonical, because the answered paths are canonical.
  std::string folder() const { return fs::canonical(dir.path()).string(); }
  // `resize_file` extends the empty file to `size` without writing any data.
  std::string sparse_file(const std::string& name, std::uint64_t size) {
    const std::string path = dir.write(name, "");
    fs::resize_file(path, size);
    return path;
  }

  testing::TempDir dir;
  Runtime runtime;
};

// The keys come in the order id, path, text, encoding, revision. The text escapes the CR, LF,
// quote and tab characters but passes the non-ASCII bytes through unchanged. The revision is taken
// over the raw bytes.
TEST_F(ReadDocuments, AnswersTheRecordAsCompactJsonInKeyOrder) {
  const std::string bytes = "# Title\r\n\"quoted\"\ttab \xE4\xB8\xAD";
  const std::string path = dir.write("a.md", bytes);
  const CommandResult answer = read_documents(runtime, {path});
  ASSERT_TRUE(answer.ok()) << answer.message();
  EXPECT_EQ(answer.value(), "[{\"id\":\"file-1\",\"path\":" + json::quote(folder() + "/a.md") +
                                ",\"text\":\"# Title\\r\\n\\\"quoted\\\"\\ttab \xE4\xB8\xAD\"," +
                                "\"encoding\":\"UTF-8\",\"revision\":\"" + content_revision(bytes) +
                                "\"}]");
}

TEST_F(ReadDocuments, OpensAnEmptyFileAsEmptyUtf8) {
  const json::Value records = parsed(read_documents(runtime, {dir.write("empty.txt", "")}));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["text"], "");
  EXPECT_EQ(records[0]["encoding"], "UTF-8");
  EXPECT_EQ(records[0]["revision"], content_revision(""));
}

// An empty list answers an empty array. One hundred copies of the same path are all answered, one
// record each.
TEST_F(ReadDocuments, AcceptsUpToOneHundredPaths) {
  const std::string path = dir.write("a.md", "a");
  EXPECT_EQ(parsed(read_documents(runtime, {})), json::Value::array());
  EXPECT_EQ(parsed(read_documents(runtime, std::vector<std::string>(100, path))).size(), 100u);

  const CommandResult too_many = read_documents(runtime, std::vector<std::string>(101, path));
  EXPECT_EQ(too_many.message(), messages::kTooManyPaths);
}

// The count is checked first: the registry has no entries and `next_id` is still 0.
TEST_F(ReadDocuments, RefusesOneHundredAndOnePathsWithoutOpeningAny) {
  const CommandResult answer =
      read_documents(runtime, std::vector<std::string>(101, dir.write("a.md", "a")));
  EXPECT_EQ(answer.message(), messages::kTooManyPaths);
  auto registry = runtime.registry.lock();
  EXPECT_TRUE(registry->entries.empty());
  EXPECT_EQ(registry->next_id, 0u);
}

// The same file, reached by the repeated path, the linked folder and the hard link, always gets
// "file-1". Ids are numbered in the order files are first seen, so "b.md" gets "file-2".
TEST_F(ReadDocuments, GivesOneFileOneIdHoweverItIsReached) {
  const std::string path = dir.write("a.md", "a");
  fs::create_directory_symlink(dir.path(), dir.file("via"));
  ASSERT_EQ(::link(path.c_str(), dir.file("hard.md").c_str()), 0);
  dir.write("b.md", "b");
  const json::Value again = parsed(read_documents(
      runtime, {path, path, dir.file("via/a.md"), dir.file("hard.md"), dir.file("b.md")}));
  EXPECT_EQ(ids_of(again),
            (std::vector<std::string>{"file-1", "file-1", "file-1", "file-1", "file-2"}));
}

// The third file has a byte that no encoding accepts. The first two stay registered, and `next_id`
// stays 2 because the failing file took no number. The fourth and fifth files are never reached.
TEST_F(ReadDocuments, StopsAtTheFirstRefusalAndKeepsTheEarlierOnesRegistered) {
  const std::string first = dir.write("1.md", "one");
  const std::string second = dir.write("2.md", "two");
  const std::string third = dir.write("3.md", "bad \xFF byte");
  const CommandResult answer = read_documents(
      runtime, {first, second, third, dir.write("4.md", "4"), dir.write("5.md", "5")});
  EXPECT_EQ(answer.message(), messages::kUnknownEncoding);
  {
    auto registry = runtime.registry.lock();
    EXPECT_EQ(registry->entries.size(), 2u);
    EXPECT_EQ(registry->next_id, 2u);
  }
  // Ids stay stable, and a failed open used no number.
  EXPECT_EQ(ids_of(parsed(read_documents(runtime, {first, dir.file("4.md"), second}))),
            (std::vector<std::string>{"file-1", "file-3", "file-2"}));
}

// The second read decodes the new bytes as UTF-16 LE. Both the answer and the registry entry take
// the new label.
TEST_F(ReadDocuments, ReopeningAChangedFileKeepsTheIdAndTakesTheNewContent) {
  const std::string path = dir.write("a.txt", "plain");
  ASSERT_EQ(parsed(read_documents(runtime, {path}))[0]["encoding"], "UTF-8");
  dir.write("a.txt", std::string_view("\xFF\xFE"
                                      "a\0",
                                      4));
  const json::Value record = parsed(read_documents(runtime, {path}))[0];
  EXPECT_EQ(record["id"], "file-1");
  EXPECT_EQ(record["text"], "a");
  EXPECT_EQ(record["encoding"], "UTF-16 LE");
  EXPECT_EQ(runtime.registry.lock()->entries.at("file-1").encoding, "UTF-16 LE");
}

TEST_F(ReadDocuments, ReadsExactly32MiBAndRefusesOneByteMore) {
  const std::string text(k32MiB, 'x');
  const std::string path = dir.write("max.md", text);
  const CommandResult answer = read_documents(runtime, {path});
  ASSERT_TRUE(answer.ok()) << answer.message();
  const std::string expected = "[{\"id\":\"file-1\",\"path\":" + json::quote(folder() + "/max.md") +
                               ",\"text\":\"" + text + "\",\"encoding\":\"UTF-8\",\"revision\":\"" +
                               content_revision(text) + "\"}]";
  // `==` inside `EXPECT_TRUE` is used instead of `EXPECT_EQ` so that a failure does not print both
  // strings.
  EXPECT_TRUE(answer.value() == expected);  // not printed: 32 MiB

  // Refused before anything is read: a sparse file costs no disk.
  const CommandResult over = read_documents(runtime, {sparse_file("over.md", k32MiB + 1)});
  EXPECT_EQ(over.message(), messages::kFileTooLarge);
}

TEST_F(ReadDocuments, TheSizeLimitComesBeforeTheFileIsOpened) {
  // The folder is opened to everyone so the ordinary user can reach the files. Mode 0 then makes
  // both files unreadable to that user.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const std::string over = sparse_file("over.md", k32MiB + 1);
  const std::string at_limit = sparse_file("max.md", k32MiB);
  ASSERT_EQ(::chmod(over.c_str(), 0), 0);
  ASSERT_EQ(::chmod(at_limit.c_str(), 0), 0);
  // `run_as_ordinary_user` returns the lambda's code; 100 means the switch of user failed. If the
  // file over the limit is refused as too large rather than with a permission error, the size was
  // read from metadata without opening the file.
  const int code = testing::run_as_ordinary_user([&] {
    if (read_documents(runtime, {over}).message() != messages::kFileTooLarge) return 1;
    // One within the limit still has to be opened.
    if (read_documents(runtime, {at_limit}).message() != "Permission denied (os error 13)")
      return 2;
    return 0;
  });
  EXPECT_EQ(code, 0) << "1: the file over the limit, 2: the one at it, 100: could not become "
                        "user 65534";
}

// The fifo answers "Invalid argument" instead of blocking on an open that waits for a writer. A
// folder answers "Is a directory", and the bad paths answer the document-path message. None of
// them leaves an entry in the registry.
TEST_F(ReadDocuments, RefusesWhatIsNotARegularFileWithoutWaiting) {
  const std::string fifo = dir.file("pipe.md");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir.file("folder.md"));
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {fifo, "Invalid argument (os error 22)"},
      {dir.file("folder.md"), "Is a directory (os error 21)"},
      {dir.file("missing.md"), "No such file or directory (os error 2)"},
      {"notes/a.md", messages::kNotADocumentPath},
      {dir.file("a.doc"), messages::kNotADocumentPath},
  };
  for (const auto& c : cases) EXPECT_EQ(read_documents(runtime, {c.path}).message(), c.message);
  EXPECT_TRUE(runtime.registry.lock()->entries.empty());
}

TEST_F(ReadDocuments, PickDocumentsOpensTheChosenFilesInOrder) {
  FakeDialogs dialogs;
  // `open_answer` is empty by default, which stands for a cancelled dialog and answers an empty
  // array.
  EXPECT_EQ(pick_documents(runtime, dialogs).value(), "[]");  // cancelled

  dialogs.open_answer =
      std::vector<Result<std::string>>{dir.write("b.md", "b"), dir.write("a.md", "a")};
  // Other commands get the registry while the dialog is open.
  dialogs.while_open = [&] { EXPECT_TRUE(close_document(runtime, "other").ok()); };
  // Records follow the dialog's order, so "b.md", chosen first, gets "file-1".
  const json::Value records = parsed(pick_documents(runtime, dialogs));
  EXPECT_EQ(ids_of(records), (std::vector<std::string>{"file-1", "file-2"}));
  EXPECT_EQ(records[0]["text"], "b");

  // One failed entry in the dialog's answer makes the whole command answer that entry's message.
  dialogs.open_answer = std::vector<Result<std::string>>{dir.file("a.md"), fail("not a file")};
  EXPECT_EQ(pick_documents(runtime, dialogs).message(), "not a file");
}

// `check_document` answers "true" when the file's current revision differs from the expected one,
// and "false" when it matches. An empty expected revision never matches. An unknown id answers the
// not-open message, and a removed file answers the system error text.
TEST_F(ReadDocuments, CheckDocumentComparesTheFileWithTheExpectedRevision) {
  const std::string path = dir.write("a.md", "v1");
  ASSERT_TRUE(read_documents(runtime, {path}).ok());
  EXPECT_EQ(check_document(runtime, "file-1", content_revision("v1")).value(), "false");
  EXPECT_EQ(check_document(runtime, "file-1", "").value(), "true");
  dir.write("a.md", "v2");
  EXPECT_EQ(check_document(runtime, "file-1", content_revision("v1")).value(), "true");
  EXPECT_EQ(check_document(runtime, "file-9", "").message(), messages::kNotOpen);
  fs::remove(path);
  EXPECT_EQ(check_document(runtime, "file-1", content_revision("v2")).message(),
            "No such file or directory (os error 2)");
}

// Closing is idempotent, including for ids that were never opened. Afterward, both `document_path`
// and `check_document` treat "file-1" as not open.
TEST_F(ReadDocuments, CloseDocumentForgetsTheEntryAndAcceptsUnknownIds) {
  ASSERT_TRUE(read_documents(runtime, {dir.write("a.md", "a")}).ok());
  EXPECT_EQ(close_document(runtime, "file-1").value(), "null");
  EXPECT_EQ(close_document(runtime, "file-1").value(), "null");
  EXPECT_EQ(close_document(runtime, "never-opened").value(), "null");
  EXPECT_EQ(document_path(*runtime.registry.lock(), "file-1").message(), messages::kNotOpen);
  EXPECT_EQ(check_document(runtime, "file-1", "").message(), messages::kNotOpen);
}

}  // namespace
}  // namespace penvale::documents
