/*
 * Checks setup_runtime, which builds the one Runtime a Host keeps: it chooses a data folder,
 * places image-directory.json and drafts.json in it, takes the image folder from that setting file
 * or a default, and queues the openable launch arguments. In test mode the first --test-data-dir
 * switch names the data folder, which must start with kTestDataPrefix. In normal mode the data
 * folder is the KnownFolders data home plus a fixed identifier, and the default image folder is a
 * fixed subfolder of pictures, else of documents. A failure answers a Status message and registers
 * no runtime.
 */
#include "app/setup.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "app/messages.hpp"
#include "scoped_environment.hpp"
#include "support/fake_host.hpp"
#include "support/scoped_umask.hpp"
#include "support/temp_dir.hpp"

namespace penvale::app {
namespace {

using testing::FakeHost;
using testing::TempDir;

// The test prefix without its final "/": TempDir adds the separator itself.
const std::string kTestRoot = "/tmp/Workspace/任务临时区";

bool is_folder(const std::string& path) {
  return std::filesystem::is_directory(path);
}

// Copies the chosen image folder under the runtime's lock.
std::string image_dir_of(Host& host) {
  return *host.runtime().image_dir.lock();
}

std::vector<std::string> pending_of(Host& host) {
  return *host.runtime().pending_paths.lock();
}

// Each of the three lookups answers a fixed value, with std::nullopt standing for a folder the
// system does not know. The lambdas capture by value, so the KnownFolders outlives the arguments.
KnownFolders fixed_folders(std::optional<std::string> data, std::optional<std::string> pictures,
                           std::optional<std::string> documents) {
  return {[data] { return data; }, [pictures] { return pictures; },
          [documents] { return documents; }};
}

TEST(TestDataMode, UsesTheGivenFolderExactlyAndCreatesItWithItsParents) {
  TempDir root(kTestRoot);
  // Two missing levels sit below the temporary root, so creation must make the parents too.
  const std::string data = root.path() + "/t1/deeper";
  FakeHost fake;
  ASSERT_TRUE(setup_runtime(fake.host, {"/usr/bin/penvale", "--test-data-dir", data}).ok());
  EXPECT_TRUE(is_folder(data));
  Runtime& runtime = fake.host.runtime();
  EXPECT_EQ(runtime.image_dir_file, data + "/image-directory.json");
  EXPECT_EQ(runtime.drafts_file, data + "/drafts.json");
  EXPECT_EQ(image_dir_of(fake.host), data + "/images");
  EXPECT_FALSE(std::filesystem::exists(data + "/images"));  // made by the first stored image
  // A fresh setup starts with an empty registry, and with no document among the arguments it has
  // an empty queue.
  EXPECT_TRUE(runtime.registry.lock()->entries.empty());
  EXPECT_TRUE(pending_of(fake.host).empty());
}

TEST(TestDataMode, AFolderEndingInASlashIsJoinedWithoutASecondOne) {
  TempDir root(kTestRoot);
  FakeHost fake;
  ASSERT_TRUE(setup_runtime(fake.host, {"p", "--test-data-dir", root.path() + "/"}).ok());
  EXPECT_EQ(fake.host.runtime().drafts_file, root.path() + "/drafts.json");
  EXPECT_EQ(image_dir_of(fake.host), root.path() + "/images");
}

TEST(TestDataMode, RefusesFoldersOutsideThePrefix) {
  TempDir root(kTestRoot);
  // The check is a case-sensitive byte prefix on the path as given, so relative paths, a differing
  // letter case or root, an empty value and a value that is itself the switch are refused. A
  // switch with nothing after it reports the missing value instead.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"p", "--test-data-dir"}, messages::kMissingTestDataDir},
      {{"p", "/a.md", "--test-data-dir"}, messages::kMissingTestDataDir},
      {{"p", "--test-data-dir", "Workspace/任务临时区/t1"}, messages::kTestDataNotIsolated},
      {{"p", "--test-data-dir", "tmp/Workspace/任务临时区/t1"}, messages::kTestDataNotIsolated},
      {{"p", "--test-data-dir", "/tmp/workspace/任务临时区/t1"}, messages::kTestDataNotIsolated},
      {{"p", "--test-data-dir", "/TMP/Workspace/任务临时区/t1"}, messages::kTestDataNotIsolated},
      {{"p", "--test-data-dir", kTestRoot}, messages::kTestDataNotIsolated},  // 30 bytes
      {{"p", "--test-data-dir", "/var/Workspace/任务临时区/t1"}, messages::kTestDataNotIsolated},
      {{"p", "--test-data-dir", ""}, messages::kTestDataNotIsolated},
      {{"p", "--test-data-dir", "--test-data-dir", root.path()}, messages::kTestDataNotIsolated},
      // The first switch decides; a later good one does not help.
      {{"p", "--test-data-dir", "/tmp/t1", "--test-data-dir", root.path()},
       messages::kTestDataNotIsolated},
  };
  for (const auto& c : cases) {
    FakeHost fake;
    const Status status = setup_runtime(fake.host, c.args);
    ASSERT_FALSE(status.ok()) << c.args.back();
    EXPECT_EQ(status.message(), c.message) << c.args.back();
    EXPECT_EQ(fake.host.find_runtime(), nullptr);
  }
  // kTestRoot lacks the final slash, so it is 30 bytes, one short of the 31-byte prefix, which is
  // why it is refused above.
  EXPECT_EQ(std::string_view(kTestDataPrefix).size(), 31u);
}

TEST(TestDataMode, ThePrefixItselfQualifiesAndTheFirstSwitchCounts) {
  TempDir root(kTestRoot);
  FakeHost exact;
  // The prefix with its slash qualifies, and because it ends in "/", drafts.json is appended
  // directly.
  EXPECT_TRUE(
      setup_runtime(exact.host, {"p", "--test-data-dir", std::string(kTestDataPrefix)}).ok());
  EXPECT_EQ(exact.host.runtime().drafts_file, std::string(kTestDataPrefix) + "drafts.json");

  FakeHost twice;
  // Only the first switch's value counts, so the later "rel", which alone would be refused, is
  // ignored.
  ASSERT_TRUE(
      setup_runtime(twice.host, {"p", "--test-data-dir", root.path(), "--test-data-dir", "rel"})
          .ok());
  EXPECT_EQ(twice.host.runtime().drafts_file, root.path() + "/drafts.json");
}

TEST(TestDataMode, AFolderThatCannotBeCreatedAnswersTheSystemFailure) {
  TempDir root(kTestRoot);
  // A regular file where a parent folder should be makes the folder creation fail, and its system
  // error text is answered unchanged.
  root.write("file", "x");
  FakeHost fake;
  const Status status = setup_runtime(fake.host, {"p", "--test-data-dir", root.file("file/sub")});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "Not a directory (os error 20)");
  EXPECT_EQ(fake.host.find_runtime(), nullptr);
}

