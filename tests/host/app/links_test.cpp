/*
 * Checks the launching commands through a FakeHost, whose launcher records each argument vector it
 * is given and can be told to answer a failure instead. open_link is tested for which URLs reach
 * "xdg-open", and for which refusal message comes first when a URL breaks several rules.
 * open_default_apps is tested with the Desktop helper, which builds temporary user and system data
 * folders and decides whether the desktop entry exists. spawn_detached is tested against real
 * processes, polling with eventually until the child has run and has been reaped.
 */
#include "app/links.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/messages.hpp"
#include "platform/spawn.hpp"
#include "scoped_environment.hpp"
#include "support/fake_host.hpp"
#include "support/temp_dir.hpp"

namespace penvale::app {
namespace {

using testing::FakeHost;

TEST(OpenLink, HandsHttpLinksToXdgOpenAsOneArgument) {
  // The prefix is 20 bytes and the tail is 4076, so the URL is exactly 4096 bytes long. One byte
  // more is refused with kInvalidLink in the next test.
  const std::string exactly_4096 = "https://example.com/" + std::string(4096 - 20, 'a');
  const std::vector<std::string> accepted = {
      "http://",
      "https://",
      "https://example.com/a b?q=x",
      "https://例子.中国/路径/文件 名.html",
      "http://example.com/$(touch /tmp/x);`id`&|<>'",
      exactly_4096,
  };
  for (const std::string& url : accepted) {
    FakeHost fake;
    const auto answer = open_link(fake.host, url);
    ASSERT_TRUE(answer.ok()) << url << ": " << answer.message();
    // On success the answer body is the JSON text "null".
    EXPECT_EQ(*answer, "null");
    // Each URL reaches the launcher unchanged as the single argument after "xdg-open", shell
    // characters and spaces included.
    EXPECT_EQ(fake.launcher.launched(), (std::vector<std::vector<std::string>>{{"xdg-open", url}}));
  }
}

TEST(OpenLink, RefusesOtherSchemesBeforeTheLengthAndBadCharacters) {
  const std::string long_tail(5000, 'a');
  const struct {
    std::string url;
    const char* message;
  } cases[] = {
      {"ftp://example.com/", messages::kSchemeNotAllowed},
      {"HTTPS://example.com/", messages::kSchemeNotAllowed},
      {"Http://example.com/", messages::kSchemeNotAllowed},
      {"file:///etc/passwd", messages::kSchemeNotAllowed},
      {"mailto:a@b.c", messages::kSchemeNotAllowed},
      {"data:text/html,x", messages::kSchemeNotAllowed},
      {"//example.com/", messages::kSchemeNotAllowed},
      {"http:/", messages::kSchemeNotAllowed},
      {" https://example.com/", messages::kSchemeNotAllowed},
      {"-https://example.com/", messages::kSchemeNotAllowed},
      {"", messages::kSchemeNotAllowed},
      {"ftp://" + long_tail, messages::kSchemeNotAllowed},
      {"https://example.com/" + std::string(4096 - 20 + 1, 'a'), messages::kInvalidLink},
      {"https://example.com/\t", messages::kInvalidLink},
      {"https://example.com/\n--help", messages::kInvalidLink},
      {"https://example.com/\r", messages::kInvalidLink},
      {std::string("https://example.com/\0", 21), messages::kInvalidLink},
      {"https://example.com/\x7f", messages::kInvalidLink},
      {"https://example.com/\xc2\x80", messages::kInvalidLink},
      {"https://example.com/\xc2\x85", messages::kInvalidLink},
      {"https://example.com/\xc2\x9f", messages::kInvalidLink},
      {"https://example.com/\"onclick", messages::kInvalidLink},
  };
  for (const auto& c : cases) {
    FakeHost fake;
    const auto answer = open_link(fake.host, c.url);
    ASSERT_FALSE(answer.ok()) << c.url;
    EXPECT_EQ(answer.message(), c.message) << c.url;
    // A refused URL launches nothing.
    EXPECT_TRUE(fake.launcher.launched().empty()) << c.url;
  }
  // U+00A0 and later characters are allowed: only the C1 controls are not.
  FakeHost fake;
  EXPECT_TRUE(open_link(fake.host, "https://example.com/\xc2\xa0\xc3\x80").ok());
}

TEST(OpenLink, AProgramThatCannotStartAnswersTheSystemFailure) {
  FakeHost fake;
  // The launcher's failure message is passed through unchanged as the answer's message.
  fake.launcher.answer(fail("No such file or directory (os error 2)"));
  const auto answer = open_link(fake.host, "https://example.com/");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.message(), "No such file or directory (os error 2)");
}

// A desktop on which this program's entry is installed in `data`, or nowhere.
class Desktop {
 public:
  // user_ becomes XDG_DATA_HOME and system_ becomes XDG_DATA_DIRS. When installed is true, the
  // entry is written only into the system applications folder.
  explicit Desktop(bool installed) {
    std::filesystem::create_directories(user_.file("applications"));
    std::filesystem::create_directories(system_.file("applications"));
    if (installed) system_.write("applications/penvale.desktop", "[Desktop Entry]\n");
    environment_.set("XDG_DATA_HOME", user_.path());
    environment_.set("XDG_DATA_DIRS", system_.path());
  }
  const testing::TempDir& user() const { return user_; }
  const testing::TempDir& system() const { return system_; }

