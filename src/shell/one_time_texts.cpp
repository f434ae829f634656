#include "shell/one_time_texts.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdlib>

namespace penvale::shell {
namespace {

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

}  // namespace

std::string OneTimeTexts::offer(std::string text) {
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

bool OneTimeTexts::receive(std::string_view url, std::string_view requester, std::string bytes) {
  if (requester != origin_ || !is_upload_url(url) || url.size() < upload_prefix().size() + 32)
    return false;
  std::lock_guard lock(mutex_);
  if (uploads_.contains(url) || bytes.size() > kMaxWaitingUploadBytes - upload_bytes_) return false;
  upload_bytes_ += bytes.size();
  uploads_.emplace(std::string(url), std::move(bytes));
  return true;
}

std::optional<std::string> OneTimeTexts::claim(std::string_view url) {
  std::lock_guard lock(mutex_);
  const auto found = uploads_.find(url);
  if (found == uploads_.end()) return std::nullopt;
  std::string bytes = std::move(found->second);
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
