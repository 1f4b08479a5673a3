/*
 * Lower-cases UTF-8 text by decoding it into an ICU string, mapping that in place and encoding it
 * back.
 */
#include "core/unicode_case.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>


namespace velmora {

std::string to_unicode_lowercase(std::string_view text) {
  icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the result the same on every machine; Turkish rules, for one, would turn
  // "I" into a dotless "ı".
  unicode.toLower(icu::Locale::getRoot());
  std::string lowered;
  unicode.toUTF8String(lowered);
  return lowered;
}

}  // namespace velmora
