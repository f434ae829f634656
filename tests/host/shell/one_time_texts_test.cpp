/*
 * Tests OneTimeTexts and encode_answer. OneTimeTexts hands out addresses under the page origin,
 * each serving its text once, and takes uploads in numbered slices that are claimed once, within a
 * bound on waiting bytes. encode_answer sends small answers as "1" plus plain JSON. It moves large
 * texts out of the JSON into one-time addresses behind a "2" envelope, which the page fetches and
 * puts back in place. Opened documents also send a head of their text; saves do not.
 */
#include "shell/one_time_texts.hpp"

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

constexpr const char* kOrigin = "penvale://localhost";

TEST(OneTimeTexts, ATextIsServedOnceAndOnlyToThePageOrigin) {
  OneTimeTexts texts(kOrigin);
  // The std::string literal keeps the embedded NUL, so the later equality shows the full byte
  // length is stored and served.
  const std::string address = texts.offer("text\0with NUL"s);
  EXPECT_TRUE(address.starts_with("penvale://localhost/.texts/")) << address;
  EXPECT_TRUE(texts.is_text_url(address));

  // Another origin is refused and does not use the address up.
  for (const char* other : {"null", "", "https://localhost", "penvale://localhost.evil"})
    EXPECT_FALSE(texts.take(address, other)) << other;
  // This succeeds after four refusals, so a refused origin leaves the address in place.
  EXPECT_EQ(texts.take(address, kOrigin), "text\0with NUL"s);
  // A second take by the right origin fails because the first one used the address up.
  EXPECT_FALSE(texts.take(address, kOrigin));
  // A well-formed address that was never offered is refused, so take answers only addresses it
  // issued.
  EXPECT_FALSE(
      texts.take(std::string(kOrigin) + "/.texts/0123456789abcdef0123456789abcdef", kOrigin));
}

TEST(OneTimeTexts, AddressesAreUnguessableAndForgottenWithThePage) {
  OneTimeTexts texts(kOrigin);
  std::set<std::string> addresses;
  for (int i = 0; i < 100; ++i) {
    const std::string address = texts.offer("x");
    // The token is everything after the last slash, and it must be 32 lowercase hex characters.
    const std::string token = address.substr(address.rfind('/') + 1);
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    addresses.insert(address);
  }
  // 100 offers gave 100 distinct addresses, which is the test's check that they are unguessable.
  EXPECT_EQ(addresses.size(), 100u);
  // After clear, as when the page is replaced, no pending address answers.
  texts.clear();
  for (const std::string& address : addresses) EXPECT_FALSE(texts.take(address, kOrigin));
  // Only .texts/ addresses count; an ordinary page file does not.
  EXPECT_FALSE(texts.is_text_url("penvale://localhost/index.html"));
}

TEST(EncodeAnswer, LargeTextsLeaveTheJsonForOneTimeAddresses) {
  OneTimeTexts texts(kOrigin);

  Answer answer = Answer::success(R"([{"text":""},{"text":"small"},{"text":""}])");
  // Each entry pairs a JSON pointer with the bytes that belong there; the answer JSON holds an
  // empty string at each place.
  answer.texts = {{"/0/text", "first"}, {"/2/text", "third"}};
  const std::string encoded = encode_answer(std::move(answer), texts);
  ASSERT_EQ(encoded[0], '2');
  const json::Value envelope = json::parse_strict(encoded.substr(1)).value();
  // The answer is sent unchanged, with its placeholders still empty and the small inline text
  // untouched.
  EXPECT_EQ(envelope["answer"],
            json::parse_strict(R"([{"text":""},{"text":"small"},{"text":""}])").value());
  // Each entry is [pointer, address], in the order the texts were given.
  ASSERT_EQ(envelope["texts"].size(), 2u);
  EXPECT_EQ(envelope["texts"][0][0], "/0/text");
  EXPECT_EQ(envelope["texts"][1][0], "/2/text");
  EXPECT_EQ(texts.take(envelope["texts"][0][1].get<std::string>(), kOrigin), "first");
  EXPECT_EQ(texts.take(envelope["texts"][1][1].get<std::string>(), kOrigin), "third");
}

