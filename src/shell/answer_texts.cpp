/*
 * Keeps answer texts in a mutex-guarded map keyed by their full address. `offer` mints each
 * address from the origin prefix and fresh `getrandom` bytes. `take` checks the requesting origin
 * before it locks the map, then removes the entry so that the text is served once. `clear` drops
 * everything still waiting.
 */
#include "shell/answer_texts.hpp"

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
    // `getrandom` may fill fewer bytes than asked, so the loop continues from `filled` until all
    // are there.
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
    // Each byte gives two digits, high nibble first: the byte 0xa5 becomes "a5", so 16 bytes give
    // 32 digits.
    hex += kDigits[random[i] >> 4];
    hex += kDigits[random[i] & 15];
  }
  return hex;
}

}  // namespace

std::string AnswerTexts::offer(std::string text) {
  std::string address = prefix() + random_hex(16);
  std::lock_guard lock(mutex_);
  // If the same address is offered again, its old text is replaced.
  texts_.insert_or_assign(address, std::move(text));
  return address;
}

bool AnswerTexts::is_text_url(std::string_view url) const {
  return url.starts_with(prefix());
}

std::optional<std::string> AnswerTexts::take(std::string_view url, std::string_view requester) {
  // This returns before the map is touched, so a request from another origin leaves the text for
  // the page.
  if (requester != origin_) return std::nullopt;
  std::lock_guard lock(mutex_);
  const auto found = texts_.find(url);
  if (found == texts_.end()) return std::nullopt;
  std::string text = std::move(found->second);
  texts_.erase(found);
  return text;
}

void AnswerTexts::clear() {
  std::lock_guard lock(mutex_);
  texts_.clear();
}

}  // namespace penvale::shell
