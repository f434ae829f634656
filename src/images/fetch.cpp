#include "images/fetch.hpp"

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>

#include "images/inline_image.hpp"
#include "images/messages.hpp"

namespace penvale::images {
namespace {

constexpr const char* kUserAgent = "Penvale/0.2.0";
constexpr long kMaxRedirects = 3;

// libcurl's global state is set up once, before the first handle, from whichever thread
// fetches first. It is never torn down: a download may still run while the process exits.
bool curl_ready() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// The state of one transfer, shared with libcurl's callbacks.
struct Transfer {
  CURL* handle = nullptr;
  std::uint64_t limit = 0;
  std::string body;
  bool over_limit = false;
  bool refused_status = false;
  bool status_checked = false;
  // Whether the headers of the final response arrived: a failure after that is a broken
  // body, one before it a failed request.
  long block_status = 0;
  bool block_has_location = false;
  bool response_in_hand = false;
};

bool is_refused_status(long status) {
  return status >= 400 && status <= 599;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != prefix[i]) return false;
  }
  return true;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    const std::size_t space = line.find(' ');
    transfer.block_status = 0;
    transfer.block_has_location = false;
    if (space != std::string_view::npos)
      std::sscanf(std::string(line.substr(space + 1, 3)).c_str(), "%ld", &transfer.block_status);
  } else if (starts_with_ignoring_case(line, "location:")) {
    transfer.block_has_location = true;
  } else if (line == "\r\n" || line == "\n") {
    const long status = transfer.block_status;
    const bool interim = status < 200;
    const bool redirect = status >= 300 && status < 400 && transfer.block_has_location;
    if (!interim && !redirect) transfer.response_in_hand = true;
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (!transfer.status_checked) {
    transfer.status_checked = true;
    long status = 0;
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
    if (is_refused_status(status)) {
      transfer.refused_status = true;
      return CURL_WRITEFUNC_ERROR;
    }
  }
  // Decoded bytes count: a small compressed body must not grow past the limit.
  if (length > transfer.limit - transfer.body.size()) {
    transfer.over_limit = true;
    return CURL_WRITEFUNC_ERROR;
  }
  transfer.body.append(data, length);
  return length;
}

// Blanks and bytes outside ASCII are escaped, as browsers send them; everything else,
// existing escapes included, stays as written.
std::string escape_for_request(const std::string& url) {
  std::string out;
  out.reserve(url.size());
  for (const char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == ' ' || byte >= 0x80) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

Result<std::string> fetch_web_image(const std::string& url, std::uint64_t limit,
                                    const FetchSettings& settings) {
  const Failure failed = fail(messages::kDownloadFailed);
  if (!curl_ready()) return failed;
  // A new handle per fetch: no connection, cookie or cache outlives it.
  std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
  if (!handle) return failed;
  CURL* curl = handle.get();

  Transfer transfer;
  transfer.handle = curl;
  transfer.limit = limit;
  const std::string request_url = escape_for_request(url);
  const ProxySettings proxy = settings.proxy ? *settings.proxy : proxy_from_environment();

  bool configured =
      curl_easy_setopt(curl, CURLOPT_URL, request_url.c_str()) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeout.count())) ==
          CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip") == CURLE_OK &&
      // libcurl reads the proxy variables itself in another order; ours are set explicitly,
      // and "" switches its own lookup off.
      curl_easy_setopt(curl, CURLOPT_PROXY, proxy.proxy ? proxy.proxy->c_str() : "") == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_NOPROXY, proxy.no_proxy ? proxy.no_proxy->c_str() : "") ==
          CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
  if (!configured) return failed;

  const CURLcode result = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (transfer.refused_status || is_refused_status(status)) return failed;
  if (result == CURLE_OK) return std::move(transfer.body);
  if (transfer.over_limit) return fail(messages::kOverFetchLimit);
  if (transfer.response_in_hand) return fail(messages::kDownloadIncomplete);
  return failed;
}

}  // namespace

Result<std::string> fetch_image(const std::string& url, std::uint64_t limit,
                                const FetchSettings& settings) {
  if (is_inline_image(url)) return decode_inline_image(url, limit);
  const bool web = url.starts_with("https://") || url.starts_with("http://");
  // libcurl takes the address as a C string: one holding a NUL would reach another resource.
  const bool nul = url.find('\0') != std::string::npos;
  if (!web || nul || url.size() > kMaxWebAddressBytes) return fail(messages::kUnsupportedAddress);
  return fetch_web_image(url, limit, settings);
}

}  // namespace penvale::images