 private:
  testing::TempDir user_;
  testing::TempDir system_;
  // environment_ is declared last, so it is destroyed before the two folders it names.
  testing::ScopedEnvironment environment_;
};

TEST(OpenDefaultApps, SetsThisProgramAsDefaultForItsTypes) {
  Desktop desktop(true);
  FakeHost fake;
  const auto answer = open_default_apps(fake.host);
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(*answer, "null");
  // One xdg-mime call sets penvale.desktop as the default for all three text types.
  EXPECT_EQ(
      fake.launcher.launched(),
      (std::vector<std::vector<std::string>>{{"xdg-mime", "default", "penvale.desktop",
                                              "text/markdown", "text/x-markdown", "text/plain"}}));
  fake.launcher.answer(fail("Permission denied (os error 13)"));
  const auto refused = open_default_apps(fake.host);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), "Permission denied (os error 13)");
}

TEST(OpenDefaultApps, WithoutTheInstalledEntryLeavesTheDefaultsAndSaysSo) {
  Desktop desktop(false);
  // Only a file named so in an applications folder counts: not one beside it, not a folder.
  desktop.user().write("penvale.desktop", "[Desktop Entry]\n");
  std::filesystem::create_directories(desktop.system().file("applications/penvale.desktop"));
  desktop.user().write("applications/penvale-old.desktop", "[Desktop Entry]\n");
  FakeHost fake;
  const auto answer = open_default_apps(fake.host);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.message(), messages::kNotInstalled);
  EXPECT_TRUE(fake.launcher.launched().empty());

  // Installed for this user only (cmake --install --prefix ~/.local), or as a link to it.
  for (const bool as_link : {false, true}) {
    Desktop user_only(false);
    const std::string entry = user_only.user().file("applications/penvale.desktop");
    if (as_link) {
      // write returns the path of the file it wrote, which serves as the link target.
      std::filesystem::create_symlink(user_only.user().write("real.desktop", "[Desktop Entry]\n"),
                                      entry);
    } else {
      user_only.user().write("applications/penvale.desktop", "[Desktop Entry]\n");
    }
    FakeHost installed;
    EXPECT_TRUE(open_default_apps(installed.host).ok());
    EXPECT_EQ(installed.launcher.launched().size(), 1u);
  }
}

// Polls up to 500 times at 10 ms intervals, about 5 s in all, then checks one last time. It
// returns true as soon as the condition holds.
bool eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 500; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

TEST(Spawn, StartsAProgramWithItsArgumentsAndReapsIt) {
  testing::TempDir dir;
  // The space, semicolon and "$(x)" in the name check that the argument arrives as one literal
  // path.
  const std::string marker = dir.file("a b;$(x)");
  ASSERT_TRUE(platform::spawn_detached({"/usr/bin/touch", marker}).ok());
  EXPECT_TRUE(eventually([&] { return std::filesystem::exists(marker); }));
  // Reaped in the background: no child of ours is left, not even as a zombie.
  EXPECT_TRUE(eventually([] { return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }));
}

TEST(Spawn, AMissingProgramAnswersTheSystemFailure) {
  // An absolute path that does not exist and a bare name that cannot be found both fail from
  // spawn_detached itself, with errno 2 in the message.
  for (const char* program : {"/nonexistent/penvale-helper", "penvale-no-such-program"}) {
    const Status status = platform::spawn_detached({program, "x"});
    ASSERT_FALSE(status.ok()) << program;
    EXPECT_EQ(status.message(), "No such file or directory (os error 2)") << program;
  }
}

}  // namespace
}  // namespace penvale::app
