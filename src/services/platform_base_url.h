#pragma once

// The platform address a stored session names. The page may hand over any text there, and later code sends the
// session's access token to it, so only an address that cannot leak the token in clear is kept.

#include <string>
#include <string_view>

#include "records/platform_records.h"

namespace velmora {

// Empty text stays empty (the page then uses its own built-in address). An https URL with a host and without a
// user name or password is kept as given; plain http only for a loopback host (a local test platform). Anything
// else becomes the build-time platform base URL.
std::string accepted_platform_base_url(std::string_view text);

// The address of the managed channel for a signed-in session: the session's platform address (trimmed, without
// trailing "/"), or the built-in one when the session names none. Saving settings and sending the session's token
// both go by this one answer, so a managed service that a save accepts is one its calls may reach.
std::string managed_platform_base_url(const PlatformSession& session);

}  // namespace velmora
