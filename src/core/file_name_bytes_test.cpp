/*
 * Checks the byte-limited cut on three-byte, four-byte and ASCII characters and on a broken
 * sequence.
 */
#include "core/file_name_bytes.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(TakeBytesOfWholeCharacters, NeverCutsInsideACharacter) {
  struct Case {
    std::string_view text;
    std::size_t max_bytes;
    std::string_view kept;
  };
  // With a limit of 7, two three-byte characters take 6 and a third would need 9. The unfinished
  // F0 9F 8E counts as one step too, so a limit of 2 keeps nothing of it.
  const Case cases[] = {
      {"视频作品", 7, "视频"}, {"视频作品", 6, "视频"}, {"视频作品", 2, ""},  {"a🎬b", 4, "a"},
      {"a🎬b", 5, "a🎬"},      {"ab", 5, "ab"},         {"ab", 0, ""},          {"\xF0\x9F\x8E" "ab", 2, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(take_bytes_of_whole_characters(c.text, c.max_bytes), c.kept) << c.text << " " << c.max_bytes;
  }
}

}  // namespace
}  // namespace velmora
