#pragma once

// File names are limited in bytes, not characters: 255 on every common file system, where a title of sixty
// four-byte characters already takes 240. Names the program composes are cut to fit, never inside a character.

#include <cstddef>
#include <string_view>

namespace velmora {

// The most bytes a file name may have on the file systems users keep their work on.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// The longest start of the text that has at most `max_bytes` bytes and ends on a character boundary (a cut
// inside a character would leave a name that is not text).
std::string_view take_bytes_of_whole_characters(std::string_view text, std::size_t max_bytes);

}  // namespace velmora
