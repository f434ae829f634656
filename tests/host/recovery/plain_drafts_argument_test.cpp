#include "recovery/plain_drafts_argument.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/arguments.hpp"
#include "recovery/draft.hpp"

namespace penvale::recovery {
namespace {

// What the dispatcher's general road makes of the same text: the decoded list written afresh,
// or the refusal it answers.
struct General {
  bool ok = false;
  std::size_t count = 0;
  std::string json_or_refusal;
};

General general_road(const std::string& text) {
  app::Arguments arguments("save_recovery", text, false);
  auto drafts = arguments.drafts("drafts");
  if (!drafts) return {false, 0, drafts.message()};
  return {true, drafts->size(), draft_list_json(*drafts)};
}

// Every text the plain reader takes, the general road takes too, with the same drafts file.
void expect_agreement(const std::string& text) {
  const auto plain = PlainDraftsArgument::read(text);
  if (!plain) return;
  const General general = general_road(text);
  ASSERT_TRUE(general.ok) << "plain reader took what the decoder refuses ("
                          << general.json_or_refusal << "): " << text;
  const std::string json = plain->json();
  EXPECT_EQ(json, general.json_or_refusal) << text;
  EXPECT_EQ(plain->count(), general.count) << text;
  EXPECT_EQ(plain->json_size(), json.size()) << text;
}

const std::string kDraft =
    R"({"id":"file-1","path":"/d/笔记.md","text":"# \"t\" \\ \n\t\b\f\r\u0001\u001f)"
    "\x7f"
    R"( x","saved_text":"","revision":"ab","mode":"edit"})";

TEST(PlainDraftsArgument, TakesWhatThePageSendsAndWritesWhatTheDecoderWould) {
  const std::vector<std::string> texts = {
      R"({"drafts":[]})",
      " \t\r\n{ \"drafts\" : [ ] }\n ",
      R"({"drafts":[)" + kDraft + "]}",
      R"({"drafts":[)" + kDraft + "," + kDraft + "]}",
      // Members in any order, whitespace everywhere, the array shape.
      "{\"drafts\":[ { \"mode\" : \"read\" , \"revision\":\"\",\"saved_text\":\"s\",\"text\":\"\","
      "\"path\":\"\",\"id\":\"tab\" } , [\"a\",\"b\",\"c\",\"d\",\"e\",\"f\"] ]}",
      // Raw bytes the writer leaves raw: the solidus, DEL and four-byte characters.
      "{\"drafts\":[[\"/\",\"\x7f\",\"\xF0\x9F\x98\x80\",\"\",\"\",\"\"]]}",
  };
  for (const std::string& text : texts) {
    ASSERT_TRUE(PlainDraftsArgument::read(text)) << text;
    expect_agreement(text);
  }
}

TEST(PlainDraftsArgument, LeavesEverythingElseToTheGeneralDecoder) {
  const std::string six = R"("a","b","c","d","e","f")";
  const std::vector<std::string> texts = {
      "",
      "\xEF\xBB\xBF{\"drafts\":[]}",  // byte-order mark
      "[]",
      "{}",
      R"({"drafts":{}})",
      R"({"drafts":null})",
      R"({"drafts":[],"other":1})",
      R"({"other":1,"drafts":[]})",
      R"({"drafts":[],"drafts":[]})",
      R"({"dr\u0061fts":[]})",
      R"({"drafts":[]} x)",
      R"({"drafts":[],})",
      R"({"drafts":[[)" + six + "],]}",
      R"({"drafts":["x"]})",
      R"({"drafts":[[)" + six + R"(,"g"]]})",
      R"({"drafts":[["a","b","c","d","e"]]})",
      R"({"drafts":[["a","b","c","d","e",null]]})",
      R"({"drafts":[{"id":"","path":"","text":"","saved_text":"","revision":""}]})",
      R"({"drafts":[{"id":"","path":"","text":"","saved_text":"","revision":"","mode":"","x":""}]})",
      R"({"drafts":[{"id":"","path":"","text":"","text":"","saved_text":"","revision":"","mode":""}]})",
      R"({"drafts":[{"id":"","path":"","te\u0078t":"","saved_text":"","revision":"","mode":""}]})",
      R"({"drafts":[{"id":1,"path":"","text":"","saved_text":"","revision":"","mode":""}]})",
      // Strings the writer would write otherwise.
      R"({"drafts":[["\/","","","","",""]]})",
      R"({"drafts":[["\u0041","","","","",""]]})",
      R"({"drafts":[["\u000a","","","","",""]]})",
      R"({"drafts":[["\u001F","","","","",""]]})",
      R"({"drafts":[["\u00e9","","","","",""]]})",
      R"({"drafts":[["\ud83d\ude00","","","","",""]]})",
      // Strings the strict reader refuses.
      R"({"drafts":[["\ud83d","","","","",""]]})",
      "{\"drafts\":[[\"\x01\",\"\",\"\",\"\",\"\",\"\"]]}",
      "{\"drafts\":[[\"\xC0\x80\",\"\",\"\",\"\",\"\",\"\"]]}",
      R"({"drafts":[["\x","","","","",""]]})",
      R"({"drafts":[["unterminated)",
  };
  for (const std::string& text : texts) EXPECT_FALSE(PlainDraftsArgument::read(text)) << text;
}

TEST(PlainDraftsArgument, CountsAndSizesEveryDraftSoTheLimitsCanBeJudged) {
  std::string text = R"({"drafts":[)";
  for (int i = 0; i < 101; ++i) text += (i > 0 ? "," : "") + kDraft;
  text += "]}";
  const auto plain = PlainDraftsArgument::read(text);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->count(), 101u);
  expect_agreement(text);
}

// Damaged copies of a sound text: whatever the plain reader still takes must be what the
// decoder makes of it. Seeded, so a failure repeats.
TEST(PlainDraftsArgument, AgreesWithTheDecoderOnDamagedTexts) {
  const std::string sound = R"({"drafts":[)" + kDraft + R"(,["a","b\n","c","","\u0000","f"]]})";
  const std::string alphabet = "{}[],:\" \\/abnrtu01fF\x01\x7f\xC3\xA9";
  std::mt19937 random(20251213);
  int taken = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string text = sound;
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = random() % text.size();
      const char c = alphabet[random() % alphabet.size()];
      switch (random() % 3) {
        case 0:
          text[at] = c;
          break;
        case 1:
          text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c);
          break;
        default:
          text.erase(at, 1);
      }
    }
    if (PlainDraftsArgument::read(text)) ++taken;
    expect_agreement(text);
    if (::testing::Test::HasFailure()) return;
  }
  // Edits inside strings keep many texts plain: the comparison above was not idle.
  EXPECT_GT(taken, 100);
}

}  // namespace
}  // namespace penvale::recovery
