#pragma once

// The content security policy of the page document. The page-file service sends it on every
// ".html" answer, with the script hashes of page_files.hpp appended to script-src:
//   script-src 'self' 'sha256-…' 'sha256-…' 'sha256-…' 'sha256-…'
// The page has no inline script, and style attributes and style elements are allowed.
// Images come from the page origin or data: URLs; the asset scheme and origin are named but
// nothing is ever served from them.

#include <string_view>

namespace penvale::content_policy {

// Named by img-src, served by nobody.
inline constexpr std::string_view asset_origin = "https://asset.penvale.localhost";

// Directives joined by "; ", sources by single blanks.
inline constexpr std::string_view policy =
    "default-src 'self'; "
    "img-src 'self' data: asset: https://asset.penvale.localhost; "
    "style-src 'self' 'unsafe-inline'; "
    "script-src 'self'";

}  // namespace penvale::content_policy
