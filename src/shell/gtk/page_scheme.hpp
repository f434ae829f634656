#pragma once

#include <webkit2/webkit2.h>

#include "shell/answer_texts.hpp"
#include "shell/page_service.hpp"
#include "shell/request_uploads.hpp"

namespace penvale::shell {

// The page origin: a custom scheme served from the packaged page files.
inline constexpr const char* kPageScheme = "penvale";
inline constexpr const char* kPageOrigin = "penvale://localhost";
inline constexpr const char* kPageUrl = "penvale://localhost/index.html";

// What the scheme serves: the page files and the texts that answers send beside their JSON;
// and what it receives: the texts that requests send beside theirs.
struct PageSchemeContent {
  const PageSource* pages;
  AnswerTexts* texts;
  RequestUploads* uploads;
};

// Registers the scheme on `context` (secure and CORS-enabled, so that modules, fetches and
// local storage work) with `content` behind it, which must outlive `context`.
void register_page_scheme(WebKitWebContext* context, const PageSchemeContent& content);

// True for a URL of the page origin.
bool is_page_url(const char* url);

}  // namespace penvale::shell
