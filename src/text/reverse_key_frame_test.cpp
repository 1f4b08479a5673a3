/*
 * Checks the key-frame steps one by one, then the whole save against a real settings store.
 * Decoding and naming are tested as plain functions; writing is tested in temporary folders,
 * including a FAT one where the machine can provide it. The file tests use a fixed stamp to force
 * name clashes, while the full save takes its stamp from the clock and can be checked only by the
 * shape of the name. Folder entries are counted to show that no hidden working file stays behind.
 */
#include "text/reverse_key_frame.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/text.h"
#include "imaging/base64.h"
#include "support/storage_fixture.h"
#include "support/fat_folder.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

// Reads in binary mode so that the bytes compare exactly.
std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(KeyFrameDataUrl, DecodesStrictBase64WithinTwelveMegabytes) {
  // The six Base64 digits carry four bytes, FF D8 FF E0. value_or turns a failure into a readable
  // mismatch instead of an access to a missing value.
  EXPECT_EQ(decode_key_frame_data_url("data:image/jpeg;base64,/9j/4A==").value_or("failed"), "\xFF\xD8\xFF\xE0");
  // What comes before the comma is not examined.
  EXPECT_EQ(decode_key_frame_data_url("anything,QUJD").value_or("failed"), "ABC");
  struct Case {
    std::string data_url;
    std::string_view message;
  };
  // In order: no comma, missing padding, a line break inside the data, no data at all, and one
  // byte above the limit.
  const Case cases[] = {
      {"data:image/jpeg;base64 QUJD", "截图数据格式无效。"},
      {"data:image/jpeg;base64,QUJ", "截图数据无法解码。"},
      {"data:image/jpeg;base64,QU\nJD", "截图数据无法解码。"},
      {"data:image/jpeg;base64,", "截图为空或超过 12MB。"},
      {"data:image/jpeg;base64," + base64_encode(std::string(kMaxKeyFrameBytes + 1, 'x')), "截图为空或超过 12MB。"},
  };
  for (const Case& c : cases) {
    const auto decoded = decode_key_frame_data_url(c.data_url);
    // Only the start is printed, since the oversized URL runs to more than 16 million characters.
    ASSERT_FALSE(decoded) << c.data_url.substr(0, 40);
    EXPECT_EQ(app_error_text(decoded.error()), c.message);
  }
  // The other side of the boundary: exactly 12,582,912 bytes pass.
  EXPECT_EQ(decode_key_frame_data_url("x," + base64_encode(std::string(kMaxKeyFrameBytes, 'x')))->size(), kMaxKeyFrameBytes);
}

// The capital ".JPG" case pins the case-sensitive comparison.
TEST(KeyFrameName, AppendsJpgUnlessAlreadyThere) {
  EXPECT_EQ(key_frame_name("视频反推-3.2s"), "视频反推-3.2s.jpg");
  EXPECT_EQ(key_frame_name("frame.jpg"), "frame.jpg");
  EXPECT_EQ(key_frame_name("frame.JPG"), "frame.JPG.jpg");
}

// Three contents under one stamp and name show both the numbering, which starts at 2, and that
// earlier frames keep their bytes.
TEST(KeyFrameFile, ASecondFrameOfTheSameNameAndStampGetsACounterInsteadOfOverwriting) {
  const testing::TempFolder folder("velmora-key-frames");
  const auto first = write_new_key_frame(folder.path(), "20260101-120000123", "帧.jpg", "one");
  const auto second = write_new_key_frame(folder.path(), "20260101-120000123", "帧.jpg", "two");
  const auto third = write_new_key_frame(folder.path(), "20260101-120000123", "帧.jpg", "three");
  // Stops the test before a failed result is dereferenced below.
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(first->filename(), "20260101-120000123-帧.jpg");
  EXPECT_EQ(second->filename(), "20260101-120000123-帧-2.jpg");
  EXPECT_EQ(third->filename(), "20260101-120000123-帧-3.jpg");
  EXPECT_EQ(file_text(*first), "one");
  EXPECT_EQ(file_text(*second), "two");
  EXPECT_EQ(file_text(*third), "three");
  // Nothing else is left behind in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()), 3);
}

