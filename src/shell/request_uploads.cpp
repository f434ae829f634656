#include "shell/request_uploads.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "common/json.hpp"
#include "shell/request_text_limits.hpp"

namespace penvale::shell {
namespace {

// A refusal the page has no message for: its call fails as a text that could not be sent.
Failure refused() {
  return fail("");
}

// A decimal number, the whole of `digits`.
bool number_in(std::string_view digits, std::size_t& number) {
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, number);
  return error == std::errc() && stop == end;
}

// A UTF-16 code unit takes at least 1 and at most 3 bytes of UTF-8.
std::size_t most_bytes(std::size_t length) {
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  return length > kMax / 3 ? kMax : length * 3;
}

}  // namespace

bool RequestUploads::is_upload_url(std::string_view url) const {
  return url.starts_with(prefix());
}

Status RequestUploads::receive(std::string_view url, std::string_view requester,
                               std::string_view bytes) {
  if (requester != origin_ || !is_upload_url(url)) return refused();
  const std::size_t slash = url.find('/', prefix().size());
  const std::string_view address = url.substr(0, slash);
  if (address.size() < prefix().size() + 32) return refused();
  std::lock_guard lock(mutex_);
  if (slash == std::string_view::npos) return declare(address, bytes);
  const auto call = calls_.find(address);
  if (call == calls_.end()) return refused();
  Status appended = append(*call, url.substr(slash + 1), bytes);
  // The call cannot come whole now: what came of it would only hold the room.
  if (!appended) take(call);
  return appended;
}

Status RequestUploads::declare(std::string_view address, std::string_view declaration) {
  const auto value = json::parse_strict(declaration);
  if (!value || !value->is_object()) return refused();
  const auto command = value->find("command");
  const auto texts = value->find("texts");
  if (command == value->end() || !command->is_string() || texts == value->end() ||
      !texts->is_array() || texts->empty())
    return refused();
  Call call{command->get<std::string>(), {}};
  for (const json::Value& text : *texts) {
    if (!text.is_array() || text.size() != 2 || !text[0].is_string() ||
        !text[1].is_number_unsigned())
      return refused();
    call.texts.push_back({text[0].get<std::string>(), text[1].get<std::size_t>()});
  }
  if (auto refusal = certain_refusal(call)) return fail(std::move(*refusal));
  if (!calls_.emplace(std::string(address), std::move(call)).second) return refused();
  return {};
}

Status RequestUploads::append(Calls::value_type& call, std::string_view slice,
                              std::string_view bytes) {
  const std::size_t slash = slice.find('/');
  std::size_t index = 0;
  std::size_t number = 0;
  if (slash == std::string_view::npos || !number_in(slice.substr(0, slash), index) ||
      !number_in(slice.substr(slash + 1), number) || index >= call.second.texts.size())
    return refused();
  Text& text = call.second.texts[index];
  const std::size_t most = most_bytes(text.length);
  const std::size_t free = room_ - waiting_bytes_;
  if (number != text.slices || bytes.size() > most - text.bytes.size() || bytes.size() > free)
    return refused();
  // Only the pages written to are used.
  if (number == 0) text.bytes.reserve(std::min(most, free));
  text.bytes += bytes;
  text.slices += 1;
  waiting_bytes_ += bytes.size();
  if (auto refusal = certain_refusal(call.second)) return fail(std::move(*refusal));
  return {};
}

std::optional<std::string> RequestUploads::certain_refusal(const Call& call) {
  // Each text's bytes lie between what came of it, or one per code unit, and three per code
  // unit: the command refuses whatever comes when it refuses both ends with one message.
  std::vector<TextSize> least;
  std::vector<TextSize> most;
  for (const Text& text : call.texts) {
    least.push_back({text.place, std::max(text.length, text.bytes.size())});
    most.push_back({text.place, most_bytes(text.length)});
  }
  auto refusal = oversized_texts(call.command, least);
  if (refusal != oversized_texts(call.command, most)) return std::nullopt;
  return refusal;
}

std::optional<std::vector<DetachedText>> RequestUploads::claim(
    std::string_view address, std::string_view command, const std::vector<std::size_t>& slices) {
  std::lock_guard lock(mutex_);
  const auto found = calls_.find(address);
  if (found == calls_.end()) return std::nullopt;
  Call call = take(found);
  if (call.command != command || slices.size() != call.texts.size()) return std::nullopt;
  std::vector<DetachedText> texts;
  for (std::size_t i = 0; i < slices.size(); ++i) {
    Text& text = call.texts[i];
    // Fewer bytes than code units: the length the refusals went by was not the text's.
    if (text.slices != slices[i] || text.bytes.size() < text.length) return std::nullopt;
    texts.push_back({std::move(text.place), std::move(text.bytes)});
  }
  return texts;
}

RequestUploads::Call RequestUploads::take(Calls::iterator call) {
  for (const Text& text : call->second.texts) waiting_bytes_ -= text.bytes.size();
  Call taken = std::move(call->second);
  calls_.erase(call);
  return taken;
}

void RequestUploads::clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
  waiting_bytes_ = 0;
}

}  // namespace penvale::shell
