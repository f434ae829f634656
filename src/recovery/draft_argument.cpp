#include <algorithm>
#include <utility>

#include "recovery/draft.hpp"

namespace penvale::recovery {
namespace {

// How a refused value is named in a reason. A string is not quoted: it may be megabytes long.
std::string describe(const json::Value& value) {
  switch (value.type()) {
    case json::Value::value_t::null:
      return "null";
    case json::Value::value_t::boolean:
      return "boolean `" + value.dump() + "`";
    case json::Value::value_t::number_integer:
    case json::Value::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case json::Value::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case json::Value::value_t::string:
      return "string";
    case json::Value::value_t::array:
      return "sequence";
    case json::Value::value_t::object:
      return "map";
    default:
      return "value";
  }
}

Failure invalid_type(const json::Value& found, std::string_view expected) {
  return fail("invalid type: " + describe(found) + ", expected " + std::string(expected));
}

Failure invalid_length(std::size_t found, std::string_view expected) {
  return fail("invalid length " + std::to_string(found) + ", expected " + std::string(expected));
}

// Members are judged in the byte order of their keys (the order the parsed object keeps),
// so of several wrong values the one with the smallest key is reported.
Result<Draft> draft_from_object(json::Value::object_t& members) {
  Draft draft;
  bool present[kDraftFieldCount] = {};
  for (auto& [key, value] : members) {
    const int index = draft_field_index(key);
    if (index < 0) continue;
    if (!value.is_string()) return invalid_type(value, "a string");
    draft.*kDraftFields[index] = std::move(value.get_ref<std::string&>());
    present[index] = true;
  }
  for (std::size_t i = 0; i < kDraftFieldCount; ++i)
    if (!present[i]) return fail("missing field `" + std::string(kDraftFieldNames[i]) + "`");
  return draft;
}

// The strings are looked at one after another before the length is judged.
Result<Draft> draft_from_array(json::Value::array_t& elements) {
  Draft draft;
  const std::size_t examined = std::min(elements.size(), kDraftFieldCount);
  for (std::size_t i = 0; i < examined; ++i) {
    if (!elements[i].is_string()) return invalid_type(elements[i], "a string");
    draft.*kDraftFields[i] = std::move(elements[i].get_ref<std::string&>());
  }
  if (elements.size() < kDraftFieldCount)
    return invalid_length(elements.size(), "struct Draft with 6 elements");
  if (elements.size() > kDraftFieldCount)
    return invalid_length(elements.size(), "fewer elements in array");
  return draft;
}

}  // namespace

Result<std::vector<Draft>> drafts_argument_from_json(json::Value&& value) {
  if (!value.is_array()) return invalid_type(value, "a sequence");
  auto& elements = value.get_ref<json::Value::array_t&>();
  std::vector<Draft> drafts;
  // More than the limit is refused later anyway; don't size the vector for a flood.
  drafts.reserve(std::min<std::size_t>(elements.size(), 128));
  for (auto& element : elements) {
    Result<Draft> draft =
        element.is_object()  ? draft_from_object(element.get_ref<json::Value::object_t&>())
        : element.is_array() ? draft_from_array(element.get_ref<json::Value::array_t&>())
                             : Result<Draft>(invalid_type(element, "struct Draft"));
    if (!draft) return std::move(draft).failure();
    drafts.push_back(std::move(draft).value());
  }
  return drafts;
}

}  // namespace penvale::recovery
