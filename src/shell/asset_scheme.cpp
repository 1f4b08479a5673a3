#include "shell/asset_scheme.h"

#include <cstring>
#include <string>

#include "shell/page_assets.h"

namespace velmora {
namespace {

struct SchemeState {
  PageAssets assets;
  std::string policy;
};

void finish(WebKitURISchemeRequest* request, const SchemeState& state, int status, std::string mime,
            std::string bytes) {
  auto* held = new std::string(std::move(bytes));
  GBytes* body = g_bytes_new_with_free_func(held->data(), held->size(),
                                            [](gpointer data) { delete static_cast<std::string*>(data); }, held);
  const auto size = static_cast<gint64>(g_bytes_get_size(body));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  g_bytes_unref(body);

  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Headers set here replace the ones the response builds itself, the content type among them; without it
  // "nosniff" makes WebKit drop the stylesheet.
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", state.policy.c_str());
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
  const bool readable = !method || std::strcmp(method, "GET") == 0 || std::strcmp(method, "HEAD") == 0;
  if (!uri || !is_own_page_uri(uri) || !readable) {
    finish(request, state, 404, "text/plain; charset=utf-8", "not found");
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto file = state.assets.find(path ? path : "/");
  if (!file) {
    finish(request, state, 404, "text/plain; charset=utf-8", "not found");
    return;
  }
  finish(request, state, 200, std::move(file->mime_type), std::move(file->bytes));
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, const PageSources& sources) {
  auto* state = new SchemeState{PageAssets(), content_security_policy(sources)};
  const std::string scheme(kPageScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, state,
                                         [](gpointer data) { delete static_cast<SchemeState*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace velmora
