// Large texts of a request travel as UTF-8 bytes beside its JSON; put back in their places they
// must give every command exactly the arguments the JSON alone gives, and the drafts writes that
// carry them run off the caller's thread in the order they came.

#include <gtest/gtest.h>

#include <unistd.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/arguments.hpp"
#include "app/dispatcher.hpp"
#include "app/task_pool.hpp"
#include "common/json.hpp"
#include "support/fake_host.hpp"
#include "support/temp_dir.hpp"

namespace penvale {
namespace {

using namespace std::string_literals;
using testing::TempDir;

// NUL, CR LF, an astral character, U+FFFD (what a lone surrogate becomes) and U+FEFF first.
const std::string kTricky = "\xEF\xBB\xBF# 标题\r\nNUL \0 here, 😀, \xEF\xBF\xBD, \"q\" \\ end\r\n"s;

// Takes every string of at least `min` bytes out of `value` (as the page's bridge does with its
// large texts): its place keeps an empty string, the text goes to `texts` as bytes.
void detach(json::Value& value, const std::string& place, std::size_t min,
            std::vector<DetachedText>& texts) {
  if (value.is_string() && value.get_ref<std::string&>().size() >= min) {
    texts.push_back({place, std::move(value.get_ref<std::string&>())});
    value = "";
  } else if (value.is_object()) {
    for (auto& [key, member] : value.items()) detach(member, place + "/" + key, min, texts);
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i)
      detach(value[i], place + "/" + std::to_string(i), min, texts);
  }
}

// The request as the bytes road delivers it.
Request by_bytes(const std::string& name, const json::Value& arguments, std::size_t min = 0) {
  json::Value copy = arguments;
  std::vector<DetachedText> texts;
  detach(copy, "", min, texts);
  return Request{name, copy.dump(), false, false, std::move(texts)};
}

// The arguments of every command that takes strings, each string the tricky text (an id or a
// path keeps a recognisable start so that the command gets as far as it can).
std::vector<std::pair<std::string, json::Value>> every_command(const std::string& dir) {
  const std::string text = kTricky + std::string(70'000, 'x');
  const json::Value draft = {{"id", "draft-1" + kTricky},
                             {"path", dir + "/a.md" + kTricky},
                             {"text", text},
                             {"saved_text", kTricky},
                             {"revision", kTricky},
                             {"mode", "edit"}};
  return {
      {"open_link", {{"url", "https://example.com/" + kTricky}}},
      {"save_document", {{"id", "draft-1"}, {"text", text}, {"expected", ""}, {"saveAs", false}}},
      {"save_recovery", {{"drafts", json::Value::array({draft, draft})}}},
      {"read_documents", {{"paths", json::Value::array({dir + "/" + kTricky + ".md"})}}},
      {"check_document", {{"id", kTricky}, {"expected", kTricky}}},
      {"close_document", {{"id", kTricky}}},
      {"download_image", {{"url", "ftp://" + kTricky}, {"maxBytes", 5}}},
      {"read_image_data", {{"path", dir + "/" + kTricky + ".png"}}},
  };
}

struct Outcome {
  Answer answer;
  std::string drafts;  // drafts.json afterwards, if any
  std::string saved;   // the saved document, if any
  std::vector<std::vector<std::string>> launched;
};

// One request on a fresh host whose save dialog chooses `dir`/saved.md.
Outcome run(Request request) {
  TempDir dir;
  testing::FakeHost fake;
  testing::register_runtime_in(fake.host, dir.path());
  fake.dialogs.script_save(Result<std::string>(dir.file("saved.md")));
  // The texts name the host's own folder: the same text on either road.
  const std::string placeholder = "/DIR";
  const auto replace = [&](std::string& text) {
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder))
      text.replace(at, placeholder.size(), dir.path());
  };
  replace(request.arguments);
  for (DetachedText& text : request.texts) replace(text.text);

