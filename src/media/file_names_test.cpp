/*
 * Checks the naming rules through tables of input and expected output. The cases concentrate on
 * the order of the cleaning steps and on names at the edge of having a stem or an extension. No
 * file is created, as the functions work on text alone.
 */
#include "media/file_names.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

std::string repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(SanitizeFilename, ReplacesTrimsCutsAndNeverNamesAFolderStep) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // The first case has nine refused characters and expects nine underscores. U+0085 counts as a
  // control character, so it becomes "_" too. Seventy three-byte characters are cut to sixty,
  // which is 180 bytes.
  const Case cases[] = {
      {"a\"*/:<>?\\|b", "a_________b"},
      {std::string("x\x01y\x7f", 4) + "\u0085z", "x_y__z"},
      {"\tname", "_name"},                          // control characters are replaced before trimming
      {"\u3000 海边 \u3000", "海边"},                  // any Unicode white space is trimmed
      {"report. . ..", "report"},                   // trailing dots and spaces go
      {"..", std::string(kUnnamedWork)},
      {".", std::string(kUnnamedWork)},
      {"   ", std::string(kUnnamedWork)},
      {"a.b/", "a.b_"},
      {repeat("海", 70), repeat("海", 60)},           // 60 code points, not 60 bytes
      {repeat("a", 59) + " b", repeat("a", 59) + " "},  // cut after the trailing rule
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_filename(c.input), c.expected) << c.input;
}

TEST(FileNameParts, LastComponentStemAndExtension) {
  struct Case {
    std::string_view path;
    std::optional<std::string_view> name;
    std::string_view stem;  // of the name, when there is one
    std::optional<std::string_view> extension;
  };
  // An extension of "" and an absent one are different expectations: "clip." has the first, ".png"
  // the second.
  const Case cases[] = {
      {"..", std::nullopt, "", std::nullopt},
      {".", std::nullopt, "", std::nullopt},
      {"", std::nullopt, "", std::nullopt},
      {"/", std::nullopt, "", std::nullopt},
      {"a/b/..", std::nullopt, "", std::nullopt},
      {"a.b/", "a.b", "a", "b"},
      {"a/.", "a", "a", std::nullopt},
      {".png", ".png", ".png", std::nullopt},
      {"海边.final.png", "海边.final.png", "海边.final", "png"},
      {"/x/archive.tar.mp4", "archive.tar.mp4", "archive.tar", "mp4"},
      {"clip.", "clip.", "clip", ""},
      {"a/b.c.png", "b.c.png", "b.c", "png"},
  };
  for (const auto& c : cases) {
    const auto name = path_file_name(c.path);
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(path_extension(c.path), c.extension) << c.path;
    // A stem exists only for a path with a last component, so the stem column is unused in the
    // other rows.
    if (name) {
      EXPECT_EQ(file_name_stem(*name), c.stem) << c.path;
    }
  }
}

// ".png" is all stem and "png" has no dot, so neither has an extension to look up and both get the
// general type.
TEST(MediaContentType, FollowsTheExtensionWhateverItsCase) {
  EXPECT_EQ(media_content_type("/a/Photo.JPEG"), "image/jpeg");
  EXPECT_EQ(media_content_type("clip.MOV"), "video/quicktime");
  EXPECT_EQ(media_content_type("voice.m4a"), "audio/mp4");
  EXPECT_EQ(media_content_type("anim.gif"), "application/octet-stream");
  EXPECT_EQ(media_content_type(".png"), "application/octet-stream");
  EXPECT_EQ(media_content_type("png"), "application/octet-stream");
}

}  // namespace
}  // namespace velmora
