#pragma once

// Text helpers for UTF-8 strings. Limits everywhere count code points, not bytes, and "blank" means empty after
// trimming the 25 Unicode White_Space code points, so a title of ideographic spaces (U+3000) is blank too.

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// Exactly the code points with the Unicode White_Space property. U+FEFF (the byte order mark) and U+200B are not
// among them.
bool is_white_space(char32_t code_point);

// One step of decoding: a well-formed sequence gives its code point; a malformed one is the longest start of a
// well-formed sequence found there (at least one byte), the "maximal subpart" that becomes one U+FFFD.
struct Utf8Step {
  char32_t code_point = 0;  // U+FFFD for a malformed step
  std::size_t length = 0;   // bytes consumed, at least 1
  bool well_formed = false;
};

// Decodes the step that starts at byte `at` (which must be below text.size()).
Utf8Step decode_utf8_step(std::string_view text, std::size_t at);

std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
std::string_view trim(std::string_view text);

bool is_blank(std::string_view text);

// Counts code points; each malformed subpart counts as one, as it would after lossy_utf8.
std::size_t code_point_count(std::string_view text);

bool is_valid_utf8(std::string_view text);

// The text with each malformed subpart replaced by U+FFFD.
std::string lossy_utf8(std::string_view text);

// Appends the step that starts at byte `at` (below text.size()) the way lossy_utf8 does, for writers that treat
// some bytes in their own way; answers the number of bytes read.
std::size_t append_lossy_utf8_step(std::string& out, std::string_view text, std::size_t at);

// The text with the ASCII letters A to Z made lower case and every other byte unchanged: for identifiers and
// model ids, whose comparisons ignore the case of ASCII letters only.
std::string to_ascii_lowercase(std::string_view text);
char to_ascii_lowercase(char c);

// Whether the two texts are the same once ASCII letters are lower-cased: header names, schemes, host names.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// The first `count` code points (the whole text when it has fewer).
std::string take_code_points(std::string_view text, std::size_t count);

// Every occurrence of `from` replaced by `to` in one left-to-right pass, as a replace-all does: text that a
// replacement joins or brings in is not searched again. An empty `from` leaves the text as it is.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

}  // namespace velmora
