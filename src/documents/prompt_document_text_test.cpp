/*
 * Runs decode_plain_text over a table of byte strings, one for each way of choosing or failing an
 * encoding that matters here, and names the case that differs.
 */
#include "documents/prompt_document_text.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(PlainTextDecoding, ByMarkOrByContent) {
  const std::string chinese = "提示词";  // UTF-8
  struct Case {
    std::string_view what;
    std::string bytes;
    std::string text;
  };
  // Literals are split where a hex escape would swallow the next letter, as in "\x80" "a", and
  // strings holding a zero byte need an explicit length to keep what follows it.
  const Case cases[] = {
      {"UTF-8 without a mark", chinese, chinese},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + chinese, chinese},
      {"UTF-8 mark, then a bad byte", "\xEF\xBB\xBF" "a\xFF", "a\xEF\xBF\xBD"},
      {"UTF-16 little-endian, odd final byte ignored", std::string("\xFF\xFE\xD0\x63\x3A\x79\xCD\x8BX", 9), chinese},
      {"UTF-16 big-endian", std::string("\xFE\xFF\x63\xD0\x79\x3A\x8B\xCD", 8), chinese},
      {"UTF-16 surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
      {"UTF-16 unpaired surrogate", std::string("\xFF\xFE\x3D\xD8" "a\0", 6), "\xEF\xBF\xBD" "a"},
      {"GBK", "\xCC\xE1\xCA\xBE\xB4\xCA", chinese},
      {"GBK euro sign and a bad pair", "\x80" "a\xFF", "\xE2\x82\xAC" "a\xEF\xBF\xBD"},
      {"GB 18030 four-byte sequence", "\xCC\xE1\x81\x30\x81\x30", "提\xC2\x80"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_plain_text(c.bytes), c.text) << c.what;
}

}  // namespace
}  // namespace velmora
