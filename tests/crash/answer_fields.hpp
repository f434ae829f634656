#pragma once

#include <string>
#include <string_view>

namespace penvale::crash {

// The text of the string member `key` in a compact JSON answer, for values without escapes
// (an id, an encoding label, a revision), at its first occurrence or its last. A document's
// text never matches: its quotes are escaped.
inline std::string string_member(const std::string& json, std::string_view key, bool last) {
  const std::string pattern = "\"" + std::string(key) + "\":\"";
  const std::size_t at = last ? json.rfind(pattern) : json.find(pattern);
  if (at == std::string::npos) return {};
  const std::size_t start = at + pattern.size();
  return json.substr(start, json.find('"', start) - start);
}

}  // namespace penvale::crash
