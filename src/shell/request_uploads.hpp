#pragma once

// Large texts of requests, received before their message: the page posts each text's bytes, in
// slices, to an unguessable address of its own choosing under "/.uploads/", then names the
// address and the number of slices in its request, which claims the text once.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace penvale::shell {

class RequestUploads {
 public:
  // `origin`: the page origin, e.g. "penvale://localhost".
  explicit RequestUploads(std::string origin) : origin_(std::move(origin)) {}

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

  // Forgets every text not claimed yet (a new page document cannot claim them).
  void clear();

  // Bytes that may wait for their request at once: the drafts' limit, twice.
  static constexpr std::size_t kMaxWaitingUploadBytes = 2 * 134'217'728;

 private:
  std::string prefix() const { return origin_ + "/.uploads/"; }

  const std::string origin_;
  std::mutex mutex_;
  struct Upload {
    std::string bytes;
    std::size_t slices = 0;
  };
  std::map<std::string, Upload, std::less<>> uploads_;  // the text's address → its bytes so far
  std::size_t upload_bytes_ = 0;
};

}  // namespace penvale::shell
