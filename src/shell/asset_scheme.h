#pragma once

// The custom scheme that serves the embedded page to the web view: registered secure and CORS-enabled, every
// file sent with its MIME type and the page's Content-Security-Policy.

#include <webkit2/webkit2.h>

#include "shell/page_policy.h"

namespace velmora {

void register_page_scheme(WebKitWebContext* context, const PageSources& sources);

}  // namespace velmora
