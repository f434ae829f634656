#include <cstdint>
#include <utility>

#include "recovery/draft.hpp"

namespace penvale::recovery {
namespace {

using Sax = nlohmann::json_sax<json::Value>;

// Follows the parser's events and refuses the document at the first one that does not fit.
// nlohmann's own DOM keeps the last of two equal keys, which would hide a field named twice;
// reading events lets us see every member.
class DraftListHandler final : public Sax {
 public:
  // `keep`: whether to keep the strings, or only judge the document.
  explicit DraftListHandler(bool keep) : keep_(keep) {}

  bool null() override { return scalar(nullptr); }
  bool boolean(bool) override { return scalar(nullptr); }
  bool number_integer(number_integer_t) override { return scalar(nullptr); }
  bool number_unsigned(number_unsigned_t) override { return scalar(nullptr); }
  bool number_float(number_float_t, const string_t&) override { return scalar(nullptr); }
  bool string(string_t& value) override { return scalar(&value); }
  bool binary(binary_t&) override { return refuse("binary value"); }

  bool start_object(std::size_t) override { return start(Place::ObjectDraft); }
  bool start_array(std::size_t) override { return start(Place::ArrayDraft); }
  bool end_object() override { return end(); }
  bool end_array() override { return end(); }

  bool key(string_t& name) override {
    if (skip_depth_ > 0) return true;
    // Keys reach us only inside a draft in object shape.
    const int index = draft_field_index(name);
    if (index < 0) {
      skip_next_value_ = true;
      return true;
    }
    const auto bit = std::uint8_t(1u << index);
    if (seen_ & bit) return refuse("field `" + name + "` named twice");
    seen_ |= bit;
    field_ = index;
    return true;
  }

  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& error) override {
    return refuse(error.what());
  }

  std::vector<Draft>&& drafts() { return std::move(drafts_); }
  const std::string& reason() const { return reason_; }

 private:
  enum class Place { Top, List, ObjectDraft, ArrayDraft };
  static constexpr std::uint8_t kAllFields = (1u << kDraftFieldCount) - 1;

  bool refuse(std::string reason) {
    reason_ = std::move(reason);
    return false;
  }

  // A value that is not a container; `text` is set for a string.
  bool scalar(string_t* text) {
    if (skip_depth_ > 0) return true;
    if (skip_next_value_) {
      skip_next_value_ = false;
      return true;
    }
    switch (place_) {
      case Place::Top:
        return refuse("the document is not an array");
      case Place::List:
        return refuse("a draft is neither an object nor an array");
      case Place::ObjectDraft:
        if (text == nullptr)
          return refuse("field `" + std::string(kDraftFieldNames[field_]) + "` is not a string");
        if (keep_) draft_.*kDraftFields[field_] = std::move(*text);
        return true;
      case Place::ArrayDraft:
        if (text == nullptr)
          return refuse("a draft in array shape holds a value that is not a string");
        if (count_ == kDraftFieldCount)
          return refuse("a draft in array shape has more than six strings");
        if (keep_) draft_.*kDraftFields[count_] = std::move(*text);
        ++count_;
        return true;
    }
    return false;
  }

  bool start(Place shape) {
    if (skip_depth_ > 0 || skip_next_value_) {
      skip_next_value_ = false;
      ++skip_depth_;
      return true;
    }
    switch (place_) {
      case Place::Top:
        if (shape != Place::ArrayDraft) return refuse("the document is not an array");
        place_ = Place::List;
        return true;
      case Place::List:
        place_ = shape;
        draft_ = Draft{};
        seen_ = 0;
        count_ = 0;
        return true;
      case Place::ObjectDraft:
      case Place::ArrayDraft:
        return refuse("a field holds a value that is not a string");
    }
    return false;
  }

  // The parser pairs brackets and braces, so the place alone says what closes.
  bool end() {
    if (skip_depth_ > 0) {
      --skip_depth_;
      return true;
    }
    switch (place_) {
      case Place::ObjectDraft:
        if (seen_ != kAllFields) return refuse("a draft lacks a field");
        break;
      case Place::ArrayDraft:
        if (count_ != kDraftFieldCount)
          return refuse("a draft in array shape has fewer than six strings");
        break;
      case Place::List:
      case Place::Top:
        return true;
    }
    if (keep_) drafts_.push_back(std::move(draft_));
    place_ = Place::List;
    return true;
  }

  const bool keep_;
  Place place_ = Place::Top;
  int skip_depth_ = 0;            // depth inside a skipped member's container value
  bool skip_next_value_ = false;  // the next value belongs to an unknown member
  int field_ = 0;                 // the field the current member's value sets
  std::uint8_t seen_ = 0;         // fields set so far in the current object
  std::size_t count_ = 0;         // strings so far in the current array-shaped draft
  Draft draft_;
  std::vector<Draft> drafts_;
  std::string reason_;
};

bool run(std::string_view bytes, DraftListHandler& handler) {
  return json::Value::sax_parse(bytes.begin(), bytes.end(), &handler,
                                json::Value::input_format_t::json,
                                /*strict=*/true, /*ignore_comments=*/false);
}

}  // namespace

Result<std::vector<Draft>> read_draft_list(std::string_view bytes) {
  // The library would skip a byte-order mark on its own; the document may not have one.
  if (json::starts_with_bom(bytes)) return fail("the document begins with a byte-order mark");
  DraftListHandler handler(/*keep=*/true);
  if (!run(bytes, handler)) return fail(handler.reason());
  return handler.drafts();
}

bool is_draft_list(std::string_view bytes) {
  if (json::starts_with_bom(bytes)) return false;
  DraftListHandler handler(/*keep=*/false);
  return run(bytes, handler);
}

}  // namespace penvale::recovery
