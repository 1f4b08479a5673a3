#pragma once

#include <string>

namespace velmora {

// A random version 4 UUID in its lower-case hyphenated form, "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx" with y one
// of 8, 9, a, b. The bits come from the kernel's random source.
std::string uuid_v4();

}  // namespace velmora