// The answer as the page's bridge script rebuilds it: each fetched text put in its place.
json::Value rebuilt(const json::Value& envelope, OneTimeTexts& texts) {
  // A failed take is recorded as a test failure and "" is written, so the comparison still runs.
  json::Value answer = envelope["answer"];
  for (const json::Value& text : envelope["texts"]) {
    const auto bytes = texts.take(text[1].get<std::string>(), kOrigin);
    EXPECT_TRUE(bytes) << text[0];
    // json_pointer turns "/0/text" into a path into the array, and the assignment puts the fetched
    // bytes there.
    answer[json::Value::json_pointer(text[0].get<std::string>())] = bytes.value_or("");
  }
  return answer;
}

// The id is "id-" plus the path, so records built here differ by path.
documents::DocumentRecord record(std::string path, std::string text) {
  return {"id-" + path, std::move(path), std::move(text), "UTF-8", std::string(64, '0')};
}

TEST(EncodeAnswer, OpenedDocumentsSendTheirHeadsAndRebuildUnchanged) {
  OneTimeTexts texts(kOrigin);
  std::string large;
  while (large.size() < documents::kTextBesideMin) large += "第一行，中文\r\n\"\x01😀\r\n";
  const std::vector<documents::DocumentRecord> records = {
      record("/big.md", large), record("/small.md", "# small\n"), record("/big2.txt", large + "!")};

  const std::string encoded = encode_answer(documents::document_list_answer(records, true), texts);
  ASSERT_EQ(encoded[0], '2');
  const json::Value envelope = json::parse_strict(encoded.substr(1)).value();
  // "/small.md" stays below the limit, so only the two large records leave the JSON.
  ASSERT_EQ(envelope["texts"].size(), 2u);
  for (const json::Value& text : envelope["texts"]) {
    ASSERT_EQ(text.size(), 3u);
    // Both large records carry a third element, text_head(large), even though big2's text ends
    // with an extra "!".
    EXPECT_EQ(text[2], std::string(text_head(large)));
  }
  // The rebuilt answer equals the plain list JSON, so the envelope loses nothing.
  EXPECT_EQ(rebuilt(envelope, texts), json::parse_strict(documents::document_list_json(records)));
}

TEST(EncodeAnswer, SmallOpensAndSavesCarryNoHead) {
  OneTimeTexts texts(kOrigin);
  const std::string small =
      encode_answer(documents::document_list_answer({record("/a.md", "short")}, true), texts);
  // Nothing is large enough, so the answer is "1" followed by the plain JSON, with no envelope.
  EXPECT_EQ(small, "1" + documents::document_list_json({record("/a.md", "short")}));

  // A 1 MiB text (1 << 20 = 1,048,576 bytes) is moved out, but its entry has only pointer and
  // address: saves send no head.
  const documents::DocumentRecord saved = record("/big.md", std::string(1 << 20, 'x'));
  const std::string encoded = encode_answer(documents::document_record_answer(saved, true), texts);
  ASSERT_EQ(encoded[0], '2');
  const json::Value envelope = json::parse_strict(encoded.substr(1)).value();
  ASSERT_EQ(envelope["texts"].size(), 1u);
  EXPECT_EQ(envelope["texts"][0].size(), 2u);
  EXPECT_EQ(rebuilt(envelope, texts),
            json::parse_strict(documents::serialize_document_record(saved)));
}

