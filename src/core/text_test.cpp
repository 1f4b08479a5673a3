/*
 * Checks the text helpers mostly through tables of named cases, each run through several functions
 * so that their answers must agree. The inputs concentrate on boundaries: malformed and truncated
 * sequences, the edges of the well-formed ranges, and characters that look like white space or
 * letters but are not treated as such. Malformed input is written as hex escapes, byte by byte.
 */
#include "core/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

TEST(WhiteSpace, IsExactlyTheTwentyFiveCodePoints) {
  const std::vector<char32_t> expected = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                          0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                          0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                                          0x2029, 0x202F, 0x205F, 0x3000};
  std::vector<char32_t> found;
  // Tries every value up to U+10FFFF, surrogates included, so an extra match fails as surely as a
  // missing one. The ascending order lets `found` be compared directly with the sorted list.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (is_white_space(c)) found.push_back(c);
  }
  EXPECT_EQ(found, expected);
}

TEST(Trim, RemovesUnicodeWhiteSpaceOnly) {
  struct Case {
    const char* name;
    std::string text;
    std::string trimmed;
    std::string start_trimmed;
    std::string end_trimmed;
  };
  // The last case ends in E3 80, the first two bytes of U+3000 (E3 80 80). Being incomplete, they
  // form a malformed step and are kept.
  const std::vector<Case> cases = {
      {"empty", "", "", "", ""},
      {"ascii", " \t a b \r\n", "a b", "a b \r\n", " \t a b"},
      {"ideographic space", "\u3000标题\u3000", "标题", "标题\u3000", "\u3000标题"},
      {"next line and nbsp", "\u0085\u00A0x\u00A0\u0085", "x", "x\u00A0\u0085", "\u0085\u00A0x"},
      {"byte order mark is not white space", "\uFEFFx\uFEFF", "\uFEFFx\uFEFF", "\uFEFFx\uFEFF", "\uFEFFx\uFEFF"},
      {"zero width space is not white space", "\u200Bx", "\u200Bx", "\u200Bx", "\u200Bx"},
      {"inner white space kept", "a\u3000b", "a\u3000b", "a\u3000b", "a\u3000b"},
      {"only white space", " \u2003\u3000 ", "", "", ""},
      {"malformed byte stops trimming", " \xFF ", "\xFF", "\xFF ", " \xFF"},
      {"lead byte of a white space without its tail", "x\xE3\x80", "x\xE3\x80", "x\xE3\x80", "x\xE3\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim(c.text), c.trimmed) << c.name;
    EXPECT_EQ(trim_start(c.text), c.start_trimmed) << c.name;
    EXPECT_EQ(trim_end(c.text), c.end_trimmed) << c.name;
    EXPECT_EQ(is_blank(c.text), c.trimmed.empty()) << c.name;
  }
}

TEST(Utf8, ValidityCountAndLossyFollowTheMaximalSubpartRule) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
    std::size_t code_points;
    std::string lossy;
  };
  const std::string fffd = "\uFFFD";
  // The counts follow from where decoding gives up. In E0 80 AF the second byte is outside A0 to
  // BF, so E0 stands alone and 80 and AF follow as separate steps: three in all. In F0 9F 8E "x"
  // the first three bytes are a valid start, so they count as one.
  const std::vector<Case> cases = {
      {"ascii", "abc", true, 3, "abc"},
      {"chinese and emoji", "视频🎬", true, 3, "视频🎬"},
      {"largest code point", "\xF4\x8F\xBF\xBF", true, 1, "\xF4\x8F\xBF\xBF"},
      {"lone continuation", "a\x80z", false, 3, "a" + fffd + "z"},
      {"overlong two bytes", "\xC0\xAF", false, 2, fffd + fffd},
      {"overlong three bytes", "\xE0\x80\xAF", false, 3, fffd + fffd + fffd},
      {"surrogate", "\xED\xA0\x80", false, 3, fffd + fffd + fffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, 4, fffd + fffd + fffd + fffd},
      {"truncated four bytes is one subpart", "\xF0\x9F\x8E" "x", false, 2, fffd + "x"},
      {"truncated at the end", "a\xE8\xA7", false, 2, "a" + fffd},
      {"invalid lead bytes", "\xF5\xFF", false, 2, fffd + fffd},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.name;
    EXPECT_EQ(code_point_count(c.text), c.code_points) << c.name;
    EXPECT_EQ(lossy_utf8(c.text), c.lossy) << c.name;
    EXPECT_TRUE(is_valid_utf8(lossy_utf8(c.text))) << c.name;
  }
}

TEST(Utf8, DecodesCodePoints) {
  EXPECT_EQ(decode_utf8_step("\u00E9", 0).code_point, U'\u00E9');
  // Offset 1 is the first byte of U+3000, just after the one-byte "x".
  EXPECT_EQ(decode_utf8_step("x\u3000", 1).code_point, U'\u3000');
  EXPECT_EQ(decode_utf8_step("\U0001F3AC", 0).code_point, U'\U0001F3AC');
}

TEST(TakeCodePoints, CutsOnCodePointBoundaries) {
  EXPECT_EQ(take_code_points("视频作品", 2), "视频");
  EXPECT_EQ(take_code_points("a🎬b", 2), "a🎬");
  EXPECT_EQ(take_code_points("ab", 5), "ab");
  EXPECT_EQ(take_code_points("ab", 0), "");
  // The literal is split because a hex escape swallows all hex digits after it, and "a" is one.
  // The truncated three bytes count as the first code point and "a" as the second, so only "b" is
  // cut.
  EXPECT_EQ(take_code_points("\xF0\x9F\x8E" "ab", 2), "\xF0\x9F\x8E" "a");
}

TEST(AsciiCase, OnlyAsciiLettersChangeCase) {
  EXPECT_EQ(to_ascii_lowercase("Content-Type: ÄÉ视频 Z@[`"), "content-type: ÄÉ视频 z@[`");
  EXPECT_TRUE(equals_ignoring_ascii_case("Content-TYPE", "content-type"));
  EXPECT_FALSE(equals_ignoring_ascii_case("content-type", "content-typ"));
  // The second bytes, 0x84 and 0xA4, differ by 0x20 just as "A" and "a" do, so folding that set
  // this bit on any byte would wrongly make the two equal.
  EXPECT_FALSE(equals_ignoring_ascii_case("\xC3\x84", "\xC3\xA4"));  // Ä and ä
  EXPECT_FALSE(equals_ignoring_ascii_case("@", "`"));                 // one apart from "A" and "a"
}

}  // namespace
}  // namespace velmora
