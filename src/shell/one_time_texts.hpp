#pragma once

// Large texts of command answers, handed to the page as bytes through its own scheme instead
// of inside the JSON answer. Each text waits under a one-time, unguessable address of the page
// origin, is served once and only to the page origin, and is gone afterwards.
//
// The other way, large texts of requests: the page posts each text's bytes to an unguessable
// address of its own choosing under "/.uploads/", then names the address in its request, which
// claims them once.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace penvale::shell {

class OneTimeTexts {
 public:
  // `origin`: the page origin, e.g. "penvale://localhost".
  explicit OneTimeTexts(std::string origin) : origin_(std::move(origin)) {}

  // Keeps `text` and answers its address: the origin, "/.texts/" and 32 random hex digits.
  std::string offer(std::string text);

  // True for a URL in the texts' part of the origin (served from here, never as a page file).
  bool is_text_url(std::string_view url) const;

  // The text at `url`, taken out, for a request made by a document of `requester` (its
  // origin). Nothing for an address that is unknown or was served already, and nothing for
  // another origin (the address then stays for the page).
  std::optional<std::string> take(std::string_view url, std::string_view requester);

  // True for a URL in the uploads' part of the origin.
  bool is_upload_url(std::string_view url) const;

  // Keeps the bytes posted to `url` by a document of `requester`. False (nothing kept) for
  // another origin, an address without at least 32 characters after the prefix, an address
  // already in use, or bytes beyond what may wait at once.
  bool receive(std::string_view url, std::string_view requester, std::string bytes);

  // The bytes posted to `url`, taken out; nothing for an unknown or claimed address.
  std::optional<std::string> claim(std::string_view url);

  // Forgets every text not fetched or claimed yet (a new page document cannot ask for them).
  void clear();

  // Bytes that may wait for their request at once: the drafts' limit, twice.
  static constexpr std::size_t kMaxWaitingUploadBytes = 2 * 134'217'728;

 private:
  std::string prefix() const { return origin_ + "/.texts/"; }
  std::string upload_prefix() const { return origin_ + "/.uploads/"; }

  const std::string origin_;
  std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> texts_;    // address → text
  std::map<std::string, std::string, std::less<>> uploads_;  // address → bytes
  std::size_t upload_bytes_ = 0;
};

}  // namespace penvale::shell
