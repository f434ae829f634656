/*
 * Serves every real packaged file through packaged_pages and checks its recorded size and media
 * type. Queries, percent-encoded names and missing files are resolved as the page expects. Only
 * HTML documents get a content policy, ending with the four script hashes.
 */
#include "shell/packaged_pages.hpp"

#include <gtest/gtest.h>

#include "packaging/page_files.hpp"

namespace penvale::shell {
namespace {

// Replaces each '-' with "%2D", so "/assets/index-x.js" becomes "/assets/index%2Dx.js", and
// serving it shows the name was decoded.
std::string percent_encode_hyphens(std::string_view path) {
  std::string out;
  for (const char c : path) out += c == '-' ? std::string("%2D") : std::string(1, c);
  return out;
}

// Finds the entry script by its name pattern; nullptr if absent, which the test asserts against.
const page_files::PageFile* entry_script() {
  for (const auto& file : page_files::files)
    if (file.path.starts_with("/assets/index-") && file.path.ends_with(".js")) return &file;
  return nullptr;
}

TEST(PackagedPages, ServesEveryFileWithItsMediaTypeAndOnlyTheDocumentWithAPolicy) {
  const PageSource pages = packaged_pages();
  for (const auto& file : page_files::files) {
    const auto response = serve_page_file(pages, file.path);
    ASSERT_TRUE(response) << file.path;
    EXPECT_EQ(response->path, file.path);
    // The body is compared with served_size, the size recorded for the served file.
    EXPECT_EQ(response->body.size(), file.served_size) << file.path;
    EXPECT_EQ(response->media_type, file.media_type) << file.path;
    // A policy is present exactly for paths ending in ".html".
    EXPECT_EQ(response->content_security_policy.has_value(), file.path.ends_with(".html"))
        << file.path;
  }
}

TEST(PackagedPages, AnswersTheOriginQueriesPercentEncodingAndMissingFiles) {
  const PageSource pages = packaged_pages();
  const auto* script = entry_script();
  ASSERT_NE(script, nullptr);
  const struct {
    std::string request;
    std::string_view served;
  } cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html?x=1#top", "/index.html"},
      {"/assets/missing.js", "/index.html"},
      {percent_encode_hyphens(script->path), script->path},
  };
  // A missing asset falls back to "/index.html" rather than failing.
  for (const auto& c : cases) EXPECT_EQ(serve_page_file(pages, c.request)->path, c.served);
}

TEST(PackagedPages, TheDocumentPolicyListsTheFourScriptHashesInScriptSrc) {
  const auto response = serve_page_file(packaged_pages(), "/");
  ASSERT_TRUE(response && response->content_security_policy);
  std::string script_src = "script-src 'self'";
  // Builds "script-src 'self'" followed by each hash, each after a space, in list order.
  for (const auto hash : page_files::script_hashes) (script_src += ' ') += hash;
  const std::string& policy = *response->content_security_policy;
  EXPECT_TRUE(policy.ends_with("; " + script_src)) << policy;
  EXPECT_NE(policy.find("; style-src 'self' 'unsafe-inline'; "), std::string::npos) << policy;
  // The policy begins with default-src and img-src and ends with script-src.
  EXPECT_TRUE(policy.starts_with("default-src 'self'; img-src 'self' data: asset: https://"))
      << policy;
  EXPECT_EQ(page_files::script_hashes.size(), 4u);
}

}  // namespace
}  // namespace penvale::shell
