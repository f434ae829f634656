/*
 * Keeps two kinds of waiting text under one mutex. Texts the shell offers sit at random addresses,
 * and take hands each out once. Texts the page posts arrive in slices, which receive gathers and
 * claim takes out once. upload_bytes_ counts every waiting upload byte and stays within
 * kMaxWaitingUploadBytes.
 */
#include "shell/one_time_texts.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>

namespace penvale::shell {
namespace {

// Fills `bytes` random bytes, at most the 32 the buffer holds, then writes each as two lowercase
// hex digits, high half first: 16 bytes give 32 digits.
std::string random_hex(std::size_t bytes) {
  std::array<unsigned char, 32> random{};
  std::size_t filled = 0;
  while (filled < bytes) {
    const ssize_t got = ::getrandom(random.data() + filled, bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Without randomness an address could be guessed: better no answer than that.
      std::abort();
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < bytes; ++i) {
    hex += kDigits[random[i] >> 4];
    hex += kDigits[random[i] & 15];
  }
  return hex;
}

// A decimal number, the whole of `digits`.
bool number_in(std::string_view digits, std::size_t& number) {
  const char* end = digits.data() + digits.size();
  // from_chars fails on an empty text and stops at the first non-digit, so "", "+3" and "12a" are
  // all refused.
  const auto [stop, error] = std::from_chars(digits.data(), end, number);
  return error == std::errc() && stop == end;
}

}  // namespace

std::string OneTimeTexts::offer(std::string text) {
  // The random part is drawn before the lock is taken; insert_or_assign replaces any text already
  // under the same address.
  std::string address = prefix() + random_hex(16);
  std::lock_guard lock(mutex_);
  texts_.insert_or_assign(address, std::move(text));
  return address;
}

bool OneTimeTexts::is_text_url(std::string_view url) const {
  return url.starts_with(prefix());
}

std::optional<std::string> OneTimeTexts::take(std::string_view url, std::string_view requester) {
  if (requester != origin_) return std::nullopt;
  std::lock_guard lock(mutex_);
  const auto found = texts_.find(url);
  if (found == texts_.end()) return std::nullopt;
  std::string text = std::move(found->second);
  texts_.erase(found);
  return text;
}

bool OneTimeTexts::is_upload_url(std::string_view url) const {
  return url.starts_with(upload_prefix());
}

bool OneTimeTexts::receive(std::string_view url, std::string_view requester,
                           std::string_view bytes) {
  if (requester != origin_ || !is_upload_url(url)) return false;
  // The address ends at the first "/" after the uploads' prefix and must hold at least 32
  // characters past it, as in the prefix, 32 characters, then "/0?length=10".
  const std::size_t slash = url.find('/', upload_prefix().size());
  if (slash == std::string_view::npos || slash < upload_prefix().size() + 32) return false;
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
  // Slice 0 must carry a length and every later slice must not: "/0" with no "?length=" and
  // "/2?length=5" are both refused, as is a slice-0 length that is not a whole decimal number.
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
    // Comparing units with room / 3 keeps units * 3 from overflowing: a length of 10 reserves 30
    // bytes, and a length beyond the room reserves only the room.
    found->second.bytes.reserve(units <= room / 3 ? units * 3 : room);
  } else if (found == uploads_.end() || found->second.slices != slice) {
    return false;
  }
  found->second.bytes += bytes;
  found->second.slices += 1;
  upload_bytes_ += bytes.size();
  return true;
}

std::optional<std::string> OneTimeTexts::claim(std::string_view address, std::size_t slices) {
  std::lock_guard lock(mutex_);
  const auto found = uploads_.find(address);
  // The slice count must match what arrived, so a claim made before the last slice lands gets
  // nothing and leaves the text waiting.
  if (found == uploads_.end() || found->second.slices != slices) return std::nullopt;
  std::string bytes = std::move(found->second.bytes);
  uploads_.erase(found);
  upload_bytes_ -= bytes.size();
  return bytes;
}

void OneTimeTexts::clear() {
  std::lock_guard lock(mutex_);
  texts_.clear();
  uploads_.clear();
  upload_bytes_ = 0;
}

}  // namespace penvale::shell
