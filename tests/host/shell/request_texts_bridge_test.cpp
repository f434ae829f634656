// The bridge's side of large request texts: refused by their sizes before their bytes are
// copied, and a saved text named in the answer instead of sent back.

#include <gtest/gtest.h>

#include "app/command.hpp"
#include "shell/bridge_router.hpp"
#include "shell/request_text_limits.hpp"

namespace penvale::shell {
namespace {

TEST(RequestTextsBridge, OversizedTextsAreRefusedByTheirSizesWithTheLimitsMessages) {
  constexpr std::size_t k32 = 33'554'432;
  constexpr std::size_t k128 = 134'217'728;
  EXPECT_EQ(oversized_texts("save_document", {{"/text", k32}}), std::nullopt);
  EXPECT_EQ(oversized_texts("save_document", {{"/text", k32 + 1}}), "文档超过32 MB，未写入");
  EXPECT_EQ(oversized_texts("save_recovery",
                            {{"/drafts/0/text", k128 / 2}, {"/drafts/0/saved_text", k128 / 2}}),
            std::nullopt);
  EXPECT_EQ(oversized_texts("save_recovery",
                            {{"/drafts/0/text", k128 / 2}, {"/drafts/1/text", k128 / 2 + 1}}),
            "恢复内容超过128 MB");
  EXPECT_EQ(oversized_texts("open_link", {{"/url", k128 + 1}}),
            "invalid args `url` for command `open_link`: the texts are larger than any command "
            "accepts");
  // A text that is the whole arguments has no key to name.
  EXPECT_EQ(oversized_texts("open_link", {{"", k128 + 1}}),
            "invalid args `` for command `open_link`: the texts are larger than any command "
            "accepts");
}

TEST(RequestTextsBridge, AnEchoedTextIsNamedNotOffered) {
  Answer answer = Answer::success(
      R"({"id":"draft-1","path":"/a.md","text":"","encoding":"UTF-8","revision":"r"})");
  answer.texts.push_back({"/text", {}, false, "/text"});
  AnswerTexts offered("penvale://localhost");
  EXPECT_EQ(
      encode_answer(std::move(answer), offered),
      R"(2{"answer":{"id":"draft-1","path":"/a.md","text":"","encoding":"UTF-8","revision":"r"},"texts":[],"echoes":[["/text","/text"]]})");
}

}  // namespace
}  // namespace penvale::shell
