// Request paths of the page origin: the file name is valid UTF-8 and never empty, and the
// service answers only a packaged file, falling back to index.html.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "common/utf8.hpp"
#include "fuzz_check.hpp"
#include "shell/page_service.hpp"

using namespace penvale;
using namespace penvale::shell;

namespace {

const std::set<std::string, std::less<>>& packaged() {
  static const std::set<std::string, std::less<>> files = {"/index.html",      "/assets/app.js",
                                                           "/assets/app.css",  "/help.html",
                                                           "/docs/index.html", "/logo.png"};
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view request(reinterpret_cast<const char*>(data), size);

  const std::string name = requested_file_name(request);
  FUZZ_CHECK(!name.empty());
  FUZZ_CHECK(utf8::is_valid(name));

  const std::string_view hashes[] = {"sha256-AAAA"};
  PageSource source{[](std::string_view path) -> std::optional<std::string> {
                      auto found = packaged().find(path);
                      if (found == packaged().end()) return std::nullopt;
                      if (path == "/logo.png") return std::string("\x89PNG\r\n\x1a\n", 8);
                      return std::string(path);
                    },
                    "default-src 'self'; script-src 'self'", hashes};
  auto response = serve_page_file(source, request);
  FUZZ_CHECK(response.has_value());
  FUZZ_CHECK(packaged().contains(response->path));
  FUZZ_CHECK(response->content_security_policy.has_value() == response->path.ends_with(".html"));
  FUZZ_CHECK(!response->media_type.empty());

  // Without the document to fall back to, nothing outside the packaged files is answered.
  PageSource empty{
      [](std::string_view) -> std::optional<std::string> { return std::nullopt; }, "", {}};
  FUZZ_CHECK(!serve_page_file(empty, request).has_value());
  return 0;
}
