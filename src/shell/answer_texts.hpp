#pragma once

// Large texts of command answers, handed to the page as bytes through its own scheme instead
// of inside the JSON answer. Each text waits under a one-time, unguessable address of the page
// origin, is served once and only to the page origin, and is gone afterwards.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace penvale::shell {

class AnswerTexts {
 public:
  // `origin`: the page origin, e.g. "penvale://localhost".
  explicit AnswerTexts(std::string origin) : origin_(std::move(origin)) {}

  // Keeps `text` and answers its address: the origin, "/.texts/" and 32 random hex digits.
  std::string offer(std::string text);

  // True for a URL in the texts' part of the origin (served from here, never as a page file).
  bool is_text_url(std::string_view url) const;

  // The text at `url`, taken out, for a request made by a document of `requester` (its
  // origin). Nothing for an address that is unknown or was served already, and nothing for
  // another origin (the address then stays for the page).
  std::optional<std::string> take(std::string_view url, std::string_view requester);

  // Forgets every text not fetched yet (a new page document cannot ask for them).
  void clear();

 private:
  std::string prefix() const { return origin_ + "/.texts/"; }

  const std::string origin_;
  std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> texts_;  // address → text
};

}  // namespace penvale::shell
