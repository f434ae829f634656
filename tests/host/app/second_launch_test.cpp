#include <gtest/gtest.h>

#include "app/startup_paths.hpp"
#include "support/fake_host.hpp"

namespace penvale::app {
namespace {

using testing::FakeHost;
using testing::RecordingWindow;

const RecordingWindow::Emitted kOpenPaths{"open-paths", "null"};

std::vector<std::string> pending_of(Host& host) {
  return *host.runtime().pending_paths.lock();
}

TEST(OpenableArgument, IsAnAbsoluteUtf8DocumentPath) {
  const struct {
    std::string argument;
    bool openable;
  } cases[] = {
      {"/a.md", true},
      {"/home/u/笔记/b.markdown", true},
      {"/A.MARKDOWN", true},
      {"/c.Txt", true},
      {"/with space/d.md", true},
      {"", false},
      {"a.md", false},
      {"./a.md", false},
      {"~/a.md", false},
      {"-/a.md", false},
      {"--test-data-dir", false},
      {"/a.pdf", false},
      {"/a.md.bak", false},
      {"/.md", false},
      {"/folder/", false},
      {"/", false},
      {"/e\xff.md", false},
      {"/e\xc3.md", false},
      {std::string("/a.conf\0.md", 11), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_openable_argument(c.argument), c.openable) << c.argument;
}

TEST(SecondLaunch, KeepsOpenablePathsTellsThePageAndFocuses) {
  FakeHost fake;
  testing::register_runtime_in(fake.host, "/tmp/unused");
  on_second_instance(fake.host, {"/usr/bin/penvale", "/a.md", "/b.txt"}, "/home/u");
  EXPECT_EQ(pending_of(fake.host), (std::vector<std::string>{"/a.md", "/b.txt"}));
  EXPECT_EQ(fake.window.emitted(), std::vector{kOpenPaths});
  EXPECT_EQ(fake.window.focus_calls(), 1);
}

TEST(SecondLaunch, WithoutOpenablePathsOnlyFocuses) {
  const std::vector<std::vector<std::string>> launches = {
      {"/usr/bin/penvale", "notes.md"},
      {"/usr/bin/penvale", "/a.pdf"},
      {"/usr/bin/penvale", "-x"},
      {"/usr/bin/penvale"},
      {"/a.md"},  // the program's own path is never a document
      {},
  };
  for (const auto& args : launches) {
    FakeHost fake;
    testing::register_runtime_in(fake.host, "/tmp/unused");
    on_second_instance(fake.host, args, "/home/u");
    EXPECT_TRUE(pending_of(fake.host).empty());
    EXPECT_TRUE(fake.window.emitted().empty());
    EXPECT_EQ(fake.window.focus_calls(), 1);
  }
}

TEST(SecondLaunch, RelativePathsAreNotResolvedAgainstTheWorkingDirectory) {
  FakeHost fake;
  testing::register_runtime_in(fake.host, "/tmp/unused");
  on_second_instance(fake.host, {"penvale", "notes.md", "/x/a.md", "sub/b.md"}, "/home/u");
  EXPECT_EQ(pending_of(fake.host), std::vector<std::string>{"/x/a.md"});
}

TEST(SecondLaunch, KeepsDuplicatesAndArrivalOrderAcrossLaunches) {
  FakeHost fake;
  testing::register_runtime_in(fake.host, "/tmp/unused");
  *fake.host.runtime().pending_paths.lock() = {"/first.md"};
  on_second_instance(fake.host, {"p", "/a.md", "/a.md"}, "/");
  on_second_instance(fake.host, {"p", "/A.MARKDOWN", "/c.pdf"}, "/");
  EXPECT_EQ(pending_of(fake.host),
            (std::vector<std::string>{"/first.md", "/a.md", "/a.md", "/A.MARKDOWN"}));
  EXPECT_EQ(fake.window.emitted(), (std::vector{kOpenPaths, kOpenPaths}));
  EXPECT_EQ(fake.window.focus_calls(), 2);

  const auto first = startup_paths(fake.host);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(*first, R"(["/first.md","/a.md","/a.md","/A.MARKDOWN"])");
  EXPECT_EQ(*startup_paths(fake.host), "[]");
}

TEST(SecondLaunch, BeforeTheSetupStepThePathsAreLostButThePageIsTold) {
  FakeHost fake;
  on_second_instance(fake.host, {"p", "/a.md"}, "/");
  EXPECT_EQ(fake.host.find_runtime(), nullptr);
  EXPECT_EQ(fake.window.emitted(), std::vector{kOpenPaths});
  EXPECT_EQ(fake.window.focus_calls(), 1);

  testing::register_runtime_in(fake.host, "/tmp/unused");
  EXPECT_EQ(*startup_paths(fake.host), "[]");
}

TEST(StartupPathsCommand, AnswersPathsAsJsonStrings) {
  FakeHost fake;
  testing::register_runtime_in(fake.host, "/tmp/unused");
  *fake.host.runtime().pending_paths.lock() = {"/a \"q\"\\b.md", "/中文.txt"};
  EXPECT_EQ(*startup_paths(fake.host), R"(["/a \"q\"\\b.md","/中文.txt"])");
  EXPECT_EQ(*startup_paths(fake.host), "[]");
}

}  // namespace
}  // namespace penvale::app
