/*
 * Rewrites a content-security policy so that extra script sources follow its script-src directive.
 * complete_policy takes the policy one ";"-separated directive at a time, trims it and splits it
 * into words with the helpers below, and writes the words back separated by single blanks.
 */
#include "shell/content_policy.hpp"

#include <vector>

namespace penvale::shell {
namespace {

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> split_blanks(std::string_view text) {
  std::vector<std::string_view> words;
  while (!text.empty()) {
    const auto end = text.find(' ');
    const auto word = text.substr(0, end);
    if (!word.empty()) words.push_back(word);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return words;
}

}  // namespace

std::string complete_policy(std::string_view policy,
                            std::span<const std::string_view> script_sources) {
  std::string out;
  while (!policy.empty()) {
    const auto end = policy.find(';');
    const auto words = split_blanks(trim_blanks(policy.substr(0, end)));
    policy = end == std::string_view::npos ? std::string_view{} : policy.substr(end + 1);
    // An empty directive, as from "a;;b" or a trailing ";", is dropped, so the output never holds
    // "; ;".
    if (words.empty()) continue;

    if (!out.empty()) out += "; ";
    out += words.front();
    for (std::size_t i = 1; i < words.size(); ++i) (out += ' ') += words[i];
    // Only a directive named exactly "script-src" gets the sources, and a policy without one gains
    // none. For example, "script-src  'self' ;" with source "x" becomes "script-src 'self' x".
    if (words.front() == "script-src")
      for (const auto source : script_sources) (out += ' ') += source;
  }
  return out;
}

}  // namespace penvale::shell
