/*
 * Runs command_dispatcher on requests made of a command name, an arguments text and a raw flag,
 * and checks whether each was handled, how many answers came back and their exact bodies. The
 * fixture gives every test a FakeHost whose runtime is registered with a temporary data folder,
 * and points XDG_DATA_HOME and XDG_DATA_DIRS at a second folder holding
 * applications/penvale.desktop. Requests go through dispatch_and_wait, so answers from spawned
 * tasks are awaited; DispatcherThreads builds its own Host with held tasks to see which commands
 * answer at once and which from a task. Refusals carry the same "invalid args" wording that
 * Arguments produces.
 */
#include "app/dispatcher.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <thread>

#include "scoped_environment.hpp"
#include "support/fake_host.hpp"
#include "support/temp_dir.hpp"

namespace penvale {
namespace {

using testing::Dispatched;
using testing::FakeHost;
using testing::TempDir;

// Every command the dispatcher should handle; the expected table in
// EveryCommandAnswersOnceAndDecodesItsFirstKeyFirst is asserted to be as large, and
// DispatcherThreads walks this list, so a new command belongs here and in that table.
const std::vector<std::string> kCommandNames = {
    "open_link",      "save_image",      "startup_paths",   "save_document",    "load_recovery",
    "save_recovery",  "pick_documents",  "read_documents",  "check_document",   "close_document",
    "download_image", "read_image_data", "image_directory", "open_default_apps"};

class Dispatcher : public ::testing::Test {
 protected:
  Dispatcher() {
    testing::register_runtime_in(fake_.host, data_.path());
    // The program is installed on this desktop, so the default-program button goes ahead.
    std::filesystem::create_directories(desktop_.file("applications"));
    desktop_.write("applications/penvale.desktop", "[Desktop Entry]\n");
    // Both variables name the same folder so the entry is found in either search location. Members
    // are destroyed in reverse order, so fake_ goes before environment_ and the two folders.
    environment_.set("XDG_DATA_HOME", desktop_.path());
    environment_.set("XDG_DATA_DIRS", desktop_.path());
  }

  Dispatched dispatch(std::string name, std::string arguments, bool raw = false) {
    return testing::dispatch_and_wait(fake_, std::move(name), std::move(arguments), raw);
  }

  // The answer of a handled request that answered once.
  Answer answer_of(std::string name, std::string arguments, bool raw = false) {
    // name is copied rather than moved, since it still labels the failure messages below.
    const Dispatched dispatched = dispatch(name, std::move(arguments), raw);
    EXPECT_TRUE(dispatched.handled) << name;
    EXPECT_EQ(dispatched.answers, 1) << name;
    // A missing answer turns into a failure with body <no answer>, so callers' checks fail
    // readably instead of dereferencing an empty optional.
    return dispatched.answer.value_or(Answer::failure("<no answer>"));
  }

  void expect_success(std::string name, std::string arguments, std::string json, bool raw = false) {
    const Answer answer = answer_of(name, arguments, raw);
    EXPECT_TRUE(answer.ok) << name << " " << arguments << ": " << answer.body;
    // The body is compared character for character, so key order and spacing of the encoded JSON
    // matter.
    EXPECT_EQ(answer.body, json) << name << " " << arguments;
  }

  void expect_refusal(std::string name, std::string arguments, std::string message,
                      bool raw = false) {
    const Answer answer = answer_of(name, arguments, raw);
    EXPECT_FALSE(answer.ok) << name << " " << arguments;
    EXPECT_EQ(answer.body, message) << name << " " << arguments;
  }

