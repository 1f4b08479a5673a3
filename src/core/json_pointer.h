#pragma once

// Reading a value out of a provider's answer by an RFC 6901 pointer. Providers and relays wrap the same member
// in different envelopes, so the readers try a fixed list of pointers; none of them may throw on an answer of
// an unexpected shape.

#include <string_view>

#include "core/json.h"

namespace velmora {

// The value `pointer` names inside `root`, or nullptr. A token is a member name inside an object and a decimal
// index inside an array; "~0" and "~1" stand for "~" and "/". "" names the root itself.
const Json* json_pointer_value(const Json& root, std::string_view pointer);

}  // namespace velmora
