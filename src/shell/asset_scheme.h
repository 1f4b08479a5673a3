#pragma once

// The custom scheme that serves the embedded page to the web view: registered secure and CORS-enabled, every
// file sent with its MIME type and the page's Content-Security-Policy. The page's own POSTs (the only requests
// that carry a body) go to the handler given.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "shell/page_policy.h"

namespace velmora {

using PagePostHandler = std::function<void(WebKitURISchemeRequest*)>;

void register_page_scheme(WebKitWebContext* context, const PageSources& sources, PagePostHandler posts);

// Ends a request to the scheme with this answer; on the main thread.
void answer_page_request(WebKitURISchemeRequest* request, unsigned status, std::string_view mime, std::string bytes);

}  // namespace velmora
