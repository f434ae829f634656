#include "shell/text_head.hpp"

namespace penvale::shell {
namespace {

bool continues_character(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

std::string_view text_head(std::string_view text, std::size_t max) {
  if (text.size() <= max) return text;
  std::string_view window = text.substr(0, max);
  const std::size_t line_end = window.rfind('\n');
  if (line_end != std::string_view::npos && line_end >= max - max / 4)
    return window.substr(0, line_end + 1);
  std::size_t cut = max;
  while (cut > 0 && continues_character(text[cut])) --cut;
  // A CR whose LF did not fit would show as a stray line end.
  if (cut > 0 && text[cut - 1] == '\r' && text[cut] == '\n') --cut;
  return text.substr(0, cut);
}

}  // namespace penvale::shell
