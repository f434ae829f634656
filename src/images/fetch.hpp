#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "images/proxy_settings.hpp"

namespace penvale::images {

// The longest web address fetched.
inline constexpr std::size_t kMaxWebAddressBytes = 8192;

// What may differ between fetches; the defaults are the program's.
struct FetchSettings {
  // The whole exchange, from the name lookup to the end of the body.
  std::chrono::milliseconds timeout{12'000};
  // Nothing: taken from the environment at each fetch.
  std::optional<ProxySettings> proxy;
};

// The bytes of an image address: an inline "data:image/…;base64," address decoded, or the
// body of one HTTP(S) GET (decoded when gzip-encoded). At most `limit` bytes are accepted.
// Holds no lock and touches no shared state.
Result<std::string> fetch_image(const std::string& url, std::uint64_t limit,
                                const FetchSettings& settings = {});

}  // namespace penvale::images
