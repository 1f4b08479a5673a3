#pragma once

// How a model service's refusal (an HTTP status outside 2xx) becomes the user's message. Every request to a
// provider that fails this way goes through `api_error`, so the same status always reads the same.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/json.h"

namespace velmora {

// What the provider said about its refusal: the value at "/error/message", else the body's top-level
// "message". When the value found is no text, or there is none, `fallback` stands in. A non-text value at
// "/error/message" hides the top-level member: the provider did answer in the error shape, just not usefully.
std::string provider_error_detail(const Json& body, std::string_view fallback);

// The user's sentence for a refused request: a fixed text for the statuses users can act on, then the
// provider's detail ("服务返回了未知错误" when it gave none). Always a Message.
AppError api_error(std::uint16_t status, const Json& body);

}  // namespace velmora
