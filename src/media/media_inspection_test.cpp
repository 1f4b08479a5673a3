/*
 * Exercises inspect_media against real files in a temporary folder, from the path list to the
 * references or the first failure. The fixture writes a small head and stretches the file to the
 * wanted size, and it turns each result into one string, so tables of cases can compare successes
 * and failures alike. The tests cover the kind taken from the extension, the order of the checks,
 * the leading bytes asked of images, the size limits at and just past their edge, and paths that
 * are links, folders or repeats.
 */
#include "media/media_inspection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "core/fs.h"
#include "core/text.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

constexpr std::uint64_t MiB = 1'048'576;
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

// GoogleTest builds a new fixture object for each test, so files made in one test are not in the
// folder of another.
class MediaInspection : public ::testing::Test {
 protected:
  // A file of `size` bytes, beginning as a PNG picture where the name says it is an image; sparse, so gigabyte
  // limits cost nothing.
  std::string file(std::string_view name, std::uint64_t size = 10, std::string_view content = "") {
    const fs::path path = folder_.path() / name;
    const std::string extension = to_ascii_lowercase(path.extension().string());
    // Given no content, these names get the PNG signature even when they end in .jpg or .webp;
    // inspect_media accepts that, since it asks for a usable picture and not for one matching the
    // extension.
    const bool image = extension == ".png" || extension == ".jpg" || extension == ".jpeg" || extension == ".webp";
    EXPECT_TRUE(write_file_atomically(path, content.empty() && image ? kPngSignature : content));
    // The size can only grow the file: "short.png" asks for 0 bytes but keeps its 2 bytes of
    // content.
    fs::resize_file(path, std::max<std::uint64_t>(size, fs::file_size(path)));
    return path.string();
  }
  std::string text(const Result<std::vector<MediaReference>>& result) {
    return result ? "ok" : app_error_text(result.error());
  }
  TempFolder folder_;
};

TEST_F(MediaInspection, KindsComeFromTheExtensionWhateverItsCase) {
  const auto result = inspect_media({file("Photo.JPEG"), file("clip.MOV"), file("voice.M4A"), file("archive.tar.mp4")},
                                    std::nullopt);
  ASSERT_TRUE(result) << text(result);
  ASSERT_EQ(result->size(), 4u);
  const std::pair<std::string_view, std::string_view> expected[] = {
      {"Photo.JPEG", "image"}, {"clip.MOV", "video"}, {"voice.M4A", "audio"}, {"archive.tar.mp4", "video"}};
  for (std::size_t i = 0; i < 4; ++i) {
    const MediaReference& reference = (*result)[i];
    EXPECT_EQ(reference.name, expected[i].first);
    EXPECT_EQ(reference.kind, expected[i].second);
    EXPECT_EQ(reference.size, 10u);
    EXPECT_EQ(reference.path, (folder_.path() / expected[i].first).string());
    // A UUID in text form is 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(reference.id.size(), 36u);
    EXPECT_FALSE(reference.alias || reference.role || reference.previewRequired);
  }
  EXPECT_TRUE(inspect_media({}, 100).value().empty());
}

