/*
 * Checks AnswerTexts, which keeps texts behind one-time addresses on the page origin, and
 * encode_answer, which turns an Answer into a marked string. An encoded success starts with '1'
 * followed by the body, or with '2' followed by an envelope when texts leave the JSON. The
 * envelope's answer is the JSON without those texts, and its texts list pairs a JSON pointer with
 * an address to fetch each text from, plus the text's head for opened documents. The rebuilt
 * helper puts every fetched text back at its pointer, and the result must equal the JSON that was
 * not split.
 */
#include "shell/answer_texts.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "documents/document_record.hpp"
#include "shell/bridge_router.hpp"
#include "shell/text_head.hpp"

namespace penvale::shell {
namespace {

using namespace std::string_literals;

// The origin the page runs at; addresses begin with it, and take accepts only this exact origin.
constexpr const char* kOrigin = "penvale://localhost";

TEST(AnswerTexts, ATextIsServedOnceAndOnlyToThePageOrigin) {
  AnswerTexts texts(kOrigin);
  // The s suffix keeps the embedded NUL that a plain const char* would cut off; the text must come
  // back byte for byte.
  const std::string address = texts.offer("text\0with NUL"s);
  EXPECT_TRUE(address.starts_with("penvale://localhost/.texts/")) << address;
  EXPECT_TRUE(texts.is_text_url(address));

  // Another origin is refused and does not use the address up.
  for (const char* other : {"null", "", "https://localhost", "penvale://localhost.evil"})
    EXPECT_FALSE(texts.take(address, other)) << other;
  // The right origin receives the text once; the second take fails because the first one used it
  // up.
  EXPECT_EQ(texts.take(address, kOrigin), "text\0with NUL"s);
  EXPECT_FALSE(texts.take(address, kOrigin));
  // A well-formed address that was never offered is refused.
  EXPECT_FALSE(
      texts.take(std::string(kOrigin) + "/.texts/0123456789abcdef0123456789abcdef", kOrigin));
}

TEST(AnswerTexts, AddressesAreUnguessableAndForgottenWithThePage) {
  AnswerTexts texts(kOrigin);
  std::set<std::string> addresses;
  for (int i = 0; i < 100; ++i) {
    const std::string address = texts.offer("x");
    // The token is everything after the last slash of the address.
    const std::string token = address.substr(address.rfind('/') + 1);
    // Each token is 32 lowercase hex characters, and 100 offers give 100 distinct addresses.
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    addresses.insert(address);
  }
  EXPECT_EQ(addresses.size(), 100u);
  // clear drops every pending text, so none of the addresses can be taken afterwards.
  texts.clear();
  for (const std::string& address : addresses) EXPECT_FALSE(texts.take(address, kOrigin));
  // Ordinary page files under the same origin are not text addresses.
  EXPECT_FALSE(texts.is_text_url("penvale://localhost/index.html"));
}

TEST(EncodeAnswer, LargeTextsLeaveTheJsonForOneTimeAddresses) {
  AnswerTexts texts(kOrigin);

  Answer answer = Answer::success(R"([{"text":""},{"text":"small"},{"text":""}])");
  // Pointers /0/text and /2/text move out of the JSON, while /1's small text stays inline.
  answer.texts = {{"/0/text", "first"}, {"/2/text", "third"}};
  const std::string encoded = encode_answer(std::move(answer), texts);
  // A leading '2' marks an envelope; the rest is strict JSON.
  ASSERT_EQ(encoded[0], '2');
  const json::Value envelope = json::parse_strict(encoded.substr(1)).value();
  EXPECT_EQ(envelope["answer"],
            json::parse_strict(R"([{"text":""},{"text":"small"},{"text":""}])").value());
  ASSERT_EQ(envelope["texts"].size(), 2u);
  EXPECT_EQ(envelope["texts"][0][0], "/0/text");
  EXPECT_EQ(envelope["texts"][1][0], "/2/text");
  // The second element of each entry is the address to take the text from.
  EXPECT_EQ(texts.take(envelope["texts"][0][1].get<std::string>(), kOrigin), "first");
  EXPECT_EQ(texts.take(envelope["texts"][1][1].get<std::string>(), kOrigin), "third");
}

// The answer as the page's bridge script rebuilds it: each fetched text put in its place.
json::Value rebuilt(const json::Value& envelope, AnswerTexts& texts) {
  json::Value answer = envelope["answer"];
  for (const json::Value& text : envelope["texts"]) {
    const auto bytes = texts.take(text[1].get<std::string>(), kOrigin);
    EXPECT_TRUE(bytes) << text[0];
    // The first element is a JSON pointer; assigning through it puts the text back. A failed take
    // writes an empty string and also records a test failure.
    answer[json::Value::json_pointer(text[0].get<std::string>())] = bytes.value_or("");
  }
  return answer;
}

// The id is built from the path, so records with different paths differ in both fields.
documents::DocumentRecord record(std::string path, std::string text) {
  return {"id-" + path, std::move(path), std::move(text), "UTF-8", std::string(64, '0')};
}

TEST(EncodeAnswer, OpenedDocumentsSendTheirHeadsAndRebuildUnchanged) {
  AnswerTexts texts(kOrigin);
  std::string large;
  while (large.size() < documents::kTextBesideMin) large += "第一行，中文\r\n\"\x01😀\r\n";
  const std::vector<documents::DocumentRecord> records = {
      record("/big.md", large), record("/small.md", "# small\n"), record("/big2.txt", large + "!")};

  const std::string encoded = encode_answer(documents::document_list_answer(records, true), texts);
  ASSERT_EQ(encoded[0], '2');
  const json::Value envelope = json::parse_strict(encoded.substr(1)).value();
  // Two entries for the two large records; the small record's text stays inline.
  ASSERT_EQ(envelope["texts"].size(), 2u);
  for (const json::Value& text : envelope["texts"]) {
    // For opened documents each entry has a third element, equal to text_head of the moved text.
    ASSERT_EQ(text.size(), 3u);
    EXPECT_EQ(text[2], std::string(text_head(large)));
  }
  // The rebuilt answer equals the list JSON in one piece, so moving texts out and adding heads
  // lose nothing.
  EXPECT_EQ(rebuilt(envelope, texts), json::parse_strict(documents::document_list_json(records)));
}

TEST(EncodeAnswer, SmallOpensAndSavesCarryNoHead) {
  AnswerTexts texts(kOrigin);
  const std::string small =
      encode_answer(documents::document_list_answer({record("/a.md", "short")}, true), texts);
  // A small answer is just '1' followed by the exact list JSON, with no envelope.
  EXPECT_EQ(small, "1" + documents::document_list_json({record("/a.md", "short")}));

  // A 1 MiB saved record is large enough for its text to leave the JSON.
  const documents::DocumentRecord saved = record("/big.md", std::string(1 << 20, 'x'));
  const std::string encoded = encode_answer(documents::document_record_answer(saved, true), texts);
  ASSERT_EQ(encoded[0], '2');
  const json::Value envelope = json::parse_strict(encoded.substr(1)).value();
  ASSERT_EQ(envelope["texts"].size(), 1u);
  // A record answer's entry has only pointer and address, with no head.
  EXPECT_EQ(envelope["texts"][0].size(), 2u);
  EXPECT_EQ(rebuilt(envelope, texts),
            json::parse_strict(documents::serialize_document_record(saved)));
}

}  // namespace
}  // namespace penvale::shell
