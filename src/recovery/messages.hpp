#pragma once

// Every message of the recovery drafts, exactly as the user sees it.
namespace penvale::recovery::messages {

inline constexpr const char* kTooManyDrafts = "恢复标签数量超过100";
inline constexpr const char* kDraftsTooLarge = "恢复内容超过128 MB";
inline constexpr const char* kDraftsUnreadable = "恢复记录无法读取，原文件保留，请勿删除";

}  // namespace penvale::recovery::messages
