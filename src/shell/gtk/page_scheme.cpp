/*
 * Serves the custom page scheme to WebKit from memory. It serves bundled page files under the page
 * origin and answer texts, and it takes upload POSTs that carry large request texts. `serve` is
 * the single scheme handler and checks text and upload addresses before page files. A request
 * finishes with a 200 response streamed from an owned string, a 413 for an upload refused with a
 * message, or a not-found error. `register_page_scheme` also marks the scheme secure and
 * CORS-enabled, and `is_page_url` tests whether a URL belongs to the page origin.
 */
#include "shell/gtk/page_scheme.hpp"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace penvale::shell {
namespace {

// Every refusal looks the same to the page: a not-found I/O error, whatever the cause.
void finish_with_error(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not a page file");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Hands the string to a memory stream without copying it; the GBytes deletes the string when its
// last reference goes.
GInputStream* stream_of(std::string body) {
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer text) { delete static_cast<std::string*>(text); },
      owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  return stream;
}

// The origin of the document that asks: its Origin header, else the web view's page.
std::string requester_of(WebKitURISchemeRequest* request) {
  // A request with an Origin header is judged by that header alone, even when the view shows the
  // page.
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* origin = soup_message_headers_get_one(headers, "Origin")) return origin;
  }
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  if (view != nullptr && is_page_url(webkit_web_view_get_uri(view))) return kPageOrigin;
  // Empty when neither applies, and `receive_upload` then refuses the request.
  return {};
}

void serve_text(WebKitURISchemeRequest* request, AnswerTexts& texts, std::string_view uri) {
  // A text that is unknown, or not given to this requester, becomes not-found.
  auto text = texts.take(uri, requester_of(request));
  if (!text) {
    finish_with_error(request);
    return;
  }
  const auto size = static_cast<gint64>(text->size());
  GInputStream* stream = stream_of(std::move(*text));
  WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(answer, 200, "OK");
  webkit_uri_scheme_response_set_content_type(answer, "application/octet-stream");
  // The content type is set both on the response and among the headers the page reads; `no-store`
  // keeps the text out of the engine's cache.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "application/octet-stream");
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", kPageOrigin);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(answer, headers);
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
}

// The whole body of a request, or nothing when it is larger than `limit` or unreadable. The
// engine hands it over in memory: reading it is one copy, and fitting it to its size one more.
std::optional<std::string> body_of(WebKitURISchemeRequest* request, std::size_t limit) {
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  // A request without a body counts as an empty body, not as a failure.
  if (body == nullptr) return std::string();
  std::string bytes;
  constexpr std::size_t kChunk = 4 * 1024 * 1024;
  bool complete = false;
  for (;;) {
    const std::size_t at = bytes.size();
    // Checked before each read, so at most one chunk past `limit` is read. With a 10 MB limit and
    // a longer body, for example, reads reach 4, 8 and 12 MB, then 12 > 10 stops the loop.
    if (at > limit) break;
    bytes.resize(at + kChunk);
    gsize read = 0;
    if (!g_input_stream_read_all(body, bytes.data() + at, kChunk, &read, nullptr, nullptr)) break;
    bytes.resize(at + read);
    // A short read means the stream has ended. The body is complete only if it still fits, so a
    // 10.5 MB body under a 10 MB limit fails here.
    if (read < kChunk) {
      complete = bytes.size() <= limit;
      break;
    }
  }
  g_object_unref(body);
  if (!complete) return std::nullopt;
  return bytes;
}

void receive_upload(WebKitURISchemeRequest* request, RequestUploads& uploads,
                    std::string_view uri) {
  const std::string requester = requester_of(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // Uploads are accepted only as POSTs from the page origin.
  if (method == nullptr || std::string_view(method) != "POST" || requester != kPageOrigin) {
    finish_with_error(request);
    return;
  }
  auto body = body_of(request, RequestUploads::kMaxWaitingUploadBytes);
  // An oversized or unreadable body becomes a failure with an empty message.
  const Status received = body ? uploads.receive(uri, requester, *body) : fail("");
  // Only a failure without a message becomes not-found; one with a message is answered below.
  if (!received && received.message().empty()) {
    finish_with_error(request);
    return;
  }
  // A call its command refuses anyway hears the command's message at once.
  std::string message = received ? std::string() : received.message();
  const auto size = static_cast<gint64>(message.size());
  GInputStream* stream = stream_of(std::move(message));
  WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  // A successful upload is answered with an empty body.
  if (received)
    webkit_uri_scheme_response_set_status(answer, 200, "OK");
  else
    webkit_uri_scheme_response_set_status(answer, 413, "Content Too Large");
  webkit_uri_scheme_response_set_content_type(answer, "text/plain; charset=utf-8");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", kPageOrigin);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(answer, headers);
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& content = *static_cast<const PageSchemeContent*>(data);
  const PageSource& source = *content.pages;
  const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  // Text and upload addresses are matched first, so they are never looked up as page files.
  if (content.texts->is_text_url(uri)) {
    serve_text(request, *content.texts, uri);
    return;
  }
  if (content.uploads->is_upload_url(uri)) {
    receive_upload(request, *content.uploads, uri);
    return;
  }
  // A URI must equal the origin or continue with '/', '?' or '#'. A host that merely starts with
  // the same text is refused.
  const std::string_view origin = kPageOrigin;
  // Only the page origin has files; any other host of the scheme has none.
  if (!uri.starts_with(origin) ||
      (uri.size() > origin.size() && std::strchr("/?#", uri[origin.size()]) == nullptr)) {
    finish_with_error(request);
    return;
  }
  // The part after the origin is passed on as it stands, with its leading slash, query or
  // fragment; the bare origin gives an empty path.
  auto response = serve_page_file(source, uri.substr(origin.size()));
  if (!response) {
    finish_with_error(request);
    return;
  }
  const auto size = static_cast<gint64>(response->body.size());
  GInputStream* stream = stream_of(std::move(response->body));

  WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(answer, 200, "OK");
  webkit_uri_scheme_response_set_content_type(answer, response->media_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The page reads these headers as a fetch answer: the media type belongs among them.
  soup_message_headers_append(headers, "Content-Type", response->media_type.c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", kPageOrigin);
  // The policy header is sent only when the page file has one.
  if (response->content_security_policy)
    soup_message_headers_append(headers, "Content-Security-Policy",
                                response->content_security_policy->c_str());
  webkit_uri_scheme_response_set_http_headers(answer, headers);
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
}

}  // namespace

// WebKit keeps a pointer to `content`, not a copy, so it must outlive the context. The const_cast
// only fits the callback's data type, and `serve` reads the content as const.
void register_page_scheme(WebKitWebContext* context, const PageSchemeContent& content) {
  webkit_web_context_register_uri_scheme(context, kPageScheme, serve,
                                         const_cast<PageSchemeContent*>(&content), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Marked secure and CORS-enabled so the Access-Control-Allow-Origin headers set in the responses
  // take effect for the page's fetches.
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

// Uses the same origin test as `serve`: null is false, and the origin must be the whole URL or be
// followed by '/', '?' or '#'.
bool is_page_url(const char* url) {
  if (url == nullptr) return false;
  const std::string_view text = url;
  const std::string_view origin = kPageOrigin;
  return text.starts_with(origin) &&
         (text.size() == origin.size() || std::strchr("/?#", text[origin.size()]) != nullptr);
}

}  // namespace penvale::shell
