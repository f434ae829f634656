#pragma once

// Every message of the host shell and command bridge, exactly as the user sees it.
namespace penvale::app::messages {

// Start-up (each ends the start).
inline constexpr const char* kMissingTestDataDir = "missing test data directory";
inline constexpr const char* kTestDataNotIsolated =
    "Test data must be isolated in task temporary directory";
inline constexpr const char* kUnknownDataFolder = "unknown path: the user's data folder is not set";
inline constexpr const char* kUnknownImageFolder =
    "unknown path: neither the Pictures nor the Documents folder is set";

// External links.
inline constexpr const char* kSchemeNotAllowed = "仅允许HTTP/HTTPS链接";
inline constexpr const char* kInvalidLink = "链接无效";

// The default-program button, when the desktop cannot find this program's entry.
inline constexpr const char* kNotInstalled =
    "Penvale 尚未安装（未找到 penvale.desktop），请先安装再设为默认打开工具";

}  // namespace penvale::app::messages
