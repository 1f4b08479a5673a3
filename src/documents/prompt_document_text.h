#pragma once

// Plain-text prompt documents, and the UTF-16 decoding the binary workbook formats share with them.

#include <string>
#include <string_view>

namespace velmora {

enum class ByteOrder { LittleEndian, BigEndian };

// UTF-16 as UTF-8: an unpaired surrogate becomes U+FFFD and an odd final byte is ignored.
std::string utf16_to_utf8(std::string_view bytes, ByteOrder order);

// Appends one code point as UTF-8 (U+FFFD for a surrogate or a value past U+10FFFF).
void append_utf8(std::string& out, char32_t code_point);

// A text file's bytes as UTF-8, by its byte-order mark (UTF-8, UTF-16 either order) or, without one, as UTF-8
// when valid and otherwise as GBK with four-byte GB 18030 sequences, malformed sequences becoming U+FFFD.
std::string decode_plain_text(std::string_view bytes);

}  // namespace velmora
