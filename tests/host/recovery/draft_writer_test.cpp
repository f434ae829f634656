/*
 * Checks the draft list writer four ways: the exact compact JSON it builds for a list, the byte
 * count its size function predicts, the single-object serializer that appends to a string, and the
 * piecewise writer that hands the same text to a callback in bounded pieces. draft_list_json is
 * the reference, and every other path must match it byte for byte. A failed callback must stop the
 * piecewise writer at once, and its status must be returned.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recovery/draft.hpp"

namespace penvale::recovery {
namespace {

// An empty vector still yields a valid JSON array, so the predicted size is the two bracket bytes,
// not zero.
TEST(DraftWriter, EmptyListIsTwoBrackets) {
  EXPECT_EQ(draft_list_json({}), "[]");
  EXPECT_EQ(draft_list_json_size({}), 2u);
}

// Members come out as id, path, text, saved_text, revision, mode, the order of the Draft
// initializer, with no spaces; empty fields are written as "" rather than left out.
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

// serialize_draft appends, so text already in the output survives ahead of the object, and it adds
// no array brackets.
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
    // Each case fills only the text field, so the expected output differs from case to case only
    // where c.written is spliced in.
    const std::vector<Draft> drafts = {{"", "", c.text, "", "", ""}};
    const std::string expected = R"([{"id":"","path":"","text":)" + c.written +
                                 R"(,"saved_text":"","revision":"","mode":""}])";
    EXPECT_EQ(draft_list_json(drafts), expected) << c.written;
  }
}

// The prediction must match the real length for every ASCII byte, multibyte text, escapes in
// several fields, an all-empty draft and a list of three.
TEST(DraftWriter, PredictedSizeMatchesEveryByte) {
  std::string all_bytes;
  // All 128 ASCII byte values, NUL and every control byte included.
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
    // Covers the escaped byte at the first position, the last position and every inner position of
    // a 24-byte run.
    for (std::size_t at = 0; at < 24; ++at) {
      std::string text(24, 'a');
      text[at] = escaped;
      const std::vector<Draft> one = {{"", "", text, "", "", ""}};
      EXPECT_EQ(draft_list_json_size(one), draft_list_json(one).size()) << at;
    }
  }
}

// Whatever the piece size, the pieces must join back into exactly draft_list_json's output. That
// holds for the empty list too, and for pieces of one byte, which must split multibyte characters
// and escapes.
TEST(DraftWriter, PiecesJoinToTheWholeListWhereverTheyAreCut) {
  std::string all_bytes;
  for (int c = 0; c < 128; ++c) all_bytes += static_cast<char>(c);
  // Adds multibyte UTF-8 sequences up to four bytes long, so that small pieces cut through them.
  all_bytes += "中文\xf0\x9f\x98\x80\xef\xbb\xbf";
  const std::vector<std::vector<Draft>> lists = {
      {},
      {{all_bytes, "p", all_bytes + all_bytes, "", "\\\"", "edit"},
       {"", "", "", "", "", ""},
       {"x", "y", std::string(300, 'z') + "\n", "\n\n\n", "r", "read"}},
  };
  for (const auto& drafts : lists) {
    for (std::size_t piece_bytes :
         {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{64}, std::size_t{4} << 20}) {
      std::string joined;
      std::size_t pieces = 0;
      const Status written = write_draft_list_json_in_pieces(
          drafts,
          [&](std::string_view piece) {
            joined += piece;
            ++pieces;
            // An empty Status is success and lets the writer go on to the next piece.
            return Status{};
          },
          piece_bytes);
      EXPECT_TRUE(written);
      EXPECT_EQ(joined, draft_list_json(drafts)) << piece_bytes;
      // When the piece size exceeds the whole text, the writer must deliver it in a single call.
      // The 4 MiB size reaches this case for both lists.
      if (piece_bytes > joined.size()) {
        EXPECT_EQ(pieces, 1U) << piece_bytes;
      }
    }
  }
}

// The callback fails on its first call while most of the 100-byte text is still unwritten in
// 8-byte pieces. One call proves that writing stops there, and the failure's message comes back
// unchanged.
TEST(DraftWriter, PiecesStopAtTheFirstFailedWrite) {
  const std::vector<Draft> drafts = {{"a", "b", std::string(100, 'c'), "d", "e", "f"}};
  int calls = 0;
  const Status written = write_draft_list_json_in_pieces(
      drafts,
      [&](std::string_view) {
        ++calls;
        return Status(fail("disk full"));
      },
      8);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.message(), "disk full");
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace penvale::recovery
