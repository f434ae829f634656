/*
 * Turns a request path into a packaged file. requested_file_name cuts, decodes and trims the path,
 * and serve_page_file tries fallback names in order. respond reads each candidate and sets its
 * media type; for documents only, it also adds the completed content security policy.
 */
#include "shell/page_service.hpp"

#include "common/utf8.hpp"
#include "shell/content_policy.hpp"

namespace penvale::shell {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" becomes its byte; a "%" that does not start such a triple stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::optional<PageResponse> respond(const PageSource& source, const std::string& path) {
  auto body = source.read(path);
  if (!body) return std::nullopt;
  PageResponse response{path, std::move(*body), {}, {}};
  response.media_type = media_type_of(path, response.body);
  // The documents hold no inline script: the script files' hashes are all they add.
  if (path.ends_with(".html"))
    response.content_security_policy = complete_policy(source.policy, source.script_hashes);
  return response;
}

}  // namespace

std::string requested_file_name(std::string_view request_path) {
  // For example, "/docs/?x=1" becomes "/docs" and then "docs"; "/" becomes empty and so
  // "index.html".
  request_path = request_path.substr(0, request_path.find_first_of("?#"));
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string name = utf8::lossy(percent_decode(request_path));
  if (name.starts_with('/')) name.erase(0, 1);
  if (name.empty()) name = "index.html";
  return name;
}

std::optional<PageResponse> serve_page_file(const PageSource& source,
                                            std::string_view request_path) {
  const std::string name = requested_file_name(request_path);
  // For "docs" this tries "/docs", "/docs.html", "/docs/index.html", then "/index.html"; the first
  // one the reader gives wins.
  for (const std::string& candidate :
       {"/" + name, "/" + name + ".html", "/" + name + "/index.html", std::string("/index.html")})
    if (auto response = respond(source, candidate)) return response;
  return std::nullopt;
}

std::string media_type_of(std::string_view path, std::string_view bytes) {
  // The PNG signature is checked before the extension, so a PNG under any name is image/png.
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (path.ends_with(".html")) return "text/html";
  if (path.ends_with(".js")) return "text/javascript";
  if (path.ends_with(".css")) return "text/css";
  return "application/octet-stream";
}

}  // namespace penvale::shell
