#pragma once

// Who the program is: the names and version it shows and the identifier that names its
// per-user objects (data directory, single-instance lock and socket).

#include <string_view>

namespace penvale::identity {

inline constexpr std::string_view product_name = "Penvale";
inline constexpr std::string_view main_executable_name = "Penvale";
inline constexpr std::string_view authors = "Penvale";
inline constexpr std::string_view company = "lorvanti";
inline constexpr std::string_view version = "0.2.1";
inline constexpr unsigned version_major = 0;
inline constexpr unsigned version_minor = 2;
inline constexpr unsigned version_patch = 1;
inline constexpr std::string_view identifier = "com.lorvanti.penvale";
inline constexpr std::string_view description = "A fast local Markdown/TXT editor";
inline constexpr std::string_view package_name = "penvale";

// Installed desktop entry and theme icon (see packaging/CMakeLists.txt).
inline constexpr std::string_view desktop_file = "penvale.desktop";
inline constexpr std::string_view icon_name = "penvale";

}  // namespace penvale::identity
