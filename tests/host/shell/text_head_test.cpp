/*
 * text_head answers at most max bytes, ending after a line break in the last quarter when there is
 * one, and otherwise at the size, but never inside a UTF-8 character or between CR and LF.
 */
#include "shell/text_head.hpp"

#include <gtest/gtest.h>

#include <string>

namespace penvale::shell {
namespace {

// 1000 bytes, and the text of each case around it.
const std::string kFill(1000, 'a');

TEST(TextHead, CutsAtALineBreakNearTheEndAndNeverInsideACharacter) {
  struct Case {
    const char* name;
    std::string text;
    std::string head;
  };
  // 899 'a' and an LF end at byte 900, inside the last quarter of 1000 (after byte 750), so the
  // head stops there.
  const std::string lf_line = kFill.substr(0, 899) + "\n";  // ends at byte 900
  const std::string crlf_line = kFill.substr(0, 898) + "\r\n";
  const Case cases[] = {
      {"a text that fits is all head", "short\n", "short\n"},
      {"exactly the size", kFill, kFill},
      {"after the last LF in the last quarter", lf_line + kFill, lf_line},
      {"CR LF stays whole", crlf_line + kFill, crlf_line},
      {"a line break too early is not used", "x\n" + kFill, "x\n" + kFill.substr(0, 998)},
      {"no line break: at the size", kFill + "b", kFill},
      {"a 3-byte character across the size", kFill.substr(0, 999) + "中文", kFill.substr(0, 999)},
      {"a 4-byte character ending at the size", kFill.substr(0, 996) + "😀b",
       kFill.substr(0, 996) + "😀"},
      {"a 4-byte character across the size", kFill.substr(0, 998) + "😀", kFill.substr(0, 998)},
      {"a CR at the size whose LF did not fit", kFill.substr(0, 999) + "\r\n",
       kFill.substr(0, 999)},
  };
  // "x\n" ends at byte 2, too early, so that case is cut at 1000; a CR at byte 1000 is dropped
  // because its LF falls past the size.
  for (const Case& c : cases) EXPECT_EQ(text_head(c.text, 1000), c.head) << c.name;
}

TEST(TextHead, DefaultsToSixtyFourKibibytes) {
  const std::string text(kTextHeadMax * 2, 'z');
  EXPECT_EQ(text_head(text).size(), kTextHeadMax);
  EXPECT_EQ(kTextHeadMax, 64u * 1024);
}

}  // namespace
}  // namespace penvale::shell
