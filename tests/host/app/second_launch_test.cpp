/*
 * Checks how launch arguments become documents to open, both through the filters alone and when a
 * second launch hands its arguments and working directory to the running instance.
 * is_openable_argument judges one argument. openable_arguments drops the first element as the
 * program's path, joins relative arguments onto the working directory and then applies the same
 * filter. on_second_instance appends the survivors to the runtime's pending_paths, sends one
 * open-paths event when any survived, and focuses the window once in every case shown.
 * startup_paths answers the queue as a JSON array and empties it.
 */
#include <gtest/gtest.h>

#include "app/startup_paths.hpp"
#include "support/fake_host.hpp"

namespace penvale::app {
namespace {

using testing::FakeHost;
using testing::RecordingWindow;

// The event expected from each launch that keeps paths: its payload is null, so the paths reach
// the page only through startup_paths.
const RecordingWindow::Emitted kOpenPaths{"open-paths", "null"};

// Copies the queue under its lock without emptying it, unlike startup_paths.
std::vector<std::string> pending_of(Host& host) {
  return *host.runtime().pending_paths.lock();
}

TEST(OpenableArgument, IsAnAbsoluteUtf8DocumentPath) {
  // An argument is accepted when it starts with "/", is UTF-8 and ends in .md, .markdown or .txt
  // in any letter case after a non-empty name, so "/.md", a trailing slash and relative or
  // switch-like arguments fail. The last case is built with an explicit length of 11 so that the
  // NUL and the ".md" after it stay in the string.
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

TEST(OpenableArgument, ARelativeOneIsJoinedToTheLaunchsWorkingDirectoryFirst) {
  // The join adds "/" only when the directory lacks one and does not normalise, so "./" and "../"
  // stay in the result, and absolute arguments ignore the directory. A working directory that is
  // empty, relative or not UTF-8 keeps no relative argument.
  const struct {
    std::string argument;
    std::string working_directory;
    std::vector<std::string> kept;
  } cases[] = {
      {"today.md", "/home/u/notes", {"/home/u/notes/today.md"}},
      {"today.md", "/home/u/notes/", {"/home/u/notes/today.md"}},
      {"today.md", "/", {"/today.md"}},
      {"sub/b.TXT", "/home/u", {"/home/u/sub/b.TXT"}},
      {"./a.markdown", "/home/u", {"/home/u/./a.markdown"}},
      {"../a.md", "/home/u/notes", {"/home/u/notes/../a.md"}},
      {"笔记.md", "/home/u/中文", {"/home/u/中文/笔记.md"}},
      {"with space.txt", "/home/u", {"/home/u/with space.txt"}},
      {"/abs/a.md", "/home/u", {"/abs/a.md"}},
      // The filter applies unchanged after the join.
      {"today.pdf", "/home/u", {}},
      {"notes/", "/home/u", {}},
      {"e\xff.md", "/home/u", {}},
      {"", "/home/u", {}},
      {"-x.md", "/home/u", {}},
      {"--test-data-dir", "/home/u", {}},
      // Without a usable working directory (unknown, or not UTF-8: handed over empty).
      {"today.md", "", {}},
      {"today.md", "home/u", {}},
      {"today.md", "/home/u\xff", {}},
  };
  for (const auto& c : cases) {
    // The first element is the program's path and is dropped, so each case keeps at most its one
    // argument.
    EXPECT_EQ(openable_arguments({"/usr/bin/penvale", c.argument}, c.working_directory), c.kept)
        << c.argument << " in " << c.working_directory;
  }
  // The program's own path is never a document, relative or not.
  EXPECT_TRUE(openable_arguments({"penvale.md"}, "/home/u").empty());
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
  // Nothing survives in any of these, including an empty argument list, yet each launch still
  // focuses the window.
  const std::vector<std::vector<std::string>> launches = {
      {"/usr/bin/penvale", "notes.pdf"},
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

TEST(SecondLaunch, RelativePathsAreResolvedAgainstTheWorkingDirectoryItHandedOver) {
  FakeHost fake;
  testing::register_runtime_in(fake.host, "/tmp/unused");
  on_second_instance(fake.host, {"penvale", "notes.md", "/x/a.md", "sub/b.md"}, "/home/u");
  EXPECT_EQ(pending_of(fake.host),
            (std::vector<std::string>{"/home/u/notes.md", "/x/a.md", "/home/u/sub/b.md"}));
  EXPECT_EQ(fake.window.emitted(), std::vector{kOpenPaths});

  // A working directory that could not be handed over (not UTF-8) resolves nothing.
  FakeHost unknown;
  testing::register_runtime_in(unknown.host, "/tmp/unused");
  // An empty working directory drops the relative argument, and with nothing kept no event is
  // sent.
  on_second_instance(unknown.host, {"penvale", "notes.md"}, "");
  EXPECT_TRUE(pending_of(unknown.host).empty());
  EXPECT_TRUE(unknown.window.emitted().empty());
  EXPECT_EQ(unknown.window.focus_calls(), 1);
}

TEST(SecondLaunch, KeepsDuplicatesAndArrivalOrderAcrossLaunches) {
  FakeHost fake;
  testing::register_runtime_in(fake.host, "/tmp/unused");
  *fake.host.runtime().pending_paths.lock() = {"/first.md"};
  // Duplicates within a launch are kept, and the second launch appends after them. Its .pdf is
  // filtered out, yet that launch still counts one event and one focus.
  on_second_instance(fake.host, {"p", "/a.md", "/a.md"}, "/");
  on_second_instance(fake.host, {"p", "/A.MARKDOWN", "/c.pdf"}, "/");
  EXPECT_EQ(pending_of(fake.host),
            (std::vector<std::string>{"/first.md", "/a.md", "/a.md", "/A.MARKDOWN"}));
  EXPECT_EQ(fake.window.emitted(), (std::vector{kOpenPaths, kOpenPaths}));
  EXPECT_EQ(fake.window.focus_calls(), 2);

  // The first call answers all four paths in arrival order; the next answers an empty array
  // because the queue was drained.
  const auto first = startup_paths(fake.host);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(*first, R"(["/first.md","/a.md","/a.md","/A.MARKDOWN"])");
  EXPECT_EQ(*startup_paths(fake.host), "[]");
}

TEST(SecondLaunch, BeforeTheSetupStepThePathsAreLostButThePageIsTold) {
  FakeHost fake;
  // Without a registered runtime the paths have nowhere to go and are dropped, and
  // on_second_instance does not create one; the event and the focus still happen.
  on_second_instance(fake.host, {"p", "/a.md"}, "/");
  EXPECT_EQ(fake.host.find_runtime(), nullptr);
  EXPECT_EQ(fake.window.emitted(), std::vector{kOpenPaths});
  EXPECT_EQ(fake.window.focus_calls(), 1);

  // A runtime registered afterwards starts with an empty queue.
  testing::register_runtime_in(fake.host, "/tmp/unused");
  EXPECT_EQ(*startup_paths(fake.host), "[]");
}

TEST(StartupPathsCommand, AnswersPathsAsJsonStrings) {
  FakeHost fake;
  testing::register_runtime_in(fake.host, "/tmp/unused");
  *fake.host.runtime().pending_paths.lock() = {"/a \"q\"\\b.md", "/中文.txt"};
  // Quotes and backslashes are escaped as JSON requires, while the non-ASCII characters pass
  // through as they are.
  EXPECT_EQ(*startup_paths(fake.host), R"(["/a \"q\"\\b.md","/中文.txt"])");
  EXPECT_EQ(*startup_paths(fake.host), "[]");
}

}  // namespace
}  // namespace penvale::app
