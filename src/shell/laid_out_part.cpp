#include "shell/laid_out_part.hpp"

namespace penvale::shell {

bool is_laid_out_part(std::string_view whole, std::string_view part) {
  const std::size_t first_end = part.find('\n');
  if (first_end == std::string_view::npos) return part == whole;
  const std::size_t last_start = part.rfind('\n') + 1;
  const std::string_view last = part.substr(last_start);
  if (last.size() > whole.size() || !whole.starts_with(part.substr(0, first_end)) ||
      !whole.ends_with(last))
    return false;
  // The pieces between, each followed by a line break: whole lines, or pieces of a long line
  // whose rest the editor left out, in order.
  const std::size_t end = whole.size() - last.size();
  std::size_t at = first_end;
  for (std::size_t from = first_end + 1; from < last_start;) {
    const std::size_t piece_end = part.find('\n', from);
    const std::string_view piece = part.substr(from, piece_end - from);
    from = piece_end + 1;
    if (piece.empty()) continue;
    at = whole.find(piece, at);
    if (at == std::string_view::npos) return false;
    at += piece.size();
  }
  return at <= end;
}

}  // namespace penvale::shell
