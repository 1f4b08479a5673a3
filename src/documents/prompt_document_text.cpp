/*
 * Turns bytes of uncertain encoding into UTF-8. A byte-order mark is removed and names the
 * encoding; bytes without one are kept if they are valid UTF-8 and otherwise go through ICU as
 * GBK. The UTF-16 path and a successful GBK conversion both end in utf16_to_utf8, which joins
 * surrogate pairs and passes code points one by one to append_utf8, where lone surrogates are
 * replaced.
 */
#include "documents/prompt_document_text.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <bit>
#include <memory>
#include <vector>

#include "core/text.h"

namespace velmora {

void append_utf8(std::string& out, char32_t c) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // The three bytes carry 4, 6 and 6 bits: U+63D0 becomes E6 8F 90.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string utf16_to_utf8(std::string_view bytes, ByteOrder order) {
  // Reads two bytes without a bounds check, so the position must belong to a whole unit; the loop
  // ensures this by counting bytes.size() / 2 units, which also drops an odd last byte.
  const auto unit_at = [&](std::size_t at) -> char16_t {
    const auto first = static_cast<unsigned char>(bytes[at]), second = static_cast<unsigned char>(bytes[at + 1]);
    return order == ByteOrder::LittleEndian ? static_cast<char16_t>(first | second << 8)
                                            : static_cast<char16_t>(first << 8 | second);
  };
  std::string out;
  out.reserve(bytes.size());
  const std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t unit = unit_at(2 * i);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      const char16_t low = unit_at(2 * i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        // The extra step of i consumes the low half; a high half without a partner falls through,
        // and the unit after it is decoded on its own.
        append_utf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    append_utf8(out, unit);  // a lone surrogate turns into U+FFFD there
  }
  return out;
}

namespace {

// GBK as the web reads it: ICU's GB 18030 tables, with the single byte 0x80 as the euro sign (as Windows code page
// 936 has it) and every other malformed sequence as one U+FFFD.
void gbk_to_unicode_callback(const void*, UConverterToUnicodeArgs* args, const char* bytes, int32_t length,
                             UConverterCallbackReason reason, UErrorCode* error) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close and clone need nothing from us
  const UChar replacement = length == 1 && static_cast<unsigned char>(bytes[0]) == 0x80 ? 0x20AC : 0xFFFD;
  *error = U_ZERO_ERROR;
  // The error has to be cleared before this call, because ICU would otherwise skip the write and
  // end the conversion at the malformed bytes.
  ucnv_cbToUWriteUChars(args, &replacement, 1, 0, error);
}

std::string decode_gbk(std::string_view bytes) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open("gb18030", &status), &ucnv_close);
  if (U_FAILURE(status)) return lossy_utf8(bytes);
  // ICU functions do nothing once status holds a failure, so the single check after the conversion
  // covers this call too.
  ucnv_setToUCallBack(converter.get(), gbk_to_unicode_callback, nullptr, nullptr, nullptr, &status);
  // Each byte gives at most one UTF-16 unit (four-byte sequences give two), so this is always room enough.
  std::vector<UChar> units(bytes.size() + 1);
  UChar* target = units.data();
  const char* source = bytes.data();
  // Passing true for the flush argument marks the end of the input, so a sequence cut off there
  // reaches the callback instead of staying pending in the converter.
  ucnv_toUnicode(converter.get(), &target, units.data() + units.size(), &source, bytes.data() + bytes.size(), nullptr,
                 true, &status);
  if (U_FAILURE(status)) return lossy_utf8(bytes);
  const std::size_t produced = static_cast<std::size_t>(target - units.data());
  static_assert(std::endian::native == std::endian::little, "ICU's units are read as little-endian bytes");
  return utf16_to_utf8(std::string_view(reinterpret_cast<const char*>(units.data()), produced * 2),
                       ByteOrder::LittleEndian);
}

}  // namespace

std::string decode_plain_text(std::string_view bytes) {
  // Marks come first: a UTF-8 mark is itself valid UTF-8 and would otherwise stay in the text as
  // U+FEFF.
  if (bytes.starts_with("\xEF\xBB\xBF")) return lossy_utf8(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) return utf16_to_utf8(bytes.substr(2), ByteOrder::LittleEndian);
  if (bytes.starts_with("\xFE\xFF")) return utf16_to_utf8(bytes.substr(2), ByteOrder::BigEndian);
  // This must precede GBK, which would also accept many valid UTF-8 sequences and turn them into
  // other characters.
  if (is_valid_utf8(bytes)) return std::string(bytes);
  return decode_gbk(bytes);
}

}  // namespace velmora
