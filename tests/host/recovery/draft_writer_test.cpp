#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recovery/draft.hpp"

namespace penvale::recovery {
namespace {

TEST(DraftWriter, EmptyListIsTwoBrackets) {
  EXPECT_EQ(draft_list_json({}), "[]");
  EXPECT_EQ(draft_list_json_size({}), 2u);
}

TEST(DraftWriter, CompactObjectsInFieldOrder) {
  const std::vector<Draft> drafts = {
      {"file-1", "/home/u/a.md", "new", "old", "abc123", "edit"},
      {"tab-9", "", "", "", "", "read"},
  };
  EXPECT_EQ(draft_list_json(drafts),
            R"([{"id":"file-1","path":"/home/u/a.md","text":"new","saved_text":"old",)"
            R"("revision":"abc123","mode":"edit"},)"
            R"({"id":"tab-9","path":"","text":"","saved_text":"","revision":"","mode":"read"}])");
}

TEST(DraftWriter, SerializeDraftAppendsOneObject) {
  std::string out = "prefix:";
  serialize_draft({"a", "b", "c", "d", "e", "f"}, out);
  EXPECT_EQ(
      out, R"(prefix:{"id":"a","path":"b","text":"c","saved_text":"d","revision":"e","mode":"f"})");
}

TEST(DraftWriter, EscapesOnlyWhatJsonRequires) {
  struct Case {
    std::string text;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"say \"hi\"", R"("say \"hi\"")"},
      {"a\\b", R"("a\\b")"},
      {"l1\nl2\tx", R"("l1\nl2\tx")"},
      {"\b\f\r", R"("\b\f\r")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f/</script>", "\"\x7f/</script>\""},
      {"中文 ✓ 😀", "\"中文 ✓ 😀\""},
  };
  for (const auto& c : cases) {
    const std::vector<Draft> drafts = {{"", "", c.text, "", "", ""}};
    const std::string expected = R"([{"id":"","path":"","text":)" + c.written +
                                 R"(,"saved_text":"","revision":"","mode":""}])";
    EXPECT_EQ(draft_list_json(drafts), expected) << c.written;
  }
}

TEST(DraftWriter, PredictedSizeMatchesEveryByte) {
  std::string all_bytes;
  for (int c = 0; c < 128; ++c) all_bytes += static_cast<char>(c);
  all_bytes += "中文";
  const std::vector<Draft> drafts = {
      {all_bytes, "p", all_bytes + all_bytes, "", "\\\"", "edit"},
      {"", "", "", "", "", ""},
      {"x", "y", "z", "\n\n\n", "r", "read"},
  };
  EXPECT_EQ(draft_list_json_size(drafts), draft_list_json(drafts).size());

  // One escaped byte at every position of a longer plain run.
  for (char escaped : {'\n', '\x1f', '"', '\\'}) {
    for (std::size_t at = 0; at < 24; ++at) {
      std::string text(24, 'a');
      text[at] = escaped;
      const std::vector<Draft> one = {{"", "", text, "", "", ""}};
      EXPECT_EQ(draft_list_json_size(one), draft_list_json(one).size()) << at;
    }
  }
}

}  // namespace
}  // namespace penvale::recovery