TEST_F(MediaInspection, RefusesInTheOrderMetadataExtensionSize) {
  struct Case {
    std::vector<std::string> paths;
    std::optional<std::uint64_t> max_video_mb;
    std::string message;
  };
  // Both absent and of an unsupported extension, so the file error expected below shows that
  // metadata is read before the extension is judged.
  const std::string missing = (folder_.path() / "gone.gif").string();
  // huge.webm is over every limit yet is refused for its format, so the extension comes before the
  // size. The video limit is clamped to 50..2048: 4096 becomes 2048, while 10 and 0 become 50. It
  // does not touch the fixed limits of 30 for images and 50 for audio. The explicit length 6 keeps
  // the NUL inside "a\0.png", which a plain literal would cut to "a".
  const Case cases[] = {
      {{file(".mp4")}, std::nullopt, "不支持的素材格式：.mp4"},
      {{file("clip.")}, std::nullopt, "不支持的素材格式：clip."},
      {{file("anim.gif")}, std::nullopt, "不支持的素材格式：anim.gif"},
      {{missing}, std::nullopt, "文件操作失败：No such file or directory"},
      {{""}, std::nullopt, "文件操作失败：No such file or directory"},
      {{std::string("a\0.png", 6)}, std::nullopt, "文件操作失败：Invalid argument"},
      {{file("huge.webm", 4096 * MiB)}, std::nullopt, "不支持的素材格式：huge.webm"},
      {{file("v100.mp4", 100 * MiB + 1)}, 100, "v100.mp4 超过 100MB 的素材限制。"},
      {{file("v2048.mp4", 2048 * MiB + 1)}, 4096, "v2048.mp4 超过 2048MB 的素材限制。"},
      {{file("v50.mp4", 50 * MiB + 1)}, 10, "v50.mp4 超过 50MB 的素材限制。"},
      {{file("v0.mp4", 50 * MiB + 1)}, 0, "v0.mp4 超过 50MB 的素材限制。"},
      {{file("big.png", 40 * MiB)}, 4096, "big.png 超过 30MB 的素材限制。"},
      {{file("long.wav", 50 * MiB + 1)}, 4096, "long.wav 超过 50MB 的素材限制。"},
      {{file("a.png"), file("b.png"), file("c.txt"), file("d.png"), file("e.png")}, std::nullopt,
       "不支持的素材格式：c.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(inspect_media(c.paths, c.max_video_mb)), c.message) << c.paths[0];
}

TEST_F(MediaInspection, AnImageIsKnownByItsFirstBytesNotItsName) {
  struct Case {
    std::string path;
    std::string message;
  };
  // A folder has a size and an image extension, but its head is read only from a regular file, so
  // it is refused.
  const std::string named_image_folder = (folder_.path() / "album.png").string();
  fs::create_directory(named_image_folder);
  const Case cases[] = {
      {file("notes.png", 10, "这只是一段文字\n"), "不支持的素材格式：notes.png"},
      {file("page.JPG", 10, "<!DOCTYPE html>"), "不支持的素材格式：page.JPG"},
      {file("anim.webp", 10, "GIF89a"), "不支持的素材格式：anim.webp"},
      {file("short.png", 0, "\x89P"), "不支持的素材格式：short.png"},
      {named_image_folder, "不支持的素材格式：album.png"},
      {file("photo.png", 10, "\xff\xd8\xff\xe0"), "ok"},  // a JPEG under another picture name is still a picture
      {file("real.webp", 16, "RIFF\x10\x01\x01\x01WEBPVP8 "), "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(inspect_media({c.path}, std::nullopt)), c.message) << c.path;
}

TEST_F(MediaInspection, ASizeEqualToTheLimitPasses) {
  // The limit is inclusive: 100 * 1,048,576 = 104,857,600 bytes passes, and one byte more fails in
  // the table above.
  EXPECT_TRUE(inspect_media({file("exact.mp4", 100 * MiB)}, 100));
  EXPECT_TRUE(inspect_media({file("exact.png", 30 * MiB)}, std::nullopt));
  EXPECT_TRUE(inspect_media({file("exact.mov", 50 * MiB)}, std::nullopt));
}

TEST_F(MediaInspection, LinksFoldersAndRepeatedPaths) {
  const std::string target = file("target.png", 1234);
  const fs::path link = folder_.path() / "link.png";
  fs::create_symlink(target, link);
  // Leading bytes are checked for images alone, so a folder with a video extension is accepted as
  // a video.
  fs::create_directory(folder_.path() / "album.mp4");
  fs::create_directory(folder_.path() / "album");

  const auto result = inspect_media({link.string(), (folder_.path() / "album.mp4").string(), target, target}, {});
  ASSERT_TRUE(result) << text(result);
  // A link keeps its own name and path, while the size is that of its target.
  EXPECT_EQ((*result)[0].name, "link.png");
  EXPECT_EQ((*result)[0].path, link.string());
  EXPECT_EQ((*result)[0].size, 1234u);
  EXPECT_EQ((*result)[1].kind, "video");
  // A folder's size depends on the file system, so it is compared with what stat reports here, not
  // with a constant.
  struct stat folder_info {};
  ASSERT_EQ(::stat((folder_.path() / "album.mp4").c_str(), &folder_info), 0);
  EXPECT_EQ((*result)[1].size, static_cast<std::uint64_t>(folder_info.st_size));
  // Repeats are not merged: each occurrence gets its own reference and id.
  EXPECT_NE((*result)[2].id, (*result)[3].id);
  EXPECT_EQ(text(inspect_media({(folder_.path() / "album").string()}, {})), "不支持的素材格式：album");
}

}  // namespace
}  // namespace velmora
