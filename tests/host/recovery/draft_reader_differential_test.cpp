// The drafts.json scanner against a reference built on the general JSON library's event
// parser: over many damaged variants of sound documents both must accept and refuse the same
// inputs and read the same drafts.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "recovery/draft.hpp"

namespace penvale::recovery {
namespace {

// The rules of the drafts document, followed through the library's events.
class ReferenceHandler final : public nlohmann::json_sax<json::Value> {
 public:
  // Every non-string scalar passes a null pointer, so it is refused unless it is being skipped.
  bool null() override { return scalar(nullptr); }
  bool boolean(bool) override { return scalar(nullptr); }
  bool number_integer(number_integer_t) override { return scalar(nullptr); }
  bool number_unsigned(number_unsigned_t) override { return scalar(nullptr); }
  bool number_float(number_float_t, const string_t&) override { return scalar(nullptr); }
  bool string(string_t& value) override { return scalar(&value); }
  // Binary values never come from JSON text and are refused.
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return start(Place::Object); }
  bool start_array(std::size_t) override { return start(Place::Array); }
  bool end_object() override { return end(); }
  bool end_array() override { return end(); }
  bool key(string_t& name) override {
    // Keys inside a skipped value are ignored.
    if (skip_depth_ > 0) return true;
    const int index = draft_field_index(name);
    // An unknown key is accepted, and its value, scalar or nested, is marked to be skipped.
    if (index < 0) return skip_next_ = true;
    // A known field named twice refuses the whole document; seen_ has one bit per field index.
    if (seen_ & (1u << index)) return false;
    seen_ |= 1u << index;
    // Remembers which field the next string fills.
    field_ = index;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  std::vector<Draft> drafts;

 private:
  enum class Place { Top, List, Object, Array };

  // The text is null for a non-string scalar.
  bool scalar(string_t* text) {
    if (skip_depth_ > 0) return true;
    // Clears the skip mark and returns true, so exactly one scalar value of an unknown member is
    // dropped.
    if (skip_next_) return !(skip_next_ = false);
    if (text == nullptr) return false;
    // A known field's value must be a string, and it goes into the field chosen by the last key.
    if (place_ == Place::Object) {
      draft_.*kDraftFields[field_] = *text;
      return true;
    }
    // A string directly in the list or at the top is refused, as is a seventh string in an array
    // draft.
    if (place_ != Place::Array || count_ == kDraftFieldCount) return false;
    draft_.*kDraftFields[count_++] = *text;
    return true;
  }
  bool start(Place shape) {
    // A nested value under an unknown key, or any level inside one, only deepens the skip.
    if (skip_depth_ > 0 || skip_next_) {
      skip_next_ = false;
      ++skip_depth_;
      return true;
    }
    // The document itself must be an array.
    if (place_ == Place::Top) {
      if (shape != Place::Array) return false;
      place_ = Place::List;
      return true;
    }
    // A draft opens only directly inside the list; an object or array anywhere deeper inside a
    // draft refuses the document.
    if (place_ != Place::List) return false;
    place_ = shape;
    // Resets the per-draft state so each draft starts with no fields seen.
    draft_ = Draft{};
    seen_ = 0;
    count_ = 0;
    return true;
  }
  bool end() {
    // Closing a skipped level only climbs out of the skip.
    if (skip_depth_ > 0) return --skip_depth_, true;
    // This closes the top-level list; the library's parser itself refuses anything after it.
    if (place_ == Place::List) return true;
    // An object needs all six field bits (0x3F) and an array exactly six strings, otherwise the
    // draft is refused.
    if (place_ == Place::Object ? seen_ != 0x3F : count_ != kDraftFieldCount) return false;
    drafts.push_back(draft_);
    place_ = Place::List;
    return true;
  }

  // The place is where the parser stands: before the list, in the list, or inside an object or
  // array draft.
  Place place_ = Place::Top;
  int skip_depth_ = 0;
  bool skip_next_ = false;
  int field_ = 0;
  unsigned seen_ = 0;
  std::size_t count_ = 0;
  Draft draft_;
};

std::optional<std::vector<Draft>> reference_read(const std::string& bytes) {
  // A document starting with a byte-order mark is refused before parsing, as the scanner refuses
  // it.
  if (json::starts_with_bom(bytes)) return std::nullopt;
  ReferenceHandler handler;
  // Any refusal by the handler or any parse error makes sax_parse return false, giving no drafts.
  if (!json::Value::sax_parse(bytes.begin(), bytes.end(), &handler)) return std::nullopt;
  return handler.drafts;
}

// The seeds cover escapes, both draft shapes, unknown nested members and the empty list, so edits
// can break each feature.
const std::vector<std::string> kSeeds = {
    R"([{"id":"file-1","path":"/d/a.md","text":"line\nnext \"q\" \\ \u00e9\ud83d\ude00","saved_text":"s","revision":"r","mode":"edit"}])",
    R"( [ ["a","b","c","d","e","f"] , {"mode":"m","x":{"k":[1,-2.5e3,true,false,null,{}]},"revision":"","saved_text":"","text":"t","path":"","id":"i"} ] )",
    "[[\"中文\",\"\xF0\x9F\x98\x80\",\"\\/\\b\\f\\r\\t\",\"\\u0000\",\"0.5\",\"e\"]]",
    R"([])",
};