TEST(StartupPaths, KeepsOpenableArgumentsInOrderWithDuplicates) {
  TempDir root(kTestRoot);
  FakeHost fake;
  // No working directory is passed, so the relative notes.md is dropped. "/opt/a.md" comes first
  // and is the program's path. "-x", "/c.pdf", "-/d.md" and the non-UTF-8 path fail the filter,
  // and neither the switch nor its folder is a document. "/f.Markdown" after them is kept, and so
  // is "/a.md" twice.
  ASSERT_TRUE(setup_runtime(fake.host,
                            {"/opt/a.md", "/a.md", "-x", "/b.TXT", "notes.md", "/c.pdf", "/a.md",
                             "-/d.md", "/e\xff.md", "--test-data-dir", root.path(), "/f.Markdown"})
                  .ok());
  EXPECT_EQ(pending_of(fake.host),
            (std::vector<std::string>{"/a.md", "/b.TXT", "/a.md", "/f.Markdown"}));
}

TEST(StartupPaths, RelativeArgumentsNameFilesOfTheLaunchsWorkingDirectory) {
  TempDir root(kTestRoot);
  FakeHost fake;
  // Relative arguments are joined onto this working directory, while "c.pdf" and "-x.md" still
  // fail the filter.
  ASSERT_TRUE(setup_runtime(fake.host,
                            {"p", "--test-data-dir", root.path(), "today.md", "/a.md", "sub/b.txt",
                             "c.pdf", "-x.md"},
                            "/home/u/notes")
                  .ok());
  EXPECT_EQ(pending_of(fake.host), (std::vector<std::string>{"/home/u/notes/today.md", "/a.md",
                                                             "/home/u/notes/sub/b.txt"}));
}

TEST(StartupPaths, ATestFolderWithADocumentExtensionIsAlsoAPath) {
  TempDir root(kTestRoot);
  const std::string data = root.path() + "/data.md";
  FakeHost fake;
  // The switch's value stays among the arguments, so an absolute folder ending in .md is also
  // queued as a document.
  ASSERT_TRUE(setup_runtime(fake.host, {"p", "--test-data-dir", data}).ok());
  EXPECT_EQ(pending_of(fake.host), std::vector<std::string>{data});
}

