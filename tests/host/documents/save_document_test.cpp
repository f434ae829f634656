/*
 * Tests `save_document`, which writes a tab's text back to its file or, for save-as and for ids
 * not yet in the registry, to a path chosen through `Dialogs`, and answers the updated record.
 * `open` registers a file through `read_documents` and keeps its id and revision. `save` runs the
 * command and folds a refusal into a `{"message": ...}` value so that both outcomes compare as
 * JSON. The tests cover keeping the encoding, refusing writes over unseen changes, missing
 * originals, save-as targets that are open elsewhere or already exist, the first save of an
 * untitled id, the dialog's suggested name and starting folder, failed writes and the size limit.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/runtime.hpp"
#include "app/scoped_environment.hpp"
#include "common/json.hpp"
#include "documents/commands.hpp"
#include "documents/messages.hpp"
#include "documents/registry.hpp"
#include "documents/revision.hpp"
#include "documents/save_document.hpp"
#include "fake_dialogs.hpp"
#include "support/ordinary_user.hpp"
#include "support/temp_dir.hpp"

namespace penvale::documents {
namespace {

namespace fs = std::filesystem;

const std::string kNi = "\xE4\xBD\xA0";         // 你
const std::string kEmoji = "\xF0\x9F\x98\x80";  // U+1F600

struct Opened {
  std::string id;
  std::string revision;
};

class SaveDocument : public ::testing::Test {
 protected:
  // Answers the first record's id and revision, which later saves pass as the expected revision. A
  // refusal gives an empty `Opened`.
  Opened open(const std::string& path) {
    const CommandResult answer = read_documents(runtime, {path});
    EXPECT_TRUE(answer.ok()) << answer.message();
    if (!answer.ok()) return {};
    const json::Value record = json::parse_strict(answer.value()).value()[0];
    return {record["id"], record["revision"]};
  }
  // The answered record, or {"message": ...} for a refusal.
  json::Value save(const std::string& id, const std::string& text, const std::string& expected,
                   bool save_as) {
    const CommandResult answer = save_document(runtime, dialogs, id, text, expected, save_as);
    if (!answer.ok()) return json::Value{{"message", answer.message()}};
    return json::parse_strict(answer.value()).value();
  }
  std::string folder() const { return fs::canonical(dir.path()).string(); }

  testing::TempDir dir;
  Runtime runtime;
  FakeDialogs dialogs;
};

// Each case opens a file in one encoding and saves the same text with a plain save. The file must
// then hold that text in the encoding it was read in, the answered revision must be that of the
// written bytes, and reopening must give back the same text and label.
TEST_F(SaveDocument, WritesItsOwnFileBackInTheEncodingItWasReadIn) {
  const std::string text = kNi + " z";
  const struct {
    std::string label;
    std::string original;
    std::string saved;
  } cases[] = {
      {"UTF-8", "a", kNi + " z"},
      {"UTF-8 BOM",
       "\xEF\xBB\xBF"
       "a",
       "\xEF\xBB\xBF" + kNi + " z"},
      {"UTF-16 LE",
       std::string("\xFF\xFE"
                   "a\0",
                   4),
       std::string("\xFF\xFE\x60\x4F \0z\0", 8)},
      {"UTF-16 BE", std::string("\xFE\xFF\0a", 4), std::string("\xFE\xFF\x4F\x60\0 \0z", 8)},
      {"GBK/GB18030", "\xC4\xE3\xBA\xC3", "\xC4\xE3 z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir.write("doc.md", c.original);
    const Opened opened = open(path);
    const json::Value record = save(opened.id, text, opened.revision, false);
    ASSERT_FALSE(record.contains("message")) << record.dump();
    EXPECT_EQ(record, (json::Value{{"id", opened.id},
                                   {"path", folder() + "/doc.md"},
                                   {"text", text},
                                   {"encoding", c.label},
                                   {"revision", content_revision(c.saved)}}));
    EXPECT_EQ(testing::read_file(path), c.saved);
    // Reopening gives the same text and label.
    const json::Value reopened =
        json::parse_strict(read_documents(runtime, {path}).value()).value()[0];
    EXPECT_EQ(reopened["text"], text);
    EXPECT_EQ(reopened["encoding"], c.label);
  }
  // A plain save of a registered file never shows the dialog.
  EXPECT_TRUE(dialogs.suggested_names.empty());
}

// The revision answered by a save becomes the one the next save must present. The revision from
// before it is refused, and so is any revision after the file has been written from outside, which
// leaves that outside change on disk.
TEST_F(SaveDocument, RefusesToOverwriteAChangeThePageHasNotSeen) {
  const std::string path = dir.write("a.md", "v1");
  const Opened opened = open(path);
  const json::Value first = save(opened.id, "v2", opened.revision, false);
  ASSERT_EQ(first["revision"], content_revision("v2"));

  // The revision from before the last save is stale now.
  EXPECT_EQ(save(opened.id, "v3", opened.revision, false)["message"], messages::kChangedOnDisk);
  EXPECT_EQ(save(opened.id, "v3", first["revision"], false)["revision"], content_revision("v3"));

  dir.write("a.md", "changed elsewhere");
  EXPECT_EQ(save(opened.id, "v4", content_revision("v3"), false)["message"],
            messages::kChangedOnDisk);
  EXPECT_EQ(testing::read_file(path), "changed elsewhere");
}

TEST_F(SaveDocument, ADeletedFileIsAConflictUnlessSavedElsewhere) {
  const std::string path = dir.write("a.md", "v1");
  const Opened opened = open(path);
  fs::remove(path);

  EXPECT_EQ(save(opened.id, "v2", opened.revision, false)["message"], messages::kOriginalMissing);
  EXPECT_TRUE(dialogs.suggested_names.empty()) << "a plain save never shows the dialog";

  // Choosing the deleted file's own path in save-as is still refused, and the file is not
  // recreated.
  dialogs.save_answer = path;
  EXPECT_EQ(save(opened.id, "v2", opened.revision, true)["message"], messages::kOriginalMissing);
  EXPECT_FALSE(fs::exists(path));

  // A different path is accepted and written.
  dialogs.save_answer = dir.file("b.md");
  const json::Value record = save(opened.id, "v2", opened.revision, true);
  EXPECT_EQ(record["path"], folder() + "/b.md");
  EXPECT_EQ(record["encoding"], "UTF-8");
  EXPECT_EQ(testing::read_file(dir.file("b.md")), "v2");
}

// A save-as target registered under another id is refused, and that file keeps its bytes.
TEST_F(SaveDocument, SaveAsOntoAnotherTabsFileIsRefused) {
  const Opened mine = open(dir.write("mine.md", "mine"));
  open(dir.write("theirs.md", "theirs"));
  dialogs.save_answer = dir.file("theirs.md");
  EXPECT_EQ(save(mine.id, "x", mine.revision, true)["message"], messages::kOpenInOtherTab);
  EXPECT_EQ(testing::read_file(dir.file("theirs.md")), "theirs");
}

TEST_F(SaveDocument, SaveAsOntoAnExistingFileNeedsItsRevision) {
  const Opened opened = open(dir.write("a.md", "a"));
  const std::string other = dir.write("other.md", "other");

  // The command reads the chosen file's revision itself.
  dialogs.save_answer = other;
  // The save succeeds over the existing file under the same id, and the original file is left as
  // it was.
  const json::Value record = save(opened.id, "moved", opened.revision, true);
  EXPECT_EQ(record["id"], opened.id);
  EXPECT_EQ(testing::read_file(other), "moved");
  EXPECT_EQ(testing::read_file(dir.file("a.md")), "a");

  // Without that revision, or with one the file no longer has, nothing is written.
  auto registry = runtime.registry.lock();
  const std::string third = dir.write("third.md", "third");
  EXPECT_EQ(save_document_file(*registry, opened.id, third, "x", "", std::nullopt).message(),
            messages::kTargetExists);
  EXPECT_EQ(
      save_document_file(*registry, opened.id, third, "x", "", content_revision("old")).message(),
      messages::kChangedOnDisk);
  EXPECT_EQ(testing::read_file(third), "third");
}

// An id that is not in the registry shows the dialog on a plain save, with the default name as the
// suggestion. The chosen path is then entered under that same id.
TEST_F(SaveDocument, AnUntitledTabsFirstSaveEntersItsId) {
  dialogs.save_answer = dir.file("new.md");
  // Other commands get the registry while the dialog is open.
  dialogs.while_open = [&] { EXPECT_TRUE(close_document(runtime, "other").ok()); };
  const json::Value first = save("draft-1", "hello", "", false);
  EXPECT_EQ(dialogs.suggested_names, std::vector<std::string>{"未命名.md"});
  EXPECT_EQ(first["id"], "draft-1");
  EXPECT_EQ(first["encoding"], "UTF-8");
  EXPECT_EQ(document_path(*runtime.registry.lock(), "draft-1").value(), folder() + "/new.md");

  // The second save uses the path now in the registry, so the dialog is not shown again.
  const json::Value second = save("draft-1", "hello again", first["revision"], false);
  EXPECT_EQ(second["revision"], content_revision("hello again"));
  EXPECT_EQ(dialogs.suggested_names.size(), 1u);
}

// The suggestion is the file's own name. "b\xFF.md" is not valid UTF-8, so it gets the default
// name instead.
TEST_F(SaveDocument, SaveAsSuggestsTheFilesOwnName) {
  const Opened plain = open(dir.write("a.md", "a"));
  const Opened odd = open(dir.write("b\xFF.md", "b"));
  save(plain.id, "a", plain.revision, true);
  save(odd.id, "b", odd.revision, true);
  EXPECT_EQ(dialogs.suggested_names, (std::vector<std::string>{"a.md", "未命名.md"}));
}

// `HOME` points at an empty temporary folder and `XDG_CONFIG_HOME` is unset, so the user-dirs file
// is looked for under `HOME/.config`. The expected folders, in order, are the file's own folder,
// `HOME/Documents` while no user-dirs file exists, the configured folder with `$HOME` expanded,
// and the removed file's folder.
TEST_F(SaveDocument, TheDialogStartsInTheDocumentsFolderElseInDocuments) {
  testing::TempDir home;
  testing::ScopedEnvironment environment;
  environment.set("HOME", home.path());
  environment.set("XDG_CONFIG_HOME", std::nullopt);

  fs::create_directory(dir.file("sub"));
  const Opened nested = open(dir.write("sub/a.md", "a"));
  save(nested.id, "a", nested.revision, true);
  // An untitled tab: the Documents folder, where one is not configured the one in the home.
  save("draft-3", "x", "", false);
  fs::create_directory(home.file(".config"));
  home.write(".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/文档\"\n");
  save("draft-3", "x", "", false);
  // Also when the file is gone: the dialog itself goes up to a folder that exists.
  fs::remove(dir.file("sub/a.md"));
  save(nested.id, "a", nested.revision, true);

  EXPECT_EQ(dialogs.starting_folders,
            (std::vector<std::optional<std::string>>{folder() + "/sub", home.path() + "/Documents",
                                                     home.path() + "/文档", folder() + "/sub"}));
  EXPECT_EQ(dialogs.suggested_names,
            (std::vector<std::string>{"a.md", "未命名.md", "未命名.md", "a.md"}));
}

TEST_F(SaveDocument, ACancelledOrFailedDialogChangesNothing) {
  const std::string path = dir.write("a.md", "a");
  const Opened opened = open(path);
  // With no `save_answer`, the dialog counts as cancelled. Both save-as and an untitled save then
  // answer "null".
  const CommandResult cancelled = save_document(runtime, dialogs, opened.id, "x", "", true);
  EXPECT_EQ(cancelled.value(), "null");
  EXPECT_EQ(save_document(runtime, dialogs, "draft-2", "x", "", false).value(), "null");

  dialogs.save_answer = Result<std::string>(fail("not a local file"));
  // A failed dialog answer passes its message through, and a relative path is refused as not a
  // document path.
  EXPECT_EQ(save("draft-2", "x", "", false)["message"], "not a local file");

  dialogs.save_answer = std::string("relative.md");
  EXPECT_EQ(save("draft-2", "x", "", false)["message"], messages::kNotADocumentPath);

  EXPECT_EQ(testing::read_file(path), "a");
  // The registry still holds only the opened file, under its original path.
  auto registry = runtime.registry.lock();
  EXPECT_EQ(registry->entries.size(), 1u);
  EXPECT_EQ(registry->entries.at(opened.id).path, folder() + "/a.md");
}

// A text with a character that GBK/GB18030 cannot encode is refused whole. The file keeps its
// bytes and the entry keeps its label.
TEST_F(SaveDocument, AGbkDocumentKeepsItsBytesWhenANewCharacterDoesNotFit) {
  const std::string path = dir.write("gbk.txt", "\xC4\xE3\xBA\xC3");
  const Opened opened = open(path);
  EXPECT_EQ(save(opened.id, kNi + kEmoji, opened.revision, false)["message"],
            messages::kGbkUnmappable);
  EXPECT_EQ(testing::read_file(path), "\xC4\xE3\xBA\xC3");
  EXPECT_EQ(runtime.registry.lock()->entries.at(opened.id).encoding, "GBK/GB18030");

  // Because the failed save wrote nothing, the first revision still matches, and ASCII text is
  // saved in GBK/GB18030.
  const json::Value ascii = save(opened.id, "plain ascii", opened.revision, false);
  EXPECT_EQ(ascii["encoding"], "GBK/GB18030");
  EXPECT_EQ(testing::read_file(path), "plain ascii");
}

TEST_F(SaveDocument, SaveAsWritesUtf8AndMovesTheTabToTheNewFile) {
  const std::string original = std::string("\xFE\xFF\0a", 4);
  const std::string path = dir.write("be.md", original);
  const Opened opened = open(path);
  dialogs.save_answer = dir.file("copy.md");
  // Save-as writes UTF-8 even though the tab was read as UTF-16 BE, and it leaves the original
  // file unchanged.
  const json::Value record = save(opened.id, "b" + kEmoji, opened.revision, true);
  EXPECT_EQ(record["encoding"], "UTF-8");
  EXPECT_EQ(testing::read_file(dir.file("copy.md")), "b" + kEmoji);
  EXPECT_EQ(testing::read_file(path), original);

  // The tab now belongs to "copy.md", so a plain save writes there.
  const json::Value plain = save(opened.id, "c", record["revision"], false);
  EXPECT_EQ(plain["path"], folder() + "/copy.md");
  EXPECT_EQ(testing::read_file(dir.file("copy.md")), "c");
  EXPECT_EQ(testing::read_file(path), original);
}

TEST_F(SaveDocument, AFailedWriteAnswersTheSystemTextAndChangesNothing) {
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const std::string original = std::string(
      "\xFF\xFE"
      "a\0",
      4);
  const std::string path = dir.write("le.md", original);
  // Mode 0444 makes the file read-only for the ordinary user inside the lambda, while the folder
  // stays writable.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  const Opened opened = open(path);
  const int code = testing::run_as_ordinary_user([&] {
    const json::Value refused = save(opened.id, "b", opened.revision, false);
    if (!refused.contains("message")) return 1;
    return refused["message"] == "Permission denied (os error 13)" ? 0 : 2;
  });
  EXPECT_EQ(code, 0) << "1: saved, 2: another message, 100: could not become user 65534";
  EXPECT_EQ(testing::read_file(path), original);
  // No temporary file may be left in the folder after the failed write.
  EXPECT_FALSE(testing::has_temporary_file(dir.path()));

  // The revision the page saw still holds: once the file may be written, the next save writes
  // the same encoding.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  // The failed write changed neither the entry nor the file, so the first revision and the UTF-16
  // LE label still apply.
  const json::Value saved = save(opened.id, "b", opened.revision, false);
  EXPECT_EQ(saved["encoding"], "UTF-16 LE");
  EXPECT_EQ(saved["revision"], content_revision(std::string("\xFF\xFE"
                                                            "b\0",
                                                            4)));
}

TEST_F(SaveDocument, TheSizeLimitCountsTheTextsUtf8Bytes) {
  // 33554432 bytes (32 MiB) of UTF-8 text is the largest size accepted.
  std::string text(33554432, 'x');
  dialogs.save_answer = dir.file("max.md");
  const CommandResult answer = save_document(runtime, dialogs, "draft-3", text, "", false);
  ASSERT_TRUE(answer.ok()) << answer.message();
  // Only the end of the answer is checked, so the test does not build a second 32 MiB string.
  EXPECT_TRUE(answer.value().ends_with("\",\"revision\":\"" + content_revision(text) + "\"}"));
  EXPECT_EQ(fs::file_size(dir.file("max.md")), text.size());

  text.push_back('x');
  // One byte more is refused before the dialog is shown, so only the first save's name was
  // suggested.
  EXPECT_EQ(save("draft-4", text, "", false)["message"], messages::kTextTooLarge);
  EXPECT_EQ(dialogs.suggested_names.size(), 1u) << "an oversized text shows no dialog";
}

}  // namespace
}  // namespace penvale::documents