// Bytes that tend to move a document across the border between sound and broken.
constexpr char kAlphabet[] =
    "[]{},:\"\\u019e-.+ \n\tatrfln\x01\xC3\xA9\xED\xA0\xF0\x9F\xEF\xBB\xBF"
    "Dd8c";

std::string mutate(std::string text, std::mt19937& random) {
  // Makes one to three edits per document.
  const int steps = 1 + static_cast<int>(random() % 3);
  for (int step = 0; step < steps; ++step) {
    // Positions run from 0 to the size, so an insert may land at the end.
    const std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
    // Leaves out the terminating null of the literal.
    const char byte = kAlphabet[random() % (sizeof kAlphabet - 1)];
    switch (random() % 4) {
      case 0:
        // Erase and replace do nothing at the end position.
        if (at < text.size()) text.erase(at, 1);
        break;
      case 1:
        text.insert(at, 1, byte);
        break;
      case 2:
        if (at < text.size()) text[at] = byte;
        break;
      default: {
        // Duplicates a slice of up to 11 bytes from elsewhere in the text. A start at the end
        // gives an empty slice.
        const std::size_t from = random() % (text.size() + 1);
        const std::size_t length = random() % 12;
        text.insert(at, text.substr(from, length));
      }
    }
  }
  return text;
}

TEST(DraftListScanner, AgreesWithTheReferenceOnDamagedDocuments) {
  // A fixed seed makes every run test the same documents, so a failure can be repeated.
  std::mt19937 random(20261213);
  int accepted = 0;
  for (const auto& seed : kSeeds) {
    // Each seed must be sound on its own, otherwise its variants would test nothing.
    ASSERT_TRUE(reference_read(seed).has_value()) << seed;
    for (int round = 0; round < 10000; ++round) {
      const std::string document = mutate(seed, random);
      const auto expected = reference_read(document);
      const auto read = read_draft_list(document);
      ASSERT_EQ(read.ok(), expected.has_value()) << "document: " << document;
      // is_draft_list must give the same verdict as read_draft_list on every variant.
      ASSERT_EQ(is_draft_list(document), expected.has_value()) << "document: " << document;
      if (expected) {
        ++accepted;
        ASSERT_EQ(*read, *expected) << "document: " << document;
      }
    }
  }
  // Both sides of the border must have been visited for the comparison to mean anything.
  EXPECT_GT(accepted, 400);
  // The run makes 40000 variants, so both bounds require a real mix of accepted and refused
  // documents.
  EXPECT_LT(accepted, 36000) << accepted;
}

}  // namespace
}  // namespace penvale::recovery
