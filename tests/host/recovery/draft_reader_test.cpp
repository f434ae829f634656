/*
 * Tests read_draft_list and is_draft_list on drafts.json documents, with draft_list_json as their
 * writer. Every accepted case must also pass is_draft_list, and every refused case must fail both,
 * so the two stay in step. A single bad part refuses the whole document. The last two tests check
 * that the writer's output reads back unchanged and that rewriting a read document gives the fixed
 * compact form.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recovery/draft.hpp"

namespace penvale::recovery {
namespace {

// Fields in order: id, path, text, saved_text, revision, mode.
const Draft kA = {"file-1", "/d/a.md", "text", "saved", "rev", "edit"};
const Draft kB = {"tab-2", "", "x", "", "", "read"};

// These are the exact bytes draft_list_json writes for kA and kB, as RewritingGivesTheFixedForm
// checks.
constexpr const char* kAObject =
    R"({"id":"file-1","path":"/d/a.md","text":"text","saved_text":"saved","revision":"rev","mode":"edit"})";
constexpr const char* kBObject =
    R"({"id":"tab-2","path":"","text":"x","saved_text":"","revision":"","mode":"read"})";

TEST(DraftListReader, AcceptsBothShapesAndSkipsUnknownMembers) {
  struct Case {
    const char* name;
    std::string document;
    std::vector<Draft> drafts;
  };
  // Unknown members may repeat and hold any JSON value, and a key written with escapes counts as
  // the field it decodes to.
  const std::vector<Case> cases = {
      {"empty list", "[]", {}},
      {"whitespace around and between",
       " \t\r\n[ \n" + std::string(kAObject) + " ,\t" + kBObject + " ]\r\n ",
       {kA, kB}},
      {"members in reverse order with a nested extra member",
       R"([{"mode":"edit","revision":"rev","extra":{"deep":[1,{"k":null}],"id":5},"saved_text":"saved",)"
       R"("text":"text","path":"/d/a.md","id":"file-1"}])",
       {kA}},
      {"array shape", R"([["tab-2","","x","","","read"]])", {kB}},
      {"both shapes mixed",
       "[" + std::string(kAObject) + R"(,["tab-2","","x","","","read"]])",
       {kA, kB}},
      {"extra members of every kind, one named twice",
       R"([{"x":1,"x":-2.5e3,"y":true,"z":null,"w":[],"v":{},"Id":7,)"
       R"("id":"tab-2","path":"","text":"x","saved_text":"","revision":"","mode":"read"}])",
       {kB}},
      {"escapes decoded, surrogate pair included",
       R"([["\u4e2d\"\\\/\b\f\n\r\t","\ud83d\ude00","","","",""]])",
       {{"中\"\\/\b\f\n\r\t", "😀", "", "", "", ""}}},
      {"a key spelled with an escape is the field",
       R"([{"\u0069d":"tab-2","path":"","text":"x","saved_text":"","revision":"","mode":"read"}])",
       {kB}},
  };
  // The drafts must come out in document order with their escapes decoded.
  for (const auto& c : cases) {
    const auto read = read_draft_list(c.document);
    ASSERT_TRUE(read.ok()) << c.name << ": " << read.message();
    EXPECT_EQ(*read, c.drafts) << c.name;
    // A document the reader accepts must also pass the cheaper check.
    EXPECT_TRUE(is_draft_list(c.document)) << c.name;
  }
}

TEST(DraftListReader, RefusesTheWholeDocumentAtOneBadPart) {
  const std::string a = kAObject;
  struct Case {
    const char* name;
    std::string document;
  };
  // Only space, tab, line feed and carriage return count as whitespace. Comments, trailing commas,
  // single quotes, control bytes inside strings, lone surrogates and ill-formed UTF-8 are all
  // refused, even in an unknown member.
  const std::vector<Case> cases = {
      {"zero bytes", ""},
      {"whitespace only", " \n"},
      {"byte-order mark", "\xEF\xBB\xBF[]"},
      {"byte-order mark before a sound list", "\xEF\xBB\xBF[" + a + "]"},
      {"top-level object", a},
      {"top-level string", R"("[]")"},
      {"top-level null", "null"},
      {"second value after the list", "[] []"},
      {"text after the list", "[]x"},
      {"comma before the closing bracket", "[" + a + ",]"},
      {"comma before the closing brace",
       R"([{"id":"","path":"","text":"","saved_text":"","revision":"","mode":"",}])"},
      {"comment", "[/* c */]"},
      {"line comment", "[]// c"},
      {"single-quoted string", "[['a','b','c','d','e','f']]"},
      {"form feed is not whitespace", "[]\f"},
      {"null element", "[" + a + ",null]"},
      {"string element", "[" + a + R"(,"draft"])"},
      {"number element", "[1]"},
      {"boolean element", "[true]"},
      {"five strings", "[" + a + R"(,["a","b","c","d","e"]])"},
      {"seven strings", R"([["a","b","c","d","e","f","g"]])"},
      {"null among six", R"([["a","b",null,"d","e","f"]])"},
      {"array among six", R"([["a","b",[],"d","e","f"]])"},
      {"empty inner array", "[[]]"},
      {"mode null", R"([{"id":"","path":"","text":"","saved_text":"","revision":"","mode":null}])"},
      {"revision a number",
       R"([{"id":"","path":"","text":"","saved_text":"","revision":1,"mode":""}])"},
      {"text an object",
       R"([{"id":"","path":"","text":{},"saved_text":"","revision":"","mode":""}])"},
      {"text named twice",
       "[" + a +
           R"(,{"id":"","path":"","text":"","text":"","saved_text":"","revision":"","mode":""}])"},
      {"text named twice, once escaped",
       R"([{"id":"","path":"","text":"","t\u0065xt":"","saved_text":"","revision":"","mode":""}])"},
      {"saved_text missing", R"([{"id":"","path":"","text":"","revision":"","mode":""}])"},
      {"field in other letter case only",
       R"([{"ID":"","path":"","text":"","saved_text":"","revision":"","mode":""}])"},
      {"empty object", "[{}]"},
      {"unescaped control character", "[[\"a\x01\",\"\",\"\",\"\",\"\",\"\"]]"},
      {"unescaped line feed", "[[\"a\nb\",\"\",\"\",\"\",\"\",\"\"]]"},
      {"malformed escape", R"([["\x","","","","",""]])"},
      {"lone high surrogate", R"([["\ud800","","","","",""]])"},
      {"lone low surrogate", R"([["\udc00","","","","",""]])"},
      {"ill-formed UTF-8", "[[\"\xC3\x28\",\"\",\"\",\"\",\"\",\"\"]]"},
      {"unclosed list", "[" + a},
      {"broken number in an extra member",
       R"([{"x":01,"id":"","path":"","text":"","saved_text":"","revision":"","mode":""}])"},
  };
  // Each case must fail both the reader and the check.
  for (const auto& c : cases) {
    EXPECT_FALSE(read_draft_list(c.document).ok()) << c.name;
    EXPECT_FALSE(is_draft_list(c.document)) << c.name;
  }
}

