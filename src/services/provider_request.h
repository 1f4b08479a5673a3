#pragma once

// The start of every request to a model service: method, URL and the key in the header its protocol expects.
// The caller adds a body and further headers and sends it through the one shared client.

#include <string>
#include <string_view>

#include "core/http_client.h"

namespace velmora {

// The request carries the key, so the client follows no redirect for it: a 3xx answer reaches the caller like
// any other status instead of taking the key to the host the answer names. No body and no time-out of its own.
HttpRequest provider_json_request(HttpMethod method, std::string url, std::string_view protocol, std::string_view key);

}  // namespace velmora
