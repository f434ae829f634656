/*
 * Checks the rules that decide which paths count as documents: matching the extension, splitting
 * off the last component, validating a path to its canonical form or a refusal message, and
 * comparing two paths as files. The first two are table tests on plain strings. The `PathRules`
 * fixture builds a real folder on disk with a file, a link to that file, a linked folder and a
 * dangling link, so that validation and `same_file` run against real metadata.
 */
#include "documents/path_rules.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "documents/messages.hpp"
#include "support/temp_dir.hpp"

namespace penvale::documents {
namespace {

namespace fs = std::filesystem;

// The table shows that only the text after the last dot of the last component counts, and that the
// match ignores ASCII case only. A trailing space or dot fails, a name that is only ".md" fails,
// "/notes/.." fails, and a trailing slash is ignored, so "/notes.md/" passes.
TEST(HasDocumentExtension, AcceptsMdMarkdownAndTxtInAnyAsciiCase) {
  const struct {
    const char* path;
    bool expected;
  } cases[] = {
      {"/notes/a.md", true},
      {"/notes/a.MD", true},
      {"/notes/a.Markdown", true},
      {"/notes/a.TxT", true},
      {"/notes/a..md", true},
      {"/notes/v1.2.txt", true},
      {"/notes/a.md ", false},
      {"/notes/a.md.", false},
      {"/notes/.md", false},
      {"/notes/a", false},
      {"/notes/a.mdx", false},
      {"/notes/a.html", false},
      {"/notes/a.\xEF\xBD\x8D\xEF\xBD\x84", false},  // full-width "ｍｄ"
      {"/notes/a.m\xFF", false},
      {"/notes.md/", true},
      {"/", false},
      {"", false},
      {"/notes/..", false},
      {"a.md", true},
  };
  // Streaming the path after each expectation names the failing row, since the loop runs every
  // case under one test.
  for (const auto& c : cases) EXPECT_EQ(has_document_extension(c.path), c.expected) << c.path;
}

// The rows show that repeated slashes and a trailing "/" or "/." are dropped before the cut. A
// bare name gives an empty folder, and a name directly under root gives "/" as its folder.
TEST(SplitLastComponent, CutsBeforeTheLastComponent) {
  const struct {
    const char* path;
    const char* folder;
    const char* name;
  } cases[] = {
      {"/notes/a.md", "/notes", "a.md"},
      {"/a.md", "/", "a.md"},
      {"a.md", "", "a.md"},
      {"/notes//a.md", "/notes", "a.md"},
      {"/notes/a.md/", "/notes", "a.md"},
      {"/notes/a.md/.", "/notes", "a.md"},
  };
  for (const auto& c : cases) {
    const auto parts = split_last_component(c.path);
    ASSERT_TRUE(parts.has_value()) << c.path;
    EXPECT_EQ(parts->folder, c.folder) << c.path;
    EXPECT_EQ(parts->name, c.name) << c.path;
  }
  // Root alone, the empty string and a path of only slashes have no last component, so each gives
  // no value.
  EXPECT_FALSE(split_last_component("/").has_value());
  EXPECT_FALSE(split_last_component("").has_value());
  EXPECT_FALSE(split_last_component("///").has_value());
}

// A folder with a real file, a link to it, a linked folder and a dangling link.
class PathRules : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected paths are built from the canonical temporary folder, so they match what
    // validation answers even when that folder is reached through a link.
    real_folder = fs::canonical(dir.path()).string() + "/real";
    fs::create_directory(real_folder);
    document = real_folder + "/plan.md";
    dir.write("real/plan.md", "# plan");
    // "link.md" points at the file, "linked" points at the folder, and "dangling.md" points at a
    // name that is never created.
    fs::create_symlink(document, dir.file("link.md"));
    fs::create_directory_symlink(real_folder, dir.file("linked"));
    fs::create_symlink(dir.file("nowhere.md"), dir.file("dangling.md"));
  }

  testing::TempDir dir;
  std::string real_folder;
  std::string document;
};

// The rows show several rules. Relative paths are refused whatever they name. A link as the final
// component is refused, but links in the folder part are resolved. A missing file in an existing
// folder validates to that folder's canonical path plus its name. A missing folder answers the
// system error text. The dangling link validates like a missing file rather than as a link.
TEST_F(PathRules, ValidatesToTheCanonicalPathOrTheMessage) {
  const struct {
    std::string path;
    std::string expected;  // the canonical path, or the message
  } cases[] = {
      {"notes/a.md", messages::kNotADocumentPath},
      {"./plan.md", messages::kNotADocumentPath},
      {dir.file("real/plan.html"), messages::kNotADocumentPath},
      {document, document},
      {dir.file("real/../real/plan.md"), document},
      {dir.file("link.md"), messages::kSymbolicLink},
      {dir.file("linked/plan.md"), document},
      {dir.file("linked/New.md"), real_folder + "/New.md"},
      {dir.file("dangling.md"), fs::canonical(dir.path()).string() + "/dangling.md"},
      {dir.file("missing/a.md"), "No such file or directory (os error 2)"},
      {document + std::string("\0.md", 4), messages::kNulInPath},
      {dir.file("real") + std::string("\0/new.md", 8), messages::kNulInPath},
  };
  for (const auto& c : cases) {
    const auto result = validate_document_path(c.path);
    // The one expected column holds either outcome, so a success is compared by its value and a
    // refusal by its message.
    EXPECT_EQ(result.ok() ? *result : result.message(), c.expected) << c.path;
  }
}

TEST_F(PathRules, SameFileByIdentityOrElseByExactText) {
  // A hard link shares the file's identity, so it must compare equal although its text differs.
  ASSERT_EQ(::link(document.c_str(), dir.file("hard.md").c_str()), 0);
  EXPECT_TRUE(same_file(document, dir.file("hard.md")));
  EXPECT_TRUE(same_file(dir.file("linked/plan.md"), document));
  // A file and its containing folder are different files, even though the folder exists.
  EXPECT_FALSE(same_file(document, dir.file("linked")));

  // Files that do not exist compare by their text, letter case included.
  EXPECT_TRUE(same_file(dir.file("gone.md"), dir.file("gone.md")));
  EXPECT_FALSE(same_file(dir.file("gone.md"), dir.file("Gone.md")));
  // A missing path never equals an existing one, even when both name documents in the same folder.
  EXPECT_FALSE(same_file(dir.file("gone.md"), document));
}

}  // namespace
}  // namespace penvale::documents