TEST(DraftListReader, ReadsBackWhatTheWriterWrote) {
  // The string combines bytes the writer must escape with multi-byte UTF-8 text.
  std::string awkward = "quote \" backslash \\ lf \n tab \t one \x01 del \x7f 中文 😀";
  // The NUL is appended separately because a string built from a C literal stops at its first NUL.
  awkward += std::string(1, '\0');
  // The awkward string is used as an id as well as a text, so escaping is tested in more than one
  // field.
  const std::vector<Draft> drafts = {kA, {awkward, "/p", awkward, "", "r", "read"}, kB};
  // The writer's own output must read back equal, draft for draft.
  const std::string written = draft_list_json(drafts);
  const auto read = read_draft_list(written);
  ASSERT_TRUE(read.ok()) << read.message();
  EXPECT_EQ(*read, drafts);
}

// The input mixes both shapes with extra spacing and an extra member.
TEST(DraftListReader, RewritingGivesTheFixedForm) {
  const auto read = read_draft_list(
      R"( [ ["tab-2","","x","","","read"], {"mode":"edit","more":[1,2],"revision":"rev","saved_text":"saved",)"
      R"("text":"text","path":"/d/a.md","id":"file-1"} ] )");
  ASSERT_TRUE(read.ok()) << read.message();
  // The writer always uses the object shape with members in field order and no spaces, and it
  // drops unknown members.
  EXPECT_EQ(draft_list_json(*read), "[" + std::string(kBObject) + "," + kAObject + "]");
}

}  // namespace
}  // namespace penvale::recovery