  TempDir data_;
  TempDir desktop_;
  testing::ScopedEnvironment environment_;
  FakeHost fake_;
};

// Only the exact, case-matching name is handled: prefixes, extensions, other cases, surrounding
// whitespace, the empty name and set_window_title, which is not in the list, give no answer, and
// nothing is launched despite a valid url.
TEST_F(Dispatcher, NamesMatchWholeAndCaseSensitive) {
  for (const char* name : {"Open_Link", "open_links", "open_lin", "OPEN_LINK", " open_link",
                           "open_link ", "", "startup_paths\n", "set_window_title"}) {
    const Dispatched dispatched = dispatch(name, R"({"url":"https://example.com/"})");
    EXPECT_FALSE(dispatched.handled) << name;
    EXPECT_EQ(dispatched.answers, 0) << name;
  }
  EXPECT_TRUE(fake_.launcher.launched().empty());
}

// With {} every command that decodes a key fails on the first key it reads, while those taking
// none succeed; the dialog count at the end shows pick_documents opening the single dialog of the
// whole loop.
TEST_F(Dispatcher, EveryCommandAnswersOnceAndDecodesItsFirstKeyFirst) {
  const std::map<std::string, Answer> expected = {
      {"open_link", Answer::failure("invalid args `url` for command `open_link`: missing required "
                                    "key url")},
      {"save_image", Answer::failure("invalid args `bytes` for command `save_image`: missing "
                                     "required key bytes")},
      {"startup_paths", Answer::success("[]")},
      {"save_document", Answer::failure("invalid args `id` for command `save_document`: missing "
                                        "required key id")},
      {"load_recovery", Answer::success("[]")},
      {"save_recovery", Answer::failure("invalid args `drafts` for command `save_recovery`: "
                                        "missing required key drafts")},
      {"pick_documents", Answer::success("[]")},
      {"read_documents", Answer::failure("invalid args `paths` for command `read_documents`: "
                                         "missing required key paths")},
      {"check_document", Answer::failure("invalid args `id` for command `check_document`: "
                                         "missing required key id")},
      {"close_document", Answer::failure("invalid args `id` for command `close_document`: "
                                         "missing required key id")},
      {"download_image", Answer::failure("invalid args `url` for command `download_image`: "
                                         "missing required key url")},
      {"read_image_data", Answer::failure("invalid args `path` for command `read_image_data`: "
                                          "missing required key path")},
      {"image_directory", Answer::failure("invalid args `choose` for command `image_directory`: "
                                          "missing required key choose")},
      {"open_default_apps", Answer::success("null")},
  };
  // Sizes must match and at() throws on a missing name, so the table and the list cannot drift
  // apart unnoticed.
  ASSERT_EQ(expected.size(), kCommandNames.size());
  for (const std::string& name : kCommandNames) {
    const Answer answer = answer_of(name, "{}");
    EXPECT_EQ(answer.ok, expected.at(name).ok) << name;
    EXPECT_EQ(answer.body, expected.at(name).body) << name;
  }
  EXPECT_EQ(fake_.dialogs.open_calls(), 1);  // pick_documents, cancelled
}

TEST_F(Dispatcher, RefusesWrongTypesNamingKeyAndCommand) {
  const std::string url = "invalid args `url` for command `open_link`: ";
  expect_refusal("open_link", R"({"url":5})", url + "invalid type: integer `5`, expected a string");
  expect_refusal("open_link", R"({})", url + "missing required key url");
  expect_refusal("open_link", R"({"URL":"https://a/"})", url + "missing required key url");
  expect_refusal("read_documents", R"({"paths":"/a.md"})",
                 "invalid args `paths` for command `read_documents`: invalid type: string "
                 "\"/a.md\", expected a sequence of strings");
  const std::string bytes = "invalid args `bytes` for command `save_image`: ";
  expect_refusal(
      "save_image", R"({"bytes":[1,256]})",
      bytes + "invalid value: integer `256` at index 1, expected an integer from 0 to 255");
  expect_refusal(
      "save_image", R"({"bytes":[-1]})",
      bytes + "invalid value: integer `-1` at index 0, expected an integer from 0 to 255");
  expect_refusal("save_image", R"({"bytes":[1.5]})",
                 bytes +
                     "invalid type: floating point `1.5` at index 0, expected an integer from 0 "
                     "to 255");
  // null is refused for expected rather than read as absent, even with the keys before it valid.
  expect_refusal("save_document", R"({"id":"file-1","text":"x","expected":null,"saveAs":false})",
                 "invalid args `expected` for command `save_document`: invalid type: null, "
                 "expected a string");
  // The keys are decoded in the table's order: the first failure answers.
  expect_refusal("save_document", R"({"id":5,"text":"x","expected":null})",
                 "invalid args `id` for command `save_document`: invalid type: integer `5`, "
                 "expected a string");
  // An empty string is a valid expected, so decoding moves on and fails at saveAs.
  expect_refusal("save_document", R"({"id":"u1","text":"x","expected":"","saveAs":1})",
                 "invalid args `saveAs` for command `save_document`: invalid type: integer `1`, "
                 "expected a boolean");
  expect_refusal("image_directory", R"({"choose":"true"})",
                 "invalid args `choose` for command `image_directory`: invalid type: string "
                 "\"true\", expected a boolean");
  // id is read first and passes, so the missing expected is what the answer names.
  expect_refusal("check_document", R"({"id":"file-1"})",
                 "invalid args `expected` for command `check_document`: missing required key "
                 "expected");
  // No refusal reached an effect: nothing launched and no save or folder dialog opened.
  EXPECT_TRUE(fake_.launcher.launched().empty());
  EXPECT_EQ(fake_.dialogs.save_calls(), 0);
  EXPECT_EQ(fake_.dialogs.folder_calls(), 0);
}

// Valid JSON that is not an object reads as missing url; text that is not a single JSON value gets
// some refusal with the prefix; raw arguments are refused naming the command and raw bytes even
// when every key is present.
TEST_F(Dispatcher, NonObjectArgumentsLackEveryKeyAndRawOnesAreRefused) {
  for (const char* arguments : {"[]", R"(["https://a/"])", R"("https://a/")", "null", "5"})
    expect_refusal("open_link", arguments,
                   "invalid args `url` for command `open_link`: missing required key url");
  for (const char* arguments : {"", "{", R"({"url":"https://a/"} {})", "\xEF\xBB\xBF{}"}) {
    const Answer answer = answer_of("open_link", arguments);
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.body.starts_with("invalid args `url` for command `open_link`: "))
        << answer.body;
  }
  for (const char* name : {"open_link", "save_image", "download_image", "read_documents"}) {
    const Answer answer = answer_of(name, R"({"url":"https://a/","paths":[],"bytes":[]})", true);
    EXPECT_FALSE(answer.ok) << name;
    EXPECT_NE(answer.body.find(std::string("for command `") + name + "`"), std::string::npos);
    EXPECT_NE(answer.body.find("raw bytes"), std::string::npos) << answer.body;
  }
  EXPECT_TRUE(fake_.launcher.launched().empty());
}

// Commands taking no arguments answer success whatever the text, invalid JSON and raw bytes
// included.
TEST_F(Dispatcher, CommandsWithoutArgumentsNeverLookAtThem) {
  for (const auto& [arguments, raw] : std::vector<std::pair<std::string, bool>>{
           {"not json at all", false}, {"[1,2]", false}, {"\x01\x02", true}}) {
    expect_success("startup_paths", arguments, "[]", raw);
    expect_success("load_recovery", arguments, "[]", raw);
    expect_success("open_default_apps", arguments, "null", raw);
    expect_success("pick_documents", arguments, "[]", raw);
  }
}

// Unknown keys, even Id with another type, leave decoding alone; open_link launches xdg-open with
// the URL exactly once.
TEST_F(Dispatcher, ExtraKeysAreIgnored) {
  expect_success("close_document", R"({"extra":[1,{"x":null}],"id":"file-9","Id":5})", "null");
  expect_success("open_link", R"({"url":"https://example.com/","target":"_blank"})", "null");
  EXPECT_EQ(fake_.launcher.launched(),
            (std::vector<std::vector<std::string>>{{"xdg-open", "https://example.com/"}}));
}

// Failures from a command's own body keep their message with no invalid-args prefix: here an ftp
// URL and a URL holding the U+0085 control character.
TEST_F(Dispatcher, BodyFailuresPassUnchanged) {
  expect_refusal("open_link", R"({"url":"ftp://example.com/"})", "仅允许HTTP/HTTPS链接");
  expect_refusal("open_link", R"({"url":"https://example.com/\u0085"})", "链接无效");
}

TEST_F(Dispatcher, StartupPathsAreAnsweredOnce) {
  *fake_.host.runtime().pending_paths.lock() = {"/a.md", "/a.md"};
  // Duplicates pass as they are, and the first answer empties the pending list, so a second call
  // gets [].
  expect_success("startup_paths", "{}", R"(["/a.md","/a.md"])");
  expect_success("startup_paths", "{}", "[]");
}

// The first document read in a fresh registry gets file-1; close_document answers null for an open
// id, an already closed one and one never opened.
TEST_F(Dispatcher, DocumentCommandsReachTheRegistry) {
  const std::string path = data_.write("note.md", "# hi");
  const Answer read = answer_of("read_documents", R"({"paths":[")" + path + R"("]})");
  ASSERT_TRUE(read.ok) << read.body;
  EXPECT_NE(read.body.find(R"("id":"file-1")"), std::string::npos) << read.body;
  expect_success("close_document", R"({"id":"file-1"})", "null");
  expect_success("close_document", R"({"id":"file-1"})", "null");
  expect_success("close_document", R"({"id":"never-open"})", "null");
}

// A draft comes back exactly as saved, key order and non-ASCII text included; a refused
// save_recovery, with drafts as an object, leaves the stored drafts as they were, as the last load
// shows.
TEST_F(Dispatcher, RecoveryDraftsMakeTheRoundTrip) {
  const std::string draft =
      R"({"id":"file-1","path":"/a.md","text":"新\n","saved_text":"","revision":"","mode":"edit"})";
  expect_success("save_recovery", R"({"drafts":[)" + draft + "]}", "null");
  expect_success("load_recovery", "{}", "[" + draft + "]");
  const Answer refused = answer_of("save_recovery", R"({"drafts":{"id":"x"}})");
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.body.starts_with("invalid args `drafts` for command `save_recovery`: "))
      << refused.body;
  expect_success("load_recovery", "{}", "[" + draft + "]");
}

TEST_F(Dispatcher, SaveImageDecodesItsBytesIntoTheImageFolder) {
  // Eight bytes go in, and the answer's "bytes" field reports 8.
  const Answer answer = answer_of("save_image", R"({"bytes":[137,80,78,71,13,10,26,10]})");
  ASSERT_TRUE(answer.ok) << answer.body;
  EXPECT_NE(answer.body.find(R"("bytes":8)"), std::string::npos) << answer.body;
}

// Keeps tasks until the test runs them, so it can see who answers when.
class HeldTasks : public TaskRunner {
 public:
  // spawn only queues the task, so nothing runs until the test moves it onto a thread.
  void spawn(std::function<void()> task) override { held.push_back(std::move(task)); }
  std::deque<std::function<void()>> held;
};

// Builds its own Host with HeldTasks in place of FakeHost so tasks wait. Synchronous commands must
// answer inside command_dispatcher and spawn nothing; the asynchronous ones return without
// answering, spawn exactly one task, and answer once from the thread running it.
TEST(DispatcherThreads, SynchronousCommandsAnswerBeforeReturningAsynchronousOnesFromTheirTask) {
  TempDir data;
  testing::ScriptedDialogs dialogs;
  testing::RecordingWindow window;
  HeldTasks tasks;
  testing::RecordingLauncher launcher;
  Host host(dialogs, window, tasks);
  host.set_launcher(launcher.as_launcher());
  testing::register_runtime_in(host, data.path());

  // Every entry is refused on decoding, so its one answer is a refusal produced inside the task.
  const std::map<std::string, std::string> asynchronous = {
      {"save_document", R"({"id":5})"},
      {"save_recovery", R"({"drafts":5})"},
      {"pick_documents", "{}"},
      {"download_image", R"({"url":"https://example.com/a.png","maxBytes":-1})"},
      {"image_directory", R"({"choose":1})"},
  };
  for (const std::string& name : kCommandNames) {
    const bool is_asynchronous = asynchronous.contains(name);
    int answers = 0;
    std::thread::id answered_on;
    const std::string arguments = is_asynchronous ? asynchronous.at(name) : "{}";
    ASSERT_TRUE(command_dispatcher(host, {name, arguments, false}, [&](Answer) {
      ++answers;
      answered_on = std::this_thread::get_id();
    }));
    if (!is_asynchronous) {
      EXPECT_EQ(answers, 1) << name;
      EXPECT_TRUE(tasks.held.empty()) << name;
      continue;
    }
    // Not even the arguments were looked at yet: the task decodes and answers.
    EXPECT_EQ(answers, 0) << name;
    ASSERT_EQ(tasks.held.size(), 1u) << name;
    // A fresh thread makes the answering thread distinguishable from the test thread; its id is
    // read before join, since get_id returns a default id once joined.
    std::thread worker(std::move(tasks.held.front()));
    const auto worker_id = worker.get_id();
    worker.join();
    // Emptied so the next synchronous command's check that nothing was spawned holds.
    tasks.held.clear();
    EXPECT_EQ(answers, 1) << name;
    EXPECT_EQ(answered_on, worker_id) << name;
  }
}

// With a valid url, maxBytes is refused from the task with the same reasons Arguments gives for an
// unsigned 64-bit integer.
TEST_F(Dispatcher, DownloadImageRefusesBadMaxBytesFromItsTask) {
  const std::string prefix = "invalid args `maxBytes` for command `download_image`: ";
  const std::string url = R"("url":"https://example.com/a.png")";
  expect_refusal("download_image", "{" + url + R"(,"maxBytes":-1})",
                 prefix + "invalid value: integer `-1`, expected an unsigned 64-bit integer");
  expect_refusal(
      "download_image", "{" + url + R"(,"maxBytes":1.5})",
      prefix + "invalid type: floating point `1.5`, expected an unsigned 64-bit integer");
  expect_refusal("download_image", "{" + url + R"(,"maxBytes":"1"})",
                 prefix + "invalid type: string \"1\", expected an unsigned 64-bit integer");
}

}  // namespace
}  // namespace penvale
