#pragma once

// Every message the image store shows, spelled exactly as the page expects them.

namespace penvale::images::messages {

// Storing
inline constexpr const char* kEmptyOrTooLarge = "图片为空或超过20 MB";
inline constexpr const char* kUnrecognisedFormat =
    "无法识别图片，只支持PNG/JPEG/GIF/WebP/BMP/AVIF原图";
inline constexpr const char* kLinkedFolder = "图片目录是链接，未写入";
inline constexpr const char* kNameTaken = "同名图片不完整，未覆盖原文件";

// Pasting from the clipboard: the page's own texts for an image file it refuses
inline constexpr const char* kClipboardImageTooLarge = "图片超过20 MB，未插入";
inline constexpr const char* kUnsupportedClipboardImage = "支持 PNG/JPEG/GIF/WebP/BMP 图片";

// Fetching
inline constexpr const char* kUnsupportedAddress = "仅支持HTTP/HTTPS或内嵌原图";
inline constexpr const char* kInlineWithoutComma = "内嵌图片地址无效";
inline constexpr const char* kInlineBadHeaderOrSize = "内嵌图片格式或大小无效";
inline constexpr const char* kInlineUndecodable = "内嵌图片无法解码";
inline constexpr const char* kOverFetchLimit = "图片超过本次保存限额";
inline constexpr const char* kDownloadFailed = "图片下载失败（可能需要登录或禁止外链）";
inline constexpr const char* kDownloadIncomplete = "图片下载不完整";

// Folder setting
inline constexpr const char* kInvalidFolder = "目录无效";
inline constexpr const char* kNulInFolder = "目录含有空字符（NUL），无效";

// Local image data
inline constexpr const char* kInvalidImagePath = "图片路径无效";
inline constexpr const char* kNulInImagePath = "图片路径含有空字符（NUL），无效";
inline constexpr const char* kUnsupportedImageType = "不支持该图片格式";
inline constexpr const char* kImageTooLarge = "图片超过20 MB";

}  // namespace penvale::images::messages
