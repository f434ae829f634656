#include "shell/request_uploads.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/json.hpp"

namespace penvale::shell {
namespace {

using namespace std::string_literals;

constexpr const char* kOrigin = "penvale://localhost";

std::string call_address(char letter) {
  return std::string(kOrigin) + "/.uploads/" + std::string(32, letter);
}

std::string declaration(std::string_view command,
                        const std::vector<std::pair<std::string, std::size_t>>& texts) {
  json::Value value = {{"command", command}, {"texts", json::Value::array()}};
  for (const auto& [place, length] : texts) value["texts"].push_back({place, length});
  return value.dump();
}

using Texts = std::vector<std::pair<std::string, std::string>>;

// What a claim gives: each text's place and bytes.
std::optional<Texts> placed(std::optional<std::vector<DetachedText>> claimed) {
  if (!claimed) return std::nullopt;
  Texts texts;
  for (DetachedText& text : *claimed) texts.emplace_back(text.at, std::move(text.text));
  return texts;
}

// How a post is answered: "" when taken, "refused", or the command's message.
std::string answer(const Status& status) {
  if (status) return "";
  return status.message().empty() ? "refused" : status.message();
}

TEST(RequestUploads, ACallsTextsComeFromThePageOriginInOrderAndAreClaimedOnceWhole) {
  RequestUploads uploads(kOrigin);
  const std::string call = call_address('a');
  EXPECT_TRUE(uploads.is_upload_url(call + "/0/0"));
  EXPECT_FALSE(uploads.is_upload_url(std::string(kOrigin) + "/.texts/" + std::string(32, 'a')));

  // Declarations refused, nothing kept.
  const std::string good = declaration("save_document", {{"/text", 20}});
  const std::pair<std::string, std::string> refused_declarations[] = {
      {call, "not json"},
      {call, "[]"},
      {call, R"({"texts":[["/text",20]]})"},
      {call, R"({"command":"save_document","texts":[]})"},
      {call, R"({"command":"save_document","texts":[["/text"]]})"},
      {call, R"({"command":"save_document","texts":[["/text",-1]]})"},
      {call, R"({"command":"save_document","texts":[["/text",1.5]]})"},
      {call, R"({"command":"save_document","texts":[[1,20]]})"},
      {std::string(kOrigin) + "/.uploads/short", good},
      {std::string(kOrigin) + "/index.html" + std::string(32, 'a'), good},
  };
  for (const auto& [url, body] : refused_declarations)
    EXPECT_EQ(answer(uploads.receive(url, kOrigin, body)), "refused") << url << " " << body;
  EXPECT_EQ(answer(uploads.receive(call, "https://example.com", good)), "refused");
  EXPECT_EQ(answer(uploads.receive(call + "/0/0", kOrigin, "b")), "refused");  // not declared

  // Two texts, slices cut anywhere, even inside a character: the bytes come back exactly.
  const std::string first = "\xEF\xBB\xBF# 标题\r\nNUL \0 😀 end"s;
  const std::string second = "第二";
  ASSERT_EQ(answer(uploads.receive(
                call, kOrigin, declaration("save_recovery", {{"/drafts/0/text", 20}, {"/x", 2}}))),
            "");
  EXPECT_EQ(answer(uploads.receive(call, kOrigin, good)), "refused");  // declared already
  std::size_t slices = 0;
  for (std::size_t at = 0; at < first.size(); at += 5, ++slices)
    ASSERT_EQ(answer(uploads.receive(call + "/0/" + std::to_string(slices), kOrigin,
                                     first.substr(at, 5))),
              "");
  ASSERT_EQ(answer(uploads.receive(call + "/1/0", kOrigin, second)), "");
  EXPECT_EQ(placed(uploads.claim(call, "save_recovery", {slices, 1})),
            (Texts{{"/drafts/0/text", first}, {"/x", second}}));
  EXPECT_EQ(placed(uploads.claim(call, "save_recovery", {slices, 1})),
            std::nullopt);  // claimed once

  // A slice out of order, of no declared text, of another shape, or beyond what its length can
  // take is refused, and its call can no longer be claimed.
  const char* refused_slices[] = {"/0/1", "/2/0", "/x/0", "/0", "/0/0?length=2", "/1/0"};
  char letter = 'b';
  for (const char* slice : refused_slices) {
    const std::string other = call_address(letter++);
    ASSERT_EQ(answer(uploads.receive(other, kOrigin,
                                     declaration("save_document", {{"/text", 2}, {"/id", 2}}))),
              "");
    ASSERT_EQ(answer(uploads.receive(other + "/0/0", kOrigin, "ab")), "");
    EXPECT_EQ(answer(uploads.receive(other + slice, kOrigin, "1234567")), "refused") << slice;
    EXPECT_EQ(placed(uploads.claim(other, "save_document", {1, 0})), std::nullopt) << slice;
  }
}

TEST(RequestUploads, ACallItsCommandRefusesAnywayIsRefusedBeforeItsBytesTravel) {
  constexpr std::size_t k32 = 33'554'432;
  constexpr std::size_t k128 = 134'217'728;
  const std::string too_large =
      "invalid args `url` for command `open_link`: the texts are larger "
      "than any command accepts";
  // The lengths declared: a text takes at least 1 and at most 3 bytes per UTF-16 code unit.
  const struct {
    std::string command;
    std::vector<std::pair<std::string, std::size_t>> texts;
    std::string answer;
  } cases[] = {
      {"save_document", {{"/text", k32 + 1}}, "文档超过32 MB，未写入"},
      {"save_document", {{"/text", k32 / 3}}, ""},
      {"save_document", {{"/text", k32}}, ""},  // Latin text of 32 MiB fits
      {"save_recovery",
       {{"/drafts/0/text", k128 / 2}, {"/drafts/1/text", k128 / 2 + 1}},
       "恢复内容超过128 MB"},
      {"save_recovery", {{"/drafts/0/text", k128 / 2}, {"/drafts/1/text", k128 / 2}}, ""},
      {"open_link", {{"/url", SIZE_MAX}, {"/url", SIZE_MAX}}, too_large},
      {"open_link",
       {{"", k128 + 1}},
       "invalid args `` for command `open_link`: the texts are larger than any command accepts"},
      // Over every limit, but whether the document alone is too large depends on its bytes.
      {"save_document", {{"/text", k32 / 2}, {"/id", k128}}, ""},
  };
  char letter = 'a';
  for (const auto& [command, texts, expected] : cases) {
    RequestUploads uploads(kOrigin);
    EXPECT_EQ(answer(uploads.receive(call_address(letter++), kOrigin, declaration(command, texts))),
              expected)
        << command << " " << texts.front().second;
  }

  // Or as soon as the bytes that came show it.
  RequestUploads uploads(kOrigin);
  const std::string call = call_address('a');
  ASSERT_EQ(
      answer(uploads.receive(call, kOrigin, declaration("save_document", {{"/text", k32 / 2}}))),
      "");
  const std::string slice(k32 / 4, 'x');
  for (int n = 0; n < 4; ++n)
    ASSERT_EQ(answer(uploads.receive(call + "/0/" + std::to_string(n), kOrigin, slice)), "");
  EXPECT_EQ(answer(uploads.receive(call + "/0/4", kOrigin, "x")), "文档超过32 MB，未写入");
  EXPECT_EQ(placed(uploads.claim(call, "save_document", {5})), std::nullopt);
}

TEST(RequestUploads, ARefusalDropsItsOwnCallOnlyAndAFailedClaimReleasesTheWholeCall) {
  RequestUploads uploads(kOrigin, 100);
  const std::string waiting = call_address('a');
  const std::string refused = call_address('b');
  const std::string claimed = call_address('c');
  const auto declare = [&](const std::string& call, std::size_t length) {
    return answer(
        uploads.receive(call, kOrigin, declaration("save_document", {{"/text", length}})));
  };

  // A complete text whose message is still on its way keeps its room when another call's slice
  // finds none, and when another call is refused for its sizes.
  ASSERT_EQ(declare(waiting, 60), "");
  ASSERT_EQ(answer(uploads.receive(waiting + "/0/0", kOrigin, std::string(60, 'a'))), "");
  ASSERT_EQ(declare(refused, 50), "");
  EXPECT_EQ(answer(uploads.receive(refused + "/0/0", kOrigin, std::string(50, 'b'))), "refused");
  EXPECT_EQ(declare(call_address('d'), 33'554'433), "文档超过32 MB，未写入");
  EXPECT_EQ(placed(uploads.claim(waiting, "save_document", {1})),
            (Texts{{"/text", std::string(60, 'a')}}));
  EXPECT_EQ(placed(uploads.claim(refused, "save_document", {1})), std::nullopt);

  // A claim that fails (a text not whole, another command, too few bytes for the length
  // declared) releases every text of its call: the room is whole again.
  const struct {
    std::string command;
    std::vector<std::size_t> slices;
    std::size_t length;
  } failed_claims[] = {{"save_document", {1, 0}, 50},
                       {"save_document", {1}, 50},
                       {"save_recovery", {1, 1}, 50},
                       {"save_document", {1, 1}, 51}};
  for (const auto& [command, slices, length] : failed_claims) {
    ASSERT_EQ(
        answer(uploads.receive(claimed, kOrigin,
                               declaration("save_document", {{"/text", length}, {"/id", 50}}))),
        "");
    ASSERT_EQ(answer(uploads.receive(claimed + "/0/0", kOrigin, std::string(50, 'c'))), "");
    ASSERT_EQ(answer(uploads.receive(claimed + "/1/0", kOrigin, std::string(50, 'd'))), "");
    EXPECT_EQ(placed(uploads.claim(claimed, command, slices)), std::nullopt) << command << length;
    EXPECT_EQ(placed(uploads.claim(claimed, "save_document", {1, 1})), std::nullopt);
  }
  ASSERT_EQ(declare(refused, 100), "");
  EXPECT_EQ(answer(uploads.receive(refused + "/0/0", kOrigin, std::string(100, 'e'))), "");

  // A new page document cannot claim what the old one sent.
  uploads.clear();
  EXPECT_EQ(placed(uploads.claim(refused, "save_document", {1})), std::nullopt);
}

}  // namespace
}  // namespace penvale::shell