TEST(OneTimeTexts, UploadsComeFromThePageOriginOnlyInOrderAndAreClaimedOnce) {
  OneTimeTexts uploads(kOrigin);
  // The upload address is /.uploads/ plus a 32-character token; each slice adds /index, and slice
  // 0 also carries ?length=.
  const std::string address = std::string(kOrigin) + "/.uploads/" + std::string(32, 'a');
  EXPECT_TRUE(uploads.is_upload_url(address + "/0?length=6"));
  EXPECT_FALSE(uploads.is_upload_url(std::string(kOrigin) + "/.texts/" + std::string(32, 'a')));

  // Refused: another origin, a short or other address, a first slice without its length, a
  // later one with it, or one that is not a number.
  EXPECT_FALSE(uploads.receive(address + "/0?length=6", "https://example.com", "bytes"));
  // Tokens shorter than 32 characters are refused.
  EXPECT_FALSE(uploads.receive(std::string(kOrigin) + "/.uploads/short/0?length=6", kOrigin, "b"));
  EXPECT_FALSE(uploads.receive(
      std::string(kOrigin) + "/index.html" + std::string(32, 'a') + "/0?length=6", kOrigin, "b"));
  // Slice 0 must carry a length parameter, and under that exact name.
  EXPECT_FALSE(uploads.receive(address + "/0", kOrigin, "b"));
  EXPECT_FALSE(uploads.receive(address + "/0?size=6", kOrigin, "b"));
  EXPECT_FALSE(uploads.receive(address + "/x?length=6", kOrigin, "b"));
  // Slice 1 with no slice 0 before it is refused, and there is nothing to claim.
  EXPECT_FALSE(uploads.receive(address + "/1", kOrigin, "b"));  // nothing begun
  EXPECT_EQ(uploads.claim(address, 1), std::nullopt);

  // Slices cut anywhere, even inside a character, give back the bytes exactly, in order.
  const std::string text = "\xEF\xBB\xBF# 标题\r\nNUL \0 😀 end"s;
  std::vector<std::string> slices;
  // The text is 27 bytes (3+2+6+2+4+1+1+4+4), giving 6 slices of at most 5 bytes, some of them cut
  // inside multi-byte characters.
  for (std::size_t at = 0; at < text.size(); at += 5) slices.push_back(text.substr(at, 5));
  // The declared length is 20 while 27 bytes arrive, and the claim still succeeds.
  ASSERT_TRUE(uploads.receive(address + "/0?length=20", kOrigin, slices[0]));
  EXPECT_FALSE(uploads.receive(address + "/0?length=20", kOrigin, "again"));  // begun already
  EXPECT_FALSE(uploads.receive(address + "/2", kOrigin, slices[2]));          // out of order
  for (std::size_t n = 1; n < slices.size(); ++n)
    ASSERT_TRUE(uploads.receive(address + "/" + std::to_string(n), kOrigin, slices[n]));
  // claim takes the slice count: 5 of 6 is refused, 6 returns the bytes.
  EXPECT_EQ(uploads.claim(address, slices.size() - 1), std::nullopt);  // not all of it
  EXPECT_EQ(uploads.claim(address, slices.size()), text);
  EXPECT_EQ(uploads.claim(address, slices.size()), std::nullopt);  // claimed once

  // Bytes waiting at once are bounded (however long a text says it is); a claim or a new page
  // makes room again, and so does a refusal: the texts that filled the room cannot all come.
  const std::string big(OneTimeTexts::kMaxWaitingUploadBytes / 2, 'x');
  const std::string first = std::string(kOrigin) + "/.uploads/" + std::string(32, 'b');
  const std::string second = std::string(kOrigin) + "/.uploads/" + std::string(32, 'c');
  const std::string third = std::string(kOrigin) + "/.uploads/" + std::string(32, 'd');
  // A declared length far past the bound is accepted: only bytes actually held count against it.
  EXPECT_TRUE(uploads.receive(first + "/0?length=999999999999", kOrigin, big));
  EXPECT_TRUE(uploads.receive(second + "/0?length=1", kOrigin, big));
  // Claiming first frees its half, so third's one byte fits.
  EXPECT_TRUE(uploads.claim(first, 1));
  EXPECT_TRUE(uploads.receive(third + "/0?length=1", kOrigin, "x"));
  uploads.clear();
  // clear dropped second, so it can no longer be claimed.
  EXPECT_EQ(uploads.claim(second, 1), std::nullopt);
  EXPECT_TRUE(uploads.receive(first + "/0?length=1", kOrigin, big));
  EXPECT_TRUE(uploads.receive(second + "/0?length=1", kOrigin, big));
  // The room is full again, so even one byte is refused.
  EXPECT_FALSE(uploads.receive(third + "/0?length=1", kOrigin, "x"));
  // That refusal also dropped first's waiting text, which freed room for another half-sized text.
  EXPECT_EQ(uploads.claim(first, 1), std::nullopt);
  EXPECT_TRUE(uploads.receive(third + "/0?length=1", kOrigin, big));
  EXPECT_EQ(uploads.claim(third, 1), big);
}

}  // namespace
}  // namespace penvale::shell