  std::promise<Answer> answered;
  EXPECT_TRUE(command_dispatcher(fake.host, std::move(request),
                                 [&](Answer answer) { answered.set_value(std::move(answer)); }));
  fake.tasks.wait_all();
  Outcome outcome{answered.get_future().get(), {}, {}, fake.launcher.launched()};
  if (::access(dir.file("drafts.json").c_str(), F_OK) == 0)
    outcome.drafts = testing::read_file(dir.file("drafts.json"));
  if (::access(dir.file("saved.md").c_str(), F_OK) == 0)
    outcome.saved = testing::read_file(dir.file("saved.md"));
  // Where the answer or the drafts name the folder, they name it the same way on both roads.
  for (std::string* text : {&outcome.answer.body, &outcome.drafts}) {
    for (auto at = text->find(dir.path()); at != std::string::npos; at = text->find(dir.path()))
      text->replace(at, dir.path().size(), placeholder);
  }
  return outcome;
}

TEST(RequestTexts, EveryCommandGetsTheSameArgumentsAsFromTheJson) {
  for (const auto& [name, arguments] : every_command("/DIR")) {
    for (const std::size_t min : {std::size_t{0}, std::size_t{32'768}}) {
      const Request bytes = by_bytes(name, arguments, min);
      // Only large texts travel as bytes: some commands have none.
      if (bytes.texts.empty()) continue;
      // The arguments tree itself is the same.
      json::Value put_back = json::parse_strict(bytes.arguments).value();
      EXPECT_FALSE(app::put_back_texts(put_back, bytes.texts)) << name;
      EXPECT_EQ(put_back, arguments) << name;

      // And so is everything the command does with them.
      const Outcome plain = run(Request{name, arguments.dump(), false});
      const Outcome split = run(bytes);
      EXPECT_EQ(split.answer.ok, plain.answer.ok) << name << ": " << plain.answer.body;
      EXPECT_EQ(split.answer.body, plain.answer.body) << name;
      EXPECT_EQ(split.drafts, plain.drafts) << name;
      EXPECT_EQ(split.saved, plain.saved) << name;
      EXPECT_EQ(split.launched, plain.launched) << name;
    }
  }
  // The two writing commands did write.
  const auto all = every_command("/DIR");
  EXPECT_FALSE(run(by_bytes("save_recovery", all[2].second)).drafts.empty());
  EXPECT_EQ(run(by_bytes("save_document", all[1].second)).saved,
            all[1].second["text"].get<std::string>());
}

TEST(RequestTexts, TextsOutOfPlaceOrNotUtf8AreRefusedForEveryKey) {
  const json::Value arguments = {{"id", "x"}, {"text", ""}, {"expected", ""}, {"saveAs", false}};
  const std::string prefix = "invalid args `id` for command `save_document`: ";
  const struct {
    std::string at;
    std::string bytes;
    std::string reason;
  } cases[] = {
      {"/text", "\xC3\x28", "a text of the arguments is not valid UTF-8"},
      {"/text", "\xED\xA0\x80", "a text of the arguments is not valid UTF-8"},  // a surrogate
      {"/id", "y", "a text of the arguments has no place in them"},             // place not empty
      {"/missing", "y", "a text of the arguments has no place in them"},
      {"/saveAs", "y", "a text of the arguments has no place in them"},  // not a string
      {"text", "y", "a text of the arguments has no place in them"},     // not a pointer
      {"", "y", "a text of the arguments has no place in them"},         // the whole object
  };
  for (const auto& c : cases) {
    TempDir dir;
    testing::FakeHost fake;
    testing::register_runtime_in(fake.host, dir.path());
    Request request{"save_document", arguments.dump(), false, false, {{c.at, c.bytes}}};
    const auto dispatched = [&] {
      std::promise<Answer> answered;
      command_dispatcher(fake.host, std::move(request),
                         [&](Answer answer) { answered.set_value(std::move(answer)); });
      fake.tasks.wait_all();
      return answered.get_future().get();
    }();
    EXPECT_FALSE(dispatched.ok) << c.at;
    EXPECT_EQ(dispatched.body, prefix + c.reason) << c.at;
    EXPECT_EQ(fake.dialogs.save_calls(), 0) << c.at;
  }
}

TEST(RequestTexts, SaveAnswersNameTheSentTextInsteadOfSendingItBack) {
  TempDir dir;
  testing::FakeHost fake;
  testing::register_runtime_in(fake.host, dir.path());
  fake.dialogs.script_save(Result<std::string>(dir.file("saved.md")));
  const json::Value arguments = {{"id", "draft-1"},
                                 {"text", kTricky + std::string(70'000, 'y')},
                                 {"expected", ""},
                                 {"saveAs", false}};
  Request request = by_bytes("save_document", arguments, 32'768);
  request.texts_beside = true;
  std::promise<Answer> answered;
  command_dispatcher(fake.host, std::move(request),
                     [&](Answer answer) { answered.set_value(std::move(answer)); });
  fake.tasks.wait_all();
  const Answer answer = answered.get_future().get();
  ASSERT_TRUE(answer.ok) << answer.body;
  ASSERT_EQ(answer.texts.size(), 1u);
  EXPECT_EQ(answer.texts[0].at, "/text");
  EXPECT_EQ(answer.texts[0].echo_of, "/text");
  EXPECT_TRUE(answer.texts[0].text.empty());
  EXPECT_EQ(json::parse_strict(answer.body).value()["text"], "");
  EXPECT_EQ(testing::read_file(dir.file("saved.md")), arguments["text"].get<std::string>());
}

// Drafts writes run on workers but land in the order they were sent: a large list first and
// small ones after it leave the last list in drafts.json and the one before it in the backup.
TEST(RequestTexts, DraftsWritesKeepTheirOrderOffTheCallersThread) {
  TempDir dir;
  testing::ScriptedDialogs dialogs;
  testing::RecordingWindow window;
  app::TaskPool pool;
  Host host(dialogs, window, pool);
  testing::register_runtime_in(host, dir.path());

  const auto drafts = [](int n, std::size_t size) {
    const json::Value draft = {{"id", "draft-" + std::to_string(n)},
                               {"path", ""},
                               {"text", std::string(size, 'a')},
                               {"saved_text", ""},
                               {"revision", ""},
                               {"mode", "edit"}};
    return json::Value{{"drafts", json::Value::array({draft})}};
  };
  constexpr int kWrites = 12;
  std::mutex mutex;
  std::vector<int> answered;
  std::vector<std::future<void>> done;
  const auto caller = std::this_thread::get_id();
  for (int n = 0; n < kWrites; ++n) {
    auto promise = std::make_shared<std::promise<void>>();
    done.push_back(promise->get_future());
    // Large and small, on both roads.
    const json::Value arguments = drafts(n, n % 3 == 0 ? 8'000'000 : 10);
    Request request = n % 2 == 0 ? by_bytes("save_recovery", arguments, 32'768)
                                 : Request{"save_recovery", arguments.dump(), false};
    ASSERT_TRUE(command_dispatcher(host, std::move(request), [&, n, promise](Answer answer) {
      EXPECT_TRUE(answer.ok) << answer.body;
      EXPECT_NE(std::this_thread::get_id(), caller);
      std::lock_guard lock(mutex);
      answered.push_back(n);
      promise->set_value();
    }));
  }
  for (auto& future : done) future.wait();
  std::vector<int> in_order(kWrites);
  for (int n = 0; n < kWrites; ++n) in_order[n] = n;
  EXPECT_EQ(answered, in_order);
  EXPECT_EQ(json::parse_strict(testing::read_file(dir.file("drafts.json"))),
            drafts(kWrites - 1, 10)["drafts"]);
  EXPECT_EQ(json::parse_strict(testing::read_file(dir.file("drafts.json.bak"))),
            drafts(kWrites - 2, 10)["drafts"]);
}

}  // namespace
}  // namespace penvale
