#pragma once

// The platform address a stored session names. The page may hand over any text there, and later code sends the
// session's access token to it, so only an address that cannot leak the token in clear is kept.

#include <string>
#include <string_view>

namespace velmora {

// Empty text stays empty (the page then uses its own built-in address). An https URL with a host and without a
// user name or password is kept as given; plain http only for a loopback host (a local test platform). Anything
// else becomes the build-time platform base URL.
std::string accepted_platform_base_url(std::string_view text);

}  // namespace velmora
