/*
 * Drives serve_page_file over a small in-memory PageSource. It pins how request paths are decoded,
 * which fallbacks are tried, how media types are chosen and which responses carry the completed
 * policy. requested_file_name and complete_policy are also checked on their own.
 */
#include "shell/page_service.hpp"

#include <gtest/gtest.h>

#include <map>

#include "packaging/content_policy.hpp"
#include "shell/content_policy.hpp"

namespace penvale::shell {
namespace {

// The hashes complete_policy should append to script-src, in this order.
constexpr std::string_view kHashes[] = {"'sha256-a='", "'sha256-b='"};

// A small packaged page, one file per fallback that the service tries.
const std::map<std::string, std::string, std::less<>> kFiles = {
    {"/index.html", "<!doctype html><title>index</title>"},
    {"/assets/index-2PLVmDHs.js", "export {};"},
    {"/assets/site.css", "body{}"},
    {"/assets/icon.png", std::string("\x89PNG\r\n\x1a\n....", 12)},
    {"/about.html", "<p>about</p>"},
    {"/guide/index.html", "<p>guide</p>"},
    {"/notes.js", "\x89PNG\r\n\x1a\n"},  // content decides over the extension
};

// std::less<> lets find take the string_view without building a string; unknown paths give
// nullopt, as a missing file.
PageSource source() {
  return {[](std::string_view path) -> std::optional<std::string> {
            const auto found = kFiles.find(path);
            if (found == kFiles.end()) return std::nullopt;
            return found->second;
          },
          content_policy::policy, kHashes};
}

TEST(PageService, AnswersEveryRequestWithTheFileItNamesOrAFallback) {
  const struct {
    std::string_view request;
    std::string_view served;
  } cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/index.html?x=1#top", "/index.html"},
      {"/index.html#top?x", "/index.html"},
      {"/assets/index%2D2PLVmDHs.js", "/assets/index-2PLVmDHs.js"},
      {"/assets/index-2PLVmDHs.js/", "/assets/index-2PLVmDHs.js"},
      {"/assets/site.css?v=2", "/assets/site.css"},
      {"/about", "/about.html"},
      {"/guide", "/guide/index.html"},
      {"/guide/", "/guide/index.html"},
      {"/assets/missing.js", "/index.html"},
      {"/%ff%fe", "/index.html"},
      {"/assets/%zz.js", "/index.html"},
  };
  // "/about" gains ".html", "/guide" gains "/index.html", a trailing slash after a file is
  // dropped, and names that decode to nothing present fall back to the index.
  for (const auto& c : cases) {
    const auto response = serve_page_file(source(), c.request);
    ASSERT_TRUE(response) << c.request;
    EXPECT_EQ(response->path, c.served) << c.request;
    // The body is the file's exact bytes, including the PNG bytes with their embedded NUL.
    EXPECT_EQ(response->body, kFiles.find(c.served)->second) << c.request;
  }
}

TEST(PageService, DecodesTheRequestedName) {
  // The leading slash is removed and %20 becomes a space.
  EXPECT_EQ(requested_file_name("/assets/a%20b.js"), "assets/a b.js");
  EXPECT_EQ(requested_file_name("/%E4%B8%AD.html"), "中.html");
  // An escape that is not valid UTF-8 becomes a replacement sequence, not the raw byte.
  EXPECT_EQ(requested_file_name("/%ff.js"), "\xEF\xBF\xBD.js");
  // A "%" without two hex digits stays literal.
  EXPECT_EQ(requested_file_name("/100%"), "100%");
  // Only one leading slash is removed.
  EXPECT_EQ(requested_file_name("//a"), "/a");
  EXPECT_EQ(requested_file_name("//"), "index.html");
  // The query is cut off before decoding, so its "/b" is ignored and the empty name becomes
  // index.html.
  EXPECT_EQ(requested_file_name("/?a=/b"), "index.html");
}

TEST(PageService, SetsMediaTypesFromSignatureThenExtension) {
  const struct {
    std::string_view request;
    std::string_view type;
  } cases[] = {
      {"/", "text/html"},
      {"/assets/index-2PLVmDHs.js", "text/javascript"},
      {"/assets/site.css", "text/css"},
      {"/assets/icon.png", "image/png"},
      {"/notes.js", "image/png"},
  };
  // "/notes.js" holds PNG bytes and gets "image/png": the content signature wins over the
  // extension.
  for (const auto& c : cases)
    EXPECT_EQ(serve_page_file(source(), c.request)->media_type, c.type) << c.request;
}

TEST(PageService, OnlyPageDocumentsCarryThePolicyWithTheScriptHashes) {
  const std::string expected = "default-src 'self'; img-src 'self' data: asset: " +
                               std::string(content_policy::asset_origin) +
                               "; style-src 'self' 'unsafe-inline'; "
                               "script-src 'self' 'sha256-a=' 'sha256-b='";
  // "/about" and the fallback for a missing asset are HTML documents, so they carry the policy
  // too.
  for (const auto* request : {"/", "/about", "/assets/missing.js"})
    EXPECT_EQ(serve_page_file(source(), request)->content_security_policy, expected) << request;
  for (const auto* request : {"/assets/index-2PLVmDHs.js", "/assets/site.css", "/assets/icon.png"})
    EXPECT_FALSE(serve_page_file(source(), request)->content_security_policy) << request;
}

TEST(PageService, AnswersNothingWithoutAnIndexDocument) {
  // Without an index document there is no fallback, so even "/" gets no response.
  PageSource empty{[](std::string_view) { return std::optional<std::string>{}; }, "", {}};
  EXPECT_FALSE(serve_page_file(empty, "/"));
}

TEST(ContentPolicy, AppendsSourcesToScriptSrcWhereverItStands) {
  constexpr std::string_view sources[] = {"'sha256-x='"};
  // Hashes follow script-src's own sources wherever it stands; extra spaces are collapsed and the
  // trailing ";" dropped.
  EXPECT_EQ(complete_policy("script-src 'self';  default-src  'self' ;", sources),
            "script-src 'self' 'sha256-x='; default-src 'self'");
  // With no script-src directive, the policy stays unchanged and none is added.
  EXPECT_EQ(complete_policy("default-src 'self'", sources), "default-src 'self'");
  EXPECT_EQ(complete_policy("script-src", sources), "script-src 'sha256-x='");
}

}  // namespace
}  // namespace penvale::shell
