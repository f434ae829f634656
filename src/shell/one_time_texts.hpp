#pragma once

// Large texts of command answers, handed to the page as bytes through its own scheme instead
// of inside the JSON answer. Each text waits under a one-time, unguessable address of the page
// origin, is served once and only to the page origin, and is gone afterwards.
//
// The other way, large texts of requests: the page posts each text's bytes, in slices, to an
// unguessable address of its own choosing under "/.uploads/", then names the address and the
// number of slices in its request, which claims the text once.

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

  // Keeps the bytes of slice n of a text, posted by a document of `requester` to `url`: the
  // text's address (the uploads' prefix and at least 32 characters), "/" and n. Slice 0 starts
  // the text and its address ends in "?length=" and the text's length in UTF-16 code units;
  // room for the most bytes that length can take is made then, so the slices go where they
  // belong as they come and are never joined afterwards. False (nothing kept) for another
  // origin, another shape of address, a slice out of order, a text begun already, or bytes
  // beyond what may wait at once (every text waiting is then dropped).
  bool receive(std::string_view url, std::string_view requester, std::string_view bytes);

  // The bytes of the text posted to `address` in `slices` slices, taken out; nothing for an
  // unknown or claimed address or another number of slices.
  std::optional<std::string> claim(std::string_view address, std::size_t slices);

  // Forgets every text not fetched or claimed yet (a new page document cannot ask for them).
  void clear();

  // Bytes that may wait for their request at once: the drafts' limit, twice.
  static constexpr std::size_t kMaxWaitingUploadBytes = 2 * 134'217'728;

 private:
  std::string prefix() const { return origin_ + "/.texts/"; }
  std::string upload_prefix() const { return origin_ + "/.uploads/"; }

  const std::string origin_;
  std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> texts_;  // address → text
  struct Upload {
    std::string bytes;
    std::size_t slices = 0;
  };
  std::map<std::string, Upload, std::less<>> uploads_;  // the text's address → its bytes so far
  std::size_t upload_bytes_ = 0;
};

}  // namespace penvale::shell
