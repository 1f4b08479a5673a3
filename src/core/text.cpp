/*
 * Processes UTF-8 text on top of one decoder: decode_utf8_step reads the step at a byte offset,
 * and the trimming, counting, validating, repairing and cutting functions advance by the length it
 * returns. That length is at least 1, so their loops also end on malformed input, and they agree
 * on where a bad sequence stops. The trims return views into the caller's buffer and must not
 * outlive it. replace_all and the ASCII case helpers compare bytes without decoding.
 */
#include "core/text.h"

#include <algorithm>

namespace velmora {

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The allowed range of the second byte after a lead byte, per the table of well-formed sequences: the narrow
// ranges are what exclude overlong forms, surrogates and code points above U+10FFFF.
struct SecondByteRange {
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
};

// A second byte below 0xA0 after 0xE0 would encode less than U+0800, and one below 0x90 after 0xF0
// less than U+10000. After 0xED, 0xA0 would begin the surrogates at U+D800; after 0xF4, 0x90 would
// begin U+110000.
SecondByteRange second_byte_range(unsigned char lead) {
  switch (lead) {
    case 0xE0: return {0xA0, 0xBF};
    case 0xED: return {0x80, 0x9F};
    case 0xF0: return {0x90, 0xBF};
    case 0xF4: return {0x80, 0x8F};
    default: return {};
  }
}

std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  // Starts at 0xC2 because 0xC0 and 0xC1 could only spell U+0000 to U+007F, which have one-byte
  // forms.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;  // a continuation byte, C0, C1 or F5..FF cannot start a sequence
}

}  // namespace

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D:
    case 0x0020: case 0x0085: case 0x00A0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      // These 11 code points and the 14 listed above make up the 25.
      return c >= 0x2000 && c <= 0x200A;
  }
}

Utf8Step decode_utf8_step(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = sequence_length(lead);
  if (length == 1) return {lead, 1, true};
  if (length == 0) return {kReplacementCharacter, 1, false};

  // Keeps the payload bits of the lead byte: a mask of 0x1F, 0x0F or 0x07 for length 2, 3 or 4.
  // For E3 80 80 that leaves 3, and two shifts by 6 bits give 0x3000.
  char32_t code_point = lead & (0xFF >> (length + 1));
  const SecondByteRange second = second_byte_range(lead);
  for (std::size_t k = 1; k < length; ++k) {
    if (at + k >= text.size()) return {kReplacementCharacter, k, false};
    const auto byte = static_cast<unsigned char>(text[at + k]);
    const bool allowed = k == 1 ? byte >= second.low && byte <= second.high : is_continuation(byte);
    // The offending byte is not consumed, so the next step starts on it: F0 9F 8E followed by "x"
    // is one malformed step of 3 bytes, then "x".
    if (!allowed) return {kReplacementCharacter, k, false};
    code_point = (code_point << 6) | (byte & 0x3F);
  }
  return {code_point, length, true};
}

std::string_view trim_start(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const Utf8Step step = decode_utf8_step(text, at);
    if (!step.well_formed || !is_white_space(step.code_point)) break;
    at += step.length;
  }
  return text.substr(at);
}

std::string_view trim_end(std::string_view text) {
  // Decoding forwards keeps the malformed-sequence rule in one place; scanning backwards would need its own.
  std::size_t end = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Step step = decode_utf8_step(text, at);
    at += step.length;
    // `end` moves past each step that must stay, malformed ones included. For "a b " it goes to 1,
    // then 3, and the last space leaves it there.
    if (!step.well_formed || !is_white_space(step.code_point)) end = at;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

bool is_blank(std::string_view text) { return trim_start(text).empty(); }

std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) at += decode_utf8_step(text, at).length;
  return count;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Step step = decode_utf8_step(text, at);
    if (!step.well_formed) return false;
    at += step.length;
  }
  return true;
}

std::string lossy_utf8(std::string_view text) {
  std::string out;
  // A starting size, not a bound: one malformed byte grows to the three bytes of U+FFFD.
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) at += append_lossy_utf8_step(out, text, at);
  return out;
}

std::size_t append_lossy_utf8_step(std::string& out, std::string_view text, std::size_t at) {
  const Utf8Step step = decode_utf8_step(text, at);
  if (step.well_formed) {
    out.append(text.substr(at, step.length));
  } else {
    out += "\xEF\xBF\xBD";
  }
  return step.length;
}

std::string take_code_points(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t taken = 0; taken < count && at < text.size(); ++taken) at += decode_utf8_step(text, at).length;
  // Malformed steps count towards `count` but are copied unchanged, so the result is only as well
  // formed as the text.
  return std::string(text.substr(0, at));
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  // An empty `from` would match at kept_from without moving it, and the loop would never end.
  if (from.empty()) return std::string(text);
  std::string replaced;
  std::size_t kept_from = 0;
  // The search resumes behind the match in `text`, not in the output: replacing "aa" by "b" in
  // "aaa" matches at 0, then copies the remaining "a", giving "ba".
  for (auto at = text.find(from); at != std::string_view::npos; at = text.find(from, kept_from)) {
    replaced.append(text, kept_from, at - kept_from);
    replaced.append(to);
    kept_from = at + from.size();
  }
  replaced.append(text, kept_from);
  return replaced;
}

char to_ascii_lowercase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string to_ascii_lowercase(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = to_ascii_lowercase(c);
  return lowered;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Sizes are compared first because std::equal is given no end for `b` and would read past a
  // shorter one.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return to_ascii_lowercase(x) == to_ascii_lowercase(y);
         });
}

}  // namespace velmora
