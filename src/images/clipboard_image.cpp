/*
 * Decides which clipboard image format to read and stores what was read. The choice first walks a
 * fixed preference list against the offer, then falls back to any offered image type the decoder
 * lists. Storing refuses oversize bytes and otherwise hands them to save_image_bytes.
 */
#include "images/clipboard_image.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "images/commands.hpp"
#include "images/messages.hpp"
#include "images/store.hpp"

namespace penvale::images {
namespace {

constexpr std::array<std::string_view, 5> kStoredAsOffered = {
    "image/png", "image/jpeg", "image/gif", "image/webp", "image/bmp"};

bool same_type(std::string_view a, std::string_view b) {
  // ranges::equal also needs equal lengths, so a type that is only a prefix of another never
  // matches.
  return std::ranges::equal(
      a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

bool is_image_type(std::string_view type) {
  constexpr std::string_view prefix = "image/";
  // At least one character must follow "image/", so "image/" alone is not an image type.
  return type.size() > prefix.size() && same_type(type.substr(0, prefix.size()), prefix);
}

}  // namespace

ClipboardImageChoice choose_clipboard_image(const std::vector<std::string>& offered,
                                            const std::vector<std::string>& decodable) {
  using Kind = ClipboardImageChoice::Kind;
  // Preferences form the outer loop, so preference beats offer order: {"image/gif", "IMAGE/PNG"}
  // returns as_offered with "IMAGE/PNG".
  for (std::string_view wanted : kStoredAsOffered)
    for (const std::string& type : offered)
      if (same_type(type, wanted)) return {Kind::as_offered, type};
  bool any_image = false;
  for (const std::string& type : offered) {
    if (!is_image_type(type)) continue;
    any_image = true;
    for (const std::string& readable : decodable)
      if (same_type(type, readable)) return {Kind::converted, type};
  }
  // "unsupported" means an image type was offered but the decoder lists none of them.
  return {any_image ? Kind::unsupported : Kind::none, {}};
}

CommandResult save_clipboard_image(Runtime& runtime, std::string_view bytes) {
  if (bytes.size() > kMaxImageBytes) return fail(messages::kClipboardImageTooLarge);
  return save_image_bytes(runtime, bytes);
}

}  // namespace penvale::images