// Covers the placing step on a file system without hard links, where the same clash must still
// give "-2" and leave both frames intact.
TEST(KeyFrameFile, AFatDriveWithoutHardLinksTakesFramesUnderFreeNames) {
  const testing::FatFolder drive;
  // Mounting a FAT folder depends on tools of the machine, so their absence skips the test rather
  // than failing it.
  if (!drive.available()) GTEST_SKIP() << "no FAT folder here (mkfs.fat, fusefat or /dev/fuse missing)";
  const std::filesystem::path folder = drive.path();
  const auto first = write_new_key_frame(folder, "20260101-120000123", "frame.jpg", "one");
  ASSERT_TRUE(first) << app_error_text(first.error());
  const auto second = write_new_key_frame(folder, "20260101-120000123", "frame.jpg", "two");
  ASSERT_TRUE(second) << app_error_text(second.error());
  EXPECT_EQ(first->filename(), "20260101-120000123-frame.jpg");
  EXPECT_EQ(second->filename(), "20260101-120000123-frame-2.jpg");
  EXPECT_EQ(file_text(*first), "one");
  EXPECT_EQ(file_text(*second), "two");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 2);
}

// Each "𝄞" takes four bytes, so the name has 244 and would reach 264 with stamp and hyphen. Under
// a 255-byte limit the stem gets 226 bytes: 56 whole characters fill 224, and a plain byte cut
// would split the next one.
TEST(KeyFrameFile, ALongNameIsCutAtACharacterSoItFitsTheFileSystem) {
  const testing::TempFolder folder("velmora-key-frames");
  std::string name;
  for (int i = 0; i < 60; ++i) name += "𝄞";
  name += ".jpg";
  // The second round meets the first round's file, so the shortened stem must leave room for the
  // counter as well.
  for (const char* bytes : {"one", "two"}) {
    const auto written = write_new_key_frame(folder.path(), "20260101-120000123", name, bytes);
    ASSERT_TRUE(written) << app_error_text(written.error());
    const std::string file_name = written->filename().string();
    EXPECT_LE(file_name.size(), 255u);
    EXPECT_TRUE(is_valid_utf8(file_name)) << file_name;
    EXPECT_TRUE(file_name.ends_with(".jpg")) << file_name;
    EXPECT_EQ(file_text(*written), bytes);
  }
}

class SaveKeyFrameTest : public testing::StorageTest {};

TEST_F(SaveKeyFrameTest, StoresTheFrameUnderTheOutputFolderAndDescribesIt) {
  const auto output = data_dir() / "输出";
  // The spaces around the folder check that the setting is trimmed before use.
  store_settings([&](AppSettings& settings) { settings.outputDirectory = "  " + output.string() + " "; });
  const auto saved = save_video_reverse_frame(state().databases, "data:image/jpeg;base64,/9j/4A==", "视频反推-3.2s");
  ASSERT_TRUE(saved) << app_error_text(saved.error());
  const std::filesystem::path path(saved->path);
  EXPECT_EQ(path.parent_path(), output / "视频反推");
  EXPECT_TRUE(path.filename().string().ends_with("-视频反推-3.2s.jpg")) << saved->path;
  // The stamp's value is unknown here, so its length is checked against a sample of the same form.
  EXPECT_EQ(path.filename().string().size(), std::string("20260101-120000123-视频反推-3.2s.jpg").size());
  EXPECT_EQ(file_text(path), "\xFF\xD8\xFF\xE0");
  EXPECT_EQ(saved->name, "视频反推-3.2s.jpg");
  EXPECT_EQ(saved->kind, "image");
  EXPECT_EQ(saved->size, 4u);
  EXPECT_EQ(saved->role, "reference");
  EXPECT_FALSE(saved->alias);
  EXPECT_EQ(saved->id.size(), 36u);

  // A refused frame writes nothing, not even the folder.
  std::filesystem::remove_all(output);
  // "data:," has its comma but no bytes after it, so decoding refuses it before the folder would
  // be created.
  EXPECT_FALSE(save_video_reverse_frame(state().databases, "data:,", "x"));
  EXPECT_FALSE(std::filesystem::exists(output));
}

}  // namespace
}  // namespace velmora
