#pragma once

#include "core/json.h"

namespace velmora {

// The value with the members of every object, at any depth, in ascending byte order of their keys: request
// bodies the program builds are sent that way whatever order they were assembled in.
Json with_sorted_keys(const Json& value);

}  // namespace velmora
