/*
 * Checks how the folder lookups build their paths from HOME, XDG_DATA_HOME, XDG_DATA_DIRS,
 * XDG_CONFIG_HOME and the user-dirs.dirs file. Each test sets the variables it relies on through a
 * ScopedEnvironment, then compares the answers against literal paths or paths inside a TempDir.
 * The cases pin down fallbacks, skipped entries, trailing slashes and the order of folders.
 */
#include "platform/known_folders.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "scoped_environment.hpp"
#include "support/temp_dir.hpp"

namespace penvale::platform {
namespace {

using testing::ScopedEnvironment;
using testing::TempDir;

TEST(KnownFolders, TheDataFolderIsXdgDataHomeWhenAbsoluteElseBelowHome) {
  ScopedEnvironment environment;
  environment.set("HOME", "/home/someone");
  environment.set("XDG_DATA_HOME", "/srv/data");
  EXPECT_EQ(user_data_folder(), "/srv/data");
  // A relative or empty XDG_DATA_HOME counts as unset, so the answer falls back to HOME plus
  // "/.local/share".
  for (const char* ignored : {"relative/data", ""}) {
    environment.set("XDG_DATA_HOME", ignored);
    EXPECT_EQ(user_data_folder(), "/home/someone/.local/share") << ignored;
  }
  environment.set("XDG_DATA_HOME", std::nullopt);
  EXPECT_EQ(user_data_folder(), "/home/someone/.local/share");
  // With HOME "/" the joined path is "/.local/share", with no doubled slash.
  environment.set("HOME", "/");
  EXPECT_EQ(user_data_folder(), "/.local/share");
}

TEST(KnownFolders, DesktopEntriesLieInTheDataFolderThenInEachXdgDataDir) {
  ScopedEnvironment environment;
  environment.set("HOME", "/home/someone");
  // The trailing slash is dropped, so "/srv/data/" gives "/srv/data/applications".
  environment.set("XDG_DATA_HOME", "/srv/data/");
  // The relative entry and the empty entry are skipped, and the other folders keep their order
  // after the data folder.
  environment.set("XDG_DATA_DIRS", "/opt/share:relative/share::/usr/share/");
  EXPECT_EQ(application_folders(),
            (std::vector<std::string>{"/srv/data/applications", "/opt/share/applications",
                                      "/usr/share/applications"}));
  // Unset, empty or without an absolute folder: the two system folders of the XDG rules.
  for (const std::optional<std::string>& none : {std::optional<std::string>(), {""}, {"a:b"}}) {
    // "a:b" holds only relative entries, so it behaves like an unset XDG_DATA_DIRS.
    environment.set("XDG_DATA_DIRS", none);
    environment.set("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(
        application_folders(),
        (std::vector<std::string>{"/home/someone/.local/share/applications",
                                  "/usr/local/share/applications", "/usr/share/applications"}))
        << none.value_or("(unset)");
  }
}

TEST(KnownFolders, WithoutHomeThePasswordDatabaseNamesIt) {
  ScopedEnvironment environment;
  environment.set("HOME", std::nullopt);
  // With HOME unset, home_folder still answers, and its answer is an absolute path.
  const auto home = home_folder();
  ASSERT_TRUE(home.has_value());
  EXPECT_TRUE(home->starts_with('/'));
  // A relative HOME is ignored just like an unset one, so the answer is unchanged.
  environment.set("HOME", "not/absolute");
  EXPECT_EQ(home_folder(), home);
}

TEST(KnownFolders, PicturesAndDocumentsComeFromUserDirsElseBelowHome) {
  TempDir home;
  ScopedEnvironment environment;
  environment.set("HOME", home.path());
  // With XDG_CONFIG_HOME unset, user-dirs.dirs is looked for under HOME/.config, which does not
  // exist yet.
  environment.set("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(pictures_folder(), home.file("Pictures"));
  EXPECT_EQ(documents_folder(), home.file("Documents"));

  std::filesystem::create_directories(home.file(".config"));
  // The second pictures line wins over the first. Leading spaces and spaces around '=' are
  // accepted, "$HOME" is expanded and the trailing slash is dropped.
  home.write(".config/user-dirs.dirs",
             "# written by xdg-user-dirs-update\n"
             "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n"
             "  XDG_PICTURES_DIR = \"$HOME/Bilder/\"\n"
             "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
  EXPECT_EQ(pictures_folder(), home.file("Bilder"));
  EXPECT_EQ(documents_folder(), "/srv/docs");
}

TEST(KnownFolders, UnusableUserDirsEntriesAreNotConfigured) {
  TempDir config;
  ScopedEnvironment environment;
  environment.set("HOME", "/home/someone");
  environment.set("XDG_CONFIG_HOME", config.path());
  // A relative value, a misspelt key, an unquoted value and a commented line are each ignored, so
  // both folders fall back below HOME.
  config.write("user-dirs.dirs",
               "XDG_PICTURES_DIR=\"pictures\"\n"
               "XDG_PICTURES_DIRS=\"/wrong\"\n"
               "XDG_DOCUMENTS_DIR=/unquoted\n"
               "#XDG_DOCUMENTS_DIR=\"/commented\"\n");
  EXPECT_EQ(pictures_folder(), "/home/someone/Pictures");
  EXPECT_EQ(documents_folder(), "/home/someone/Documents");

  // A value of "$HOME" alone yields the home folder itself.
  config.write("user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME\"\n");
  EXPECT_EQ(pictures_folder(), "/home/someone");
}

}  // namespace
}  // namespace penvale::platform
