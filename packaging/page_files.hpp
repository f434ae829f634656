#pragma once

// The editor page, built into the executable: seven files, each stored as one Brotli stream
// (RFC 7932) under its path, and the policy hashes of its four scripts. The table is generated
// at build time from page/ (page/build/build.mjs); this header is its stable face.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace penvale::page_files {

struct PageFile {
  std::string_view path;        // begins with "/": "/index.html", "/assets/…"
  std::string_view brotli;      // the stored stream (binary)
  std::string_view media_type;  // "text/html", "text/javascript", "text/css" or "image/png"
  std::size_t served_size;      // bytes once decompressed
};

inline constexpr std::size_t file_count = 7;
inline constexpr std::size_t script_count = 4;

// Every page file, in path order.
extern const std::array<PageFile, file_count> files;

// "'sha256-" + Base64 of the SHA-256 of each script file as served + "'", in file-name order:
// clipboard, index, preview, purify. script-src lists them after 'self'.
extern const std::array<std::string_view, script_count> script_hashes;

// The page document and the page icon, also found in `files`.
extern const std::string_view index_path;  // "/index.html"
extern const std::string_view icon_path;   // "/assets/icon-….png", 32 x 32

// The file stored under `path` (exact, with the leading "/"), or nullptr. One hash, one key
// comparison, no allocation.
const PageFile* find(std::string_view path);

// The served bytes of `file`; nothing when the stream does not decompress to exactly
// `served_size` bytes.
std::optional<std::string> decompress(const PageFile& file);

// The default window icon: 16 x 16 pixels, 8-bit RGBA, row by row from the top.
inline constexpr int window_icon_size = 16;
extern const std::array<std::uint8_t, window_icon_size * window_icon_size * 4> window_icon_rgba;

}  // namespace penvale::page_files
