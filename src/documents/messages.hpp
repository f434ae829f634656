/*
 * Constant message texts that the document functions pass to fail() when they refuse a path, a
 * file, a read or a save; each is a pointer to a string literal, so every use shares one copy and
 * nothing is owned.
 */
#pragma once

// Every message of the document store, exactly as the user sees it.
namespace penvale::documents::messages {

inline constexpr const char* kMissingFolder = "缺少目标目录";
inline constexpr const char* kTooManyTempFiles = "too many temporary files exist";

inline constexpr const char* kNotADocumentPath = "仅支持绝对路径下的 .md / .markdown / .txt 文件";
inline constexpr const char* kInvalidFilePath = "文件路径无效";
inline constexpr const char* kNulInPath = "文件路径含有空字符（NUL），无效";
inline constexpr const char* kInvalidFileName = "文件名无效";
inline constexpr const char* kSymbolicLink = "不通过符号链接写入文档，请打开实际文件";
inline constexpr const char* kNotOpen = "文档未打开";

// The 32 MB in this text and in kTextTooLarge matches kMaxDocumentBytes (33554432 bytes);
// open_document returns it both for the metadata size and for a read that gets more than that many
// bytes.
inline constexpr const char* kFileTooLarge = "文件超过32 MB，请使用专用大文件工具";
inline constexpr const char* kUtf16Incomplete = "UTF-16文件不完整，未打开以避免损坏文字";
inline constexpr const char* kUtf16Invalid = "UTF-16包含无效字符，原文件保留";
inline constexpr const char* kUnknownEncoding = "无法可靠读取文件编码，原文件保留";

inline constexpr const char* kOpenInOtherTab = "该路径已被另一标签打开，未覆盖文件";
// kOriginalMissing, kTargetExists and kChangedOnDisk are refusals of save_document_file, checked
// in that order after kOpenInOtherTab.
inline constexpr const char* kOriginalMissing = "CONFLICT：原文件已被移动或删除，请另存为";
inline constexpr const char* kTargetExists = "目标文件已存在，请重新确认另存为";
inline constexpr const char* kChangedOnDisk =
    "CONFLICT：磁盘文件已经变化，未覆盖；请重新读取或另存为";
inline constexpr const char* kGbkUnmappable = "原GBK编码无法表示新字符，请另存为UTF-8文件";

inline constexpr const char* kTooManyPaths = "一次最多打开100个文件";
inline constexpr const char* kTextTooLarge = "文档超过32 MB，未写入";

}  // namespace penvale::documents::messages
