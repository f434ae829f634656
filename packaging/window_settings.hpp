#pragma once

// The one window of the program and how its web view is set up. Everything not listed is
// the toolkit's default: native frame, resizable, visible and focused at creation, placed by
// the window manager, not always on top.

#include <string_view>

namespace penvale::window_settings {

inline constexpr std::string_view label = "main";
inline constexpr std::string_view title = "Penvale";  // the page replaces it once loaded
// The document the window loads, relative to the page origin.
inline constexpr std::string_view page = "index.html";

// Logical pixels.
inline constexpr int width = 1180;
inline constexpr int height = 780;
inline constexpr int min_width = 720;
inline constexpr int min_height = 480;

// The page has its own zoom: Ctrl+wheel and Ctrl+plus/minus must not zoom the web view.
inline constexpr bool web_view_zoom_keys = false;
// Not private: the page's local storage (its preferences) outlives the run.
inline constexpr bool private_browsing = false;
// File drops from other programs reach the page only as window drag events.
inline constexpr bool native_file_drop = true;

}  // namespace penvale::window_settings
