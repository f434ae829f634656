#pragma once

// The shell's own texts.
namespace penvale::shell::messages {

// Start-up failures: "Penvale failed to start: <reason>".
inline constexpr const char* kStartFailed = "Penvale failed to start: ";
inline constexpr const char* kNoThread = "unable to create thread with 8MiB stack: ";
inline constexpr const char* kContextFailed =
    "the generated application context failed during creation: ";

// A dialog answer that cannot be used as a path.
inline constexpr const char* kNotLocalFile = "所选项目不是本地文件";
inline constexpr const char* kPathNotUtf8 = "所选路径含有无法识别的字符，无法使用";

// A paste whose clipboard gives no text in time.
inline constexpr const char* kClipboardNoAnswer = "剪贴板没有响应，未粘贴";
inline constexpr const char* kClipboardTextUnread = "剪贴板中的文字未能读取，未粘贴";

}  // namespace penvale::shell::messages
