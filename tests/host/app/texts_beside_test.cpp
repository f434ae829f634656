// Large texts of document answers travel beside the JSON when the bridge allows it; put back in
// their places they must give exactly the answer the JSON alone gives.

#include <gtest/gtest.h>

#include <string>

#include "app/dispatcher.hpp"
#include "common/json.hpp"
#include "documents/document_record.hpp"
#include "support/fake_host.hpp"
#include "support/temp_dir.hpp"

namespace penvale {
namespace {

using namespace std::string_literals;

// A text of at least `size` bytes made of `piece` repeated.
std::string repeated(const std::string& piece, std::size_t size) {
  // The result is size rounded up to whole pieces: a 3-byte piece and size 10 give 12 bytes.
  std::string text;
  while (text.size() < size) text += piece;
  return text;
}

class TextsBeside : public ::testing::Test {
 protected:
  // The runtime keeps its data in `data`, and the documents under test are written to `dir`.
  TextsBeside() { testing::register_runtime_in(fake.host, data.path()); }

  Answer dispatch(const std::string& name, const std::string& arguments, bool texts_beside) {
    std::optional<Answer> answer;
    Request request{name, arguments, false, texts_beside};
    // The answer may come from a background task, so all fake tasks are finished before it is
    // read. A missing answer becomes a failure so the later checks fail instead of reading an
    // empty optional.
    EXPECT_TRUE(command_dispatcher(fake.host, std::move(request), [&](Answer a) { answer = a; }));
    fake.tasks.wait_all();
    EXPECT_TRUE(answer) << name;
    return answer.value_or(Answer::failure("<no answer>"));
  }

  // The answer with every text put back in its place.
  static json::Value whole(const Answer& answer) {
    EXPECT_TRUE(answer.ok) << answer.body;
    json::Value value = json::parse_strict(answer.body).value_or(json::Value());
    for (const DetachedText& text : answer.texts) {
      // Each detached text names its place by the JSON pointer in `at`, where the body must hold
      // an empty string; the check keeps a real value from being overwritten.
      json::Value& place = value[json::Value::json_pointer(text.at)];
      EXPECT_EQ(place, "") << text.at;
      place = text.text;
    }
    return value;
  }

  void expect_same_answer(const std::string& name, const std::string& arguments,
                          std::size_t beside) {
    const Answer plain = dispatch(name, arguments, false);
    ASSERT_TRUE(plain.ok) << plain.body;
    EXPECT_TRUE(plain.texts.empty());
    const Answer split = dispatch(name, arguments, true);
    EXPECT_EQ(split.texts.size(), beside);
    // A body under twice the threshold shows that every large text really left it.
    EXPECT_LT(split.body.size(), documents::kTextBesideMin * 2);
    EXPECT_EQ(whole(split), json::parse_strict(plain.body).value());
  }

  testing::TempDir data, dir;
  testing::FakeHost fake;
};

TEST_F(TextsBeside, ReadAndPickAnswerTheSameRecordsWithTheLargeTextsBeside) {
  // Of the six files, four reach the threshold and travel beside: small.md is short, and
  // just-below.md is one byte under.
  const std::size_t large = documents::kTextBesideMin;
  const std::string paths[] = {
      dir.write("small.md", "# small\r\n中文 \0 \"q\""s),
      dir.write("nul.md", std::string(large, '\0')),
      dir.write("mixed.md", repeated("line\r\n中文😀 \"q\" \\ \x01\t", large)),
      // Two marks: the first is the file's, the second belongs to the text.
      dir.write("bom.md", "\xEF\xBB\xBF" + repeated("\xEF\xBB\xBF"
                                                    "a",
                                                    large)),
      dir.write("just-below.md", std::string(large - 1, 'x')),
      dir.write("gbk.txt", repeated("\xD6\xD0\xCE\xC4\r\n\x80", large)),
  };
  std::string list = "[";
  // A comma goes before every path after the first, that is, once the list holds more than its
  // bracket.
  for (const std::string& path : paths) list += (list.size() > 1 ? "," : "") + json::quote(path);
  list += "]";
  expect_same_answer("read_documents", "{\"paths\":" + list + "}", 4);

  std::vector<Result<std::string>> chosen(std::begin(paths), std::end(paths));
  // Two picks are scripted because expect_same_answer dispatches the command twice, first plain
  // and then split.
  fake.dialogs.script_open(chosen);
  fake.dialogs.script_open(chosen);
  expect_same_answer("pick_documents", "{}", 4);
}

TEST_F(TextsBeside, ASaveAnswersItsRecordWithTheLargeTextBeside) {
  const std::string path = dir.write("saved.md", "old");
  const json::Value opened =
      whole(dispatch("read_documents", "{\"paths\":[" + json::quote(path) + "]}", true))[0];
  const std::string text = repeated("\0中文\r\n"s, documents::kTextBesideMin);
  // The arguments are built with the JSON writer, so the NUL and CR bytes of the text arrive
  // escaped.
  const auto save = [&](const std::string& expected, bool beside) {
    std::string arguments;
    json::Writer(arguments)
        .begin_object()
        .key("id")
        .string(opened["id"].get<std::string>())
        .key("text")
        .string(text)
        .key("expected")
        .string(expected)
        .key("saveAs")
        .boolean(false)
        .end_object();
    return dispatch("save_document", arguments, beside);
  };
  // A save with the read revision and a large text answers its record with the text detached at
  // /text.
  const Answer split = save(opened["revision"].get<std::string>(), true);
  ASSERT_EQ(split.texts.size(), 1u);
  EXPECT_EQ(split.texts[0].at, "/text");
  const json::Value record = whole(split);
  EXPECT_EQ(record["text"], text);
  // Saving the same text again answers the same record in plain JSON.
  const Answer plain = save(record["revision"].get<std::string>(), false);
  ASSERT_TRUE(plain.ok) << plain.body;
  EXPECT_EQ(record, json::parse_strict(plain.body).value());
}

TEST_F(TextsBeside, FailuresAndOtherCommandsKeepTheirPlainAnswer) {
  const Answer missing =
      dispatch("read_documents", "{\"paths\":[" + json::quote(dir.file("none.md")) + "]}", true);
  // A failed read answers the system's error text as a plain body with nothing detached, and the
  // small answer of another command is left alone.
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.body, "No such file or directory (os error 2)");
  EXPECT_TRUE(missing.texts.empty());
  const Answer paths = dispatch("startup_paths", "{}", true);
  EXPECT_EQ(paths.body, "[]");
  EXPECT_TRUE(paths.texts.empty());
}

}  // namespace
}  // namespace penvale
