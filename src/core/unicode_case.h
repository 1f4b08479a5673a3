#pragma once

// Case rules that need the full Unicode tables (ICU); the ASCII-only ones are in core/text.h.

#include <string>
#include <string_view>

namespace velmora {

// Full Unicode lower case (the root locale's rules, so a letter may change its length: "İ" becomes "i̇"), for
// user text compared without regard to case. Malformed UTF-8 is read as U+FFFD.
std::string to_unicode_lowercase(std::string_view text);

}  // namespace velmora
