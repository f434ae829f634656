#pragma once

// The page-file service: answers every request of the web view for the page origin with one
// of the packaged page files.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace penvale::shell {

// The served bytes of a packaged file by its path ("/index.html"); nothing when the file is
// not packaged or its stream does not decompress.
using PageFileReader = std::function<std::optional<std::string>(std::string_view path)>;

struct PageSource {
  PageFileReader read;
  std::string_view policy;                          // the configured content security policy
  std::span<const std::string_view> script_hashes;  // appended to script-src of documents
};

struct PageResponse {
  std::string path;  // the packaged file actually served
  std::string body;
  std::string media_type;
  // Only for page documents (".html").
  std::optional<std::string> content_security_policy;
};

// The file name a request path asks for: query and fragment cut, one trailing "/" removed,
// percent-decoded (bytes that are not UTF-8 become U+FFFD), one leading "/" removed; empty
// means "index.html".
std::string requested_file_name(std::string_view request_path);

// Answers a request for `request_path`. A file that is not packaged falls back to NAME.html,
// NAME/index.html and at last index.html; nothing only when even index.html is missing.
std::optional<PageResponse> serve_page_file(const PageSource& source,
                                            std::string_view request_path);

// The PNG signature first, then the file name's extension.
std::string media_type_of(std::string_view path, std::string_view bytes);

}  // namespace penvale::shell
