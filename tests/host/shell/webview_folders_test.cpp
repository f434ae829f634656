/*
 * webview_folders picks the data and cache folders: below the test-data folder in test mode,
 * otherwise an app folder under the given data and cache homes, and nothing when a test-data
 * folder is refused; create_webview_folders makes them 0700.
 */
#include "shell/webview_folders.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "shell/test_data.hpp"
#include "support/scoped_umask.hpp"
#include "support/temp_dir.hpp"

namespace penvale::shell {
namespace {

const std::string kTestRoot = "/tmp/Workspace/任务临时区";

TEST(WebviewFolders, AreTheTestDataFolderOrTheUsersOwnAndNoneForARefusedStart) {
  // The trailing slash of "t/" is not doubled: data is the prefix plus "t/webview".
  const auto test_mode = webview_folders({"p", "--test-data-dir", std::string(kTestPrefix) + "t/"},
                                         "/home/u/.local/share", "/home/u/.cache");
  ASSERT_TRUE(test_mode);
  EXPECT_EQ(test_mode->data, std::string(kTestPrefix) + "t/webview");
  EXPECT_EQ(test_mode->cache, std::string(kTestPrefix) + "t/webview/cache");

  const auto normal = webview_folders({"p", "/a.md"}, "/home/u/.local/share", "/home/u/.cache");
  ASSERT_TRUE(normal);
  EXPECT_EQ(normal->data, "/home/u/.local/share/com.lorvanti.penvale/webview");
  EXPECT_EQ(normal->cache, "/home/u/.cache/com.lorvanti.penvale");

  // A refused test start gets no folders at all, not the user's own as a fallback.
  EXPECT_FALSE(webview_folders({"p", "--test-data-dir", "/tmp/elsewhere"}, "/d", "/c"));
}

TEST(WebviewFolders, AreCreatedPrivateWithTheDataDirectoryWhateverTheUmask) {
  testing::TempDir root;
  // With umask 022 a plain mkdir gives 0755, so 0700 below shows the modes do not come from the
  // umask.
  testing::ScopedUmask mask(022);
  const auto folders = webview_folders({"p"}, root.file("share"), root.file("cache"));
  ASSERT_TRUE(folders);
  create_webview_folders(*folders);
  EXPECT_EQ(testing::mode_of(root.file("share/com.lorvanti.penvale")), 0700u);
  EXPECT_EQ(testing::mode_of(folders->data), 0700u);
  EXPECT_EQ(testing::mode_of(folders->cache), 0700u);
  // The cache home itself keeps the umask's 0755; only the folders the app adds are made private.
  EXPECT_EQ(testing::mode_of(root.file("cache")), 0755u);  // the user's own cache folder

  testing::TempDir test_root(kTestRoot);
  const auto test_mode =
      webview_folders({"p", "--test-data-dir", test_root.file("run")}, "/unused", "/unused");
  ASSERT_TRUE(test_mode);
  create_webview_folders(*test_mode);
  for (const char* folder : {"run", "run/webview", "run/webview/cache"})
    EXPECT_EQ(testing::mode_of(test_root.file(folder)), 0700u) << folder;
}

}  // namespace
}  // namespace penvale::shell
