#pragma once

// The one form of a model service's base URL in which two addresses are compared before a key is sent: parsed,
// with the scheme and host in lower case, a default port left out and every trailing "/" removed. Only plain
// http and https addresses qualify; one that carries credentials, a query or a fragment is refused, since a key
// sent there could end up somewhere the user did not mean.

#include <string>
#include <string_view>

#include "core/error.h"

namespace velmora {

Result<std::string> validated_model_service_base_url(std::string_view base_url);

}  // namespace velmora
