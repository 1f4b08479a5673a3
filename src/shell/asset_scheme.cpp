/*
 * Answers WebKit's requests for the page scheme out of one heap-allocated state, which holds the
 * assets, the policy text and the POST handler. `serve` gets that state with each request and
 * picks the answer: a POST from the page's own address is handed on whole, a readable request is
 * looked up among the assets, and the rest get a 404. Whoever takes a POST must finish it, which
 * `answer_page_request` does through the same `finish` that sends the files, so both kinds of
 * answer share their headers apart from the policy.
 */
#include "shell/asset_scheme.h"

#include <cstring>
#include <string>

#include "shell/page_assets.h"

namespace velmora {
namespace {

struct SchemeState {
  PageAssets assets;
  std::string policy;
  PagePostHandler posts;
};

// `policy` empty: an answer to a request of the page itself, which carries no document.
void finish(WebKitURISchemeRequest* request, std::string_view policy, unsigned status, std::string_view mime_text,
            std::string bytes) {
  // The view may lack a terminating zero, which the C calls below need.
  const std::string mime(mime_text);
  // WebKit reads the stream after this function has returned, so the bytes move into a heap string
  // that the GBytes deletes with its last reference; nothing is copied.
  auto* held = new std::string(std::move(bytes));
  GBytes* body = g_bytes_new_with_free_func(held->data(), held->size(),
                                            [](gpointer data) { delete static_cast<std::string*>(data); }, held);
  const auto size = static_cast<gint64>(g_bytes_get_size(body));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  // The stream holds its own reference to the bytes, as the response does to the stream further
  // down.
  g_bytes_unref(body);

  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Headers set here replace the ones the response builds itself, the content type among them; without it
  // "nosniff" makes WebKit drop the stylesheet.
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  if (!policy.empty()) soup_message_headers_append(headers, "Content-Security-Policy", std::string(policy).c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Referrer-Policy", "no-referrer");
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& state = *static_cast<const SchemeState*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // A request without a method counts as readable: it fails the POST test below and is served like
  // a GET.
  const bool readable = !method || std::strcmp(method, "GET") == 0 || std::strcmp(method, "HEAD") == 0;
  const bool own = uri && is_own_page_uri(uri);
  // With no handler set, a POST goes on to the next test, where it is not readable and gets the
  // 404.
  if (own && method && std::strcmp(method, "POST") == 0 && state.posts) {
    state.posts(request);
    return;
  }
  if (!own || !readable) {
    finish(request, state.policy, 404, "text/plain; charset=utf-8", "not found");
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto file = state.assets.find(path ? path : "/");
  if (!file) {
    finish(request, state.policy, 404, "text/plain; charset=utf-8", "not found");
    return;
  }
  finish(request, state.policy, 200, file->mime_type, std::move(file->bytes));
}

}  // namespace

void answer_page_request(WebKitURISchemeRequest* request, unsigned status, std::string_view mime, std::string bytes) {
  finish(request, {}, status, mime, std::move(bytes));
}

void register_page_scheme(WebKitWebContext* context, const PageSources& sources, PagePostHandler posts) {
  // The context owns the state from the registration on and deletes it through the destroy
  // callback, so `serve` may use the raw pointer whenever it is called.
  auto* state = new SchemeState{PageAssets(), content_security_policy(sources), std::move(posts)};
  const std::string scheme(kPageScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, state,
                                         [](gpointer data) { delete static_cast<SchemeState*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace velmora