TEST(Setup, RegistersTheRuntimeOnce) {
  TempDir root(kTestRoot);
  FakeHost fake;
  ASSERT_TRUE(setup_runtime(fake.host, {"p", "--test-data-dir", root.path(), "/a.md"}).ok());
  Runtime* first = fake.host.find_runtime();
  // The second call succeeds but leaves the first runtime and its queue in place, so "/b.md" is
  // not added.
  ASSERT_TRUE(setup_runtime(fake.host, {"p", "--test-data-dir", root.path(), "/b.md"}).ok());
  EXPECT_EQ(fake.host.find_runtime(), first);
  EXPECT_EQ(pending_of(fake.host), std::vector<std::string>{"/a.md"});
}

TEST(ImageFolderSetting, AnAbsoluteStringReplacesTheDefaultOtherwiseItStays) {
  // The setting counts only when the file holds exactly one JSON string that decodes to an
  // absolute UTF-8 path, with only space, tab, CR or LF around it, and escapes such as "\/" are
  // decoded. A leading mark, a form feed, a decoded NUL, a relative or empty string, any other
  // value, two values, an unterminated string or an empty file all leave the default.
  const struct {
    std::string content;
    std::optional<std::string> folder;  // nothing: the default stays
  } cases[] = {
      {"\"/srv/pictures/penvale\"\n", "/srv/pictures/penvale"},
      {" \t\r\n\"/x y/图片\"\r\n", "/x y/图片"},
      {R"("/a\/b")", "/a/b"},
      {R"("relative/folder")", std::nullopt},
      {R"("")", std::nullopt},
      {"5", std::nullopt},
      {R"(["/a"])", std::nullopt},
      {R"("/a" "/b")", std::nullopt},
      {R"("/a)", std::nullopt},
      {"\xEF\xBB\xBF\"/a\"", std::nullopt},
      {"\"/a\"\f", std::nullopt},
      {R"("/a\u0000b")", std::nullopt},
      {"\"/\xff\"", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    TempDir root(kTestRoot);
    root.write("image-directory.json", c.content);
    FakeHost fake;
    ASSERT_TRUE(setup_runtime(fake.host, {"p", "--test-data-dir", root.path()}).ok());
    EXPECT_EQ(image_dir_of(fake.host), c.folder.value_or(root.path() + "/images")) << c.content;
    // Setup only names the image folder; neither a chosen folder nor the default one is created.
    EXPECT_FALSE(std::filesystem::exists(image_dir_of(fake.host))) << c.content;
  }
}

TEST(ImageFolderSetting, AnUnreadableSettingKeepsTheDefault) {
  TempDir root(kTestRoot);
  // A folder in place of the setting file cannot be read as text, so the default stays.
  std::filesystem::create_directory(root.file("image-directory.json"));
  FakeHost fake;
  ASSERT_TRUE(setup_runtime(fake.host, {"p", "--test-data-dir", root.path()}).ok());
  EXPECT_EQ(image_dir_of(fake.host), root.path() + "/images");

  TempDir fifo_root(kTestRoot);
  // Opening a FIFO for reading blocks until a writer appears, so this setup returning shows it
  // does not block on the setting file.
  ASSERT_EQ(mkfifo(fifo_root.file("image-directory.json").c_str(), 0600), 0);
  FakeHost fifo;  // must not wait for a writer
  ASSERT_TRUE(setup_runtime(fifo.host, {"p", "--test-data-dir", fifo_root.path()}).ok());
  EXPECT_EQ(image_dir_of(fifo.host), fifo_root.path() + "/images");
}

TEST(NormalMode, UsesTheDataFolderWithTheIdentifierAndThePicturesFolder) {
  TempDir root;
  FakeHost fake;
  const auto folders =
      fixed_folders(root.path() + "/share/", "/home/u/Bilder", "/home/u/Dokumente");
  // The data home ends in "/" and is joined without a second one. "/a.md" is queued because "p" is
  // the program's path.
  ASSERT_TRUE(setup_runtime(fake.host, {"p", "/a.md"}, folders).ok());
  const std::string data = root.path() + "/share/com.lorvanti.penvale";
  EXPECT_TRUE(is_folder(data));
  EXPECT_EQ(fake.host.runtime().image_dir_file, data + "/image-directory.json");
  EXPECT_EQ(fake.host.runtime().drafts_file, data + "/drafts.json");
  EXPECT_EQ(image_dir_of(fake.host), "/home/u/Bilder/Penvale");
  EXPECT_EQ(pending_of(fake.host), std::vector<std::string>{"/a.md"});
}

TEST(DataFolder, IsCreatedPrivateWhateverTheUmaskAndAnExistingOneIsLeftAsItIs) {
  TempDir root;
  testing::ScopedUmask mask(022);
  FakeHost normal;
  ASSERT_TRUE(
      setup_runtime(normal.host, {"p"}, fixed_folders(root.file("share"), "/p", "/d")).ok());
  // The data folder gets 0700 despite umask 022, while the parent created on the way keeps the
  // umask's 0755.
  EXPECT_EQ(testing::mode_of(root.file("share/com.lorvanti.penvale")), 0700u);
  EXPECT_EQ(testing::mode_of(root.file("share")), 0755u);  // not the program's own

  TempDir test_root(kTestRoot);
  FakeHost test_mode;
  // Test mode creates its nested folder private too, and it needs none of the KnownFolders
  // lookups.
  ASSERT_TRUE(setup_runtime(test_mode.host, {"p", "--test-data-dir", test_root.file("t/data/")},
                            fixed_folders(std::nullopt, std::nullopt, std::nullopt))
                  .ok());
  EXPECT_EQ(testing::mode_of(test_root.file("t/data")), 0700u);

  // One the user opened up by hand stays as they made it.
  ASSERT_EQ(::chmod(root.file("share/com.lorvanti.penvale").c_str(), 0750), 0);
  FakeHost again;
  // A folder that already exists keeps the 0750 set above; its mode is not reset.
  ASSERT_TRUE(setup_runtime(again.host, {"p"}, fixed_folders(root.file("share"), "/p", "/d")).ok());
  EXPECT_EQ(testing::mode_of(root.file("share/com.lorvanti.penvale")), 0750u);
}

TEST(NormalMode, FallsBackToDocumentsThenFailsWithoutEither) {
  TempDir root;
  FakeHost documents;
  ASSERT_TRUE(
      setup_runtime(documents.host, {"p"}, fixed_folders(root.path(), std::nullopt, "/d")).ok());
  EXPECT_EQ(image_dir_of(documents.host), "/d/Penvale");

  FakeHost neither;
  const Status no_image_folder =
      setup_runtime(neither.host, {"p"}, fixed_folders(root.path(), std::nullopt, std::nullopt));
  ASSERT_FALSE(no_image_folder.ok());
  EXPECT_EQ(no_image_folder.message(), messages::kUnknownImageFolder);
  EXPECT_EQ(neither.host.find_runtime(), nullptr);

  FakeHost no_data;
  // An unknown data home fails with its own message even when both image folders are known.
  const Status no_data_folder =
      setup_runtime(no_data.host, {"p"}, fixed_folders(std::nullopt, "/p", "/d"));
  ASSERT_FALSE(no_data_folder.ok());
  EXPECT_EQ(no_data_folder.message(), messages::kUnknownDataFolder);
}

TEST(NormalMode, TheSettingFileOfTheDataFolderCounts) {
  TempDir root;
  std::filesystem::create_directories(root.file("com.lorvanti.penvale"));
  // In normal mode the setting file is read from the identifier folder under the data home.
  root.write("com.lorvanti.penvale/image-directory.json", "\"/mnt/images\"");
  FakeHost fake;
  ASSERT_TRUE(setup_runtime(fake.host, {"p"}, fixed_folders(root.path(), "/p", "/d")).ok());
  EXPECT_EQ(image_dir_of(fake.host), "/mnt/images");
}

TEST(NormalMode, ReadsTheXdgFoldersOfTheEnvironment) {
  TempDir home;
  testing::ScopedEnvironment environment;
  environment.set("HOME", home.path());
  environment.set("XDG_DATA_HOME", home.file("data"));
  environment.set("XDG_CONFIG_HOME", std::nullopt);

  FakeHost plain;
  // With XDG_DATA_HOME set, the data home is taken from it, and without a user-dirs.dirs file the
  // pictures folder is $HOME/Pictures.
  ASSERT_TRUE(setup_runtime(plain.host, {"p"}).ok());
  EXPECT_TRUE(is_folder(home.file("data/com.lorvanti.penvale")));
  EXPECT_EQ(plain.host.runtime().drafts_file, home.file("data/com.lorvanti.penvale/drafts.json"));
  EXPECT_EQ(image_dir_of(plain.host), home.file("Pictures/Penvale"));

  std::filesystem::create_directories(home.file(".config"));
  // With XDG_CONFIG_HOME unset, the user-dirs file under $HOME/.config is read and its $HOME
  // expanded. With XDG_DATA_HOME unset, the data home becomes $HOME/.local/share.
  home.write(".config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  environment.set("XDG_DATA_HOME", std::nullopt);
  FakeHost configured;
  ASSERT_TRUE(setup_runtime(configured.host, {"p"}).ok());
  EXPECT_EQ(configured.host.runtime().drafts_file,
            home.file(".local/share/com.lorvanti.penvale/drafts.json"));
  EXPECT_EQ(image_dir_of(configured.host), home.file("Bilder/Penvale"));
}

}  // namespace
}  // namespace penvale::app
