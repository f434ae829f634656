#include "shell/request_uploads.hpp"

#include <charconv>

namespace penvale::shell {
namespace {

// A decimal number, the whole of `digits`.
bool number_in(std::string_view digits, std::size_t& number) {
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, number);
  return error == std::errc() && stop == end;
}

}  // namespace

bool RequestUploads::is_upload_url(std::string_view url) const {
  return url.starts_with(prefix());
}

bool RequestUploads::receive(std::string_view url, std::string_view requester,
                             std::string_view bytes) {
  if (requester != origin_ || !is_upload_url(url)) return false;
  const std::size_t slash = url.find('/', prefix().size());
  if (slash == std::string_view::npos || slash < prefix().size() + 32) return false;
  const std::string_view address = url.substr(0, slash);
  std::string_view rest = url.substr(slash + 1);
  std::string_view length;
  if (const std::size_t query = rest.find('?'); query != std::string_view::npos) {
    if (!rest.substr(query).starts_with("?length=")) return false;
    length = rest.substr(query + 8);
    rest = rest.substr(0, query);
  }
  std::size_t slice = 0;
  std::size_t units = 0;
  if (!number_in(rest, slice) || (slice == 0) == length.empty() ||
      (slice == 0 && !number_in(length, units)))
    return false;

  std::lock_guard lock(mutex_);
  if (bytes.size() > kMaxWaitingUploadBytes - upload_bytes_) {
    // The calls whose texts wait now fail (one of their texts cannot come whole): what came of
    // them would otherwise fill the room for good, and every later text be refused too.
    uploads_.clear();
    upload_bytes_ = 0;
    return false;
  }
  auto found = uploads_.find(address);
  if (slice == 0) {
    if (found != uploads_.end()) return false;
    found = uploads_.emplace(std::string(address), Upload{}).first;
    // A UTF-16 code unit takes at most 3 bytes. Only the pages written to are used.
    const std::size_t room = kMaxWaitingUploadBytes - upload_bytes_;
    found->second.bytes.reserve(units <= room / 3 ? units * 3 : room);
  } else if (found == uploads_.end() || found->second.slices != slice) {
    return false;
  }
  found->second.bytes += bytes;
  found->second.slices += 1;
  upload_bytes_ += bytes.size();
  return true;
}

std::optional<std::string> RequestUploads::claim(std::string_view address, std::size_t slices) {
  std::lock_guard lock(mutex_);
  const auto found = uploads_.find(address);
  if (found == uploads_.end() || found->second.slices != slices) return std::nullopt;
  std::string bytes = std::move(found->second.bytes);
  uploads_.erase(found);
  upload_bytes_ -= bytes.size();
  return bytes;
}

void RequestUploads::clear() {
  std::lock_guard lock(mutex_);
  uploads_.clear();
  upload_bytes_ = 0;
}

}  // namespace penvale::shell
