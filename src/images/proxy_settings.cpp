/*
 * Picks the proxy that image downloads use from environment variables. select_proxy walks six
 * variable names in a fixed order and keeps the first value that libcurl parses into a URL with a
 * known proxy scheme and a non-empty host. It then reads the bypass list separately.
 * proxy_from_environment feeds it getenv, while any other EnvironmentLookup can stand in for the
 * process environment.
 */
#include "images/proxy_settings.hpp"

#include <curl/curl.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace penvale::images {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlText {
  void operator()(char* text) const { curl_free(text); }
};

// Copies one part of a parsed URL into a std::string, handing libcurl's buffer back through
// curl_free; nothing when libcurl cannot give that part.
std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return std::nullopt;
  std::unique_ptr<char, CurlText> owned(text);
  return std::string(text);
}

}  // namespace

bool is_usable_proxy(const std::string& address) {
  if (address.empty()) return false;
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return false;
  // CURLU_DEFAULT_SCHEME lets an address without a scheme parse with a default one filled in, and
  // CURLU_NON_SUPPORT_SCHEME lets socks schemes parse at all, so the list below decides which
  // schemes pass.
  if (curl_url_set(url.get(), CURLUPART_URL, address.c_str(),
                   CURLU_DEFAULT_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return false;
  const std::optional<std::string> scheme = url_part(url.get(), CURLUPART_SCHEME);
  const std::optional<std::string> host = url_part(url.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return false;
  constexpr std::array<std::string_view, 6> kSchemes = {"http",    "https",  "socks4",
                                                        "socks4a", "socks5", "socks5h"};
  for (const std::string_view known : kSchemes)
    if (*scheme == known) return true;
  return false;
}

ProxySettings select_proxy(const EnvironmentLookup& lookup) {
  ProxySettings settings;
  for (const char* name :
       {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) {
    std::optional<std::string> value = lookup(name);
    if (value && is_usable_proxy(*value)) {
      settings.proxy = std::move(value);
      break;
    }
  }
  // Read whether or not a proxy was found; the lowercase name counts only when NO_PROXY is unset,
  // so an empty NO_PROXY still wins.
  settings.no_proxy = lookup("NO_PROXY");
  if (!settings.no_proxy) settings.no_proxy = lookup("no_proxy");
  return settings;
}

ProxySettings proxy_from_environment() {
  return select_proxy([](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
}

}  // namespace penvale::images
