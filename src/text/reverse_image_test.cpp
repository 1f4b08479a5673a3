/*
 * Runs pictures made in memory through the still-image intake and checks what is refused, what
 * passes untouched and what is re-encoded. Refusals and the untouched case go through real files
 * in a temporary folder, because path checks are part of them; the fitting cases hand PNG bytes
 * straight to prepare_reverse_image and decode the answer to measure it. Refusal texts are
 * compared word for word, so rewording a message in the intake means changing it here too.
 */
#include "text/reverse_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "imaging/image_codec.h"
#include "support/image_fixtures.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

using testing::pattern_image;

// Random pixels barely compress, which is how a picture of modest dimensions gets a PNG above the
// byte limit. The fixed seed gives the same picture on each run.
Image noise_image(std::uint32_t width, std::uint32_t height, ColourType colour) {
  Image image = filled_image(width, height, 0x000000ff, colour);
  std::mt19937 random(7);
  for (std::size_t i = 0; i < image.rgba.size(); ++i) {
    // Byte 3 of each pixel is alpha; an Rgb picture keeps it at 255 and stays opaque, while Rgba
    // gets random alpha.
    image.rgba[i] = (i % 4 == 3 && colour == ColourType::Rgb) ? 255 : static_cast<std::uint8_t>(random());
  }
  return image;
}

class ReverseImageTest : public ::testing::Test {
 protected:
  std::string put(const std::string& name, std::string_view bytes) {
    const auto path = folder_.path() / name;
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is used.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  Result<PreparedImage> read(const std::string& path) { return read_validated_reverse_image(path); }

  testing::TempFolder folder_{"velmora-reverse-image"};
};

TEST_F(ReverseImageTest, RefusesWhatIsNotASoundPictureFile) {
  const std::string sized = (folder_.path() / "big.jpg").string();
  std::ofstream(sized, std::ios::binary) << "\xFF\xD8\xFF";
  // One byte over 30 MiB (31,457,280). The JPEG signature at the front leaves the size as the
  // reason to refuse.
  std::filesystem::resize_file(sized, 31'457'281);
  std::filesystem::create_directory(folder_.path() / "folder");
  struct Case {
    std::string path;
    std::string_view message;
  };
  const Case cases[] = {
      {"  \t", "反推素材路径为空。"},
      {(folder_.path() / "missing.png").string(), "反推素材不存在或无法访问。"},
      {(folder_.path() / "folder").string(), "反推素材路径不是普通文件。"},
      {put("empty.png", ""), "反推图片为空或超过 30MB。"},
      {sized, "反推图片为空或超过 30MB。"},
      {put("note.jpg", "just some text"), "反推素材不是可识别的图片文件。"},
      {put("anim.png", "GIF89a\x01\x00\x01\x00"), "反推素材格式不受支持；仅支持 JPEG、PNG 和 WebP。"},
      {put("bitmap.png", "BM\x00\x00\x00\x00"), "反推素材格式不受支持；仅支持 JPEG、PNG 和 WebP。"},
  };
  for (const Case& c : cases) {
    const auto read_back = read(c.path);
    ASSERT_FALSE(read_back) << c.path;
    EXPECT_EQ(app_error_text(read_back.error()), c.message) << c.path;
  }
  // 20,000 × 100 is just 2,000,000 pixels, fewer than the 4000 × 3000 picture accepted below, so
  // the width is what counts here. The message goes on after the colon, hence the prefix check.
  const auto too_wide = read(put("wide.png", encode_png(pattern_image(20'000, 100)).value()));
  ASSERT_FALSE(too_wide);
  EXPECT_TRUE(app_error_text(too_wide.error()).starts_with("反推素材不是有效图片或尺寸过大：")) << app_error_text(too_wide.error());
}

TEST_F(ReverseImageTest, APictureThatFitsComesBackByteForByteFromTheTrimmedPath) {
  const std::string webp = testing::lossless_webp(pattern_image(64, 48));
  const auto prepared = read("  " + put("small.webp", webp) + " ");
  ASSERT_TRUE(prepared) << app_error_text(prepared.error());
  EXPECT_EQ(prepared->mimeType, "image/webp");
  EXPECT_EQ(prepared->bytes, webp);
}

TEST_F(ReverseImageTest, FitsSizeAreaAndBytes) {
  struct Case {
    Image image;
    std::uint32_t width;
    std::uint32_t height;
    std::string_view mime_type;
  };
  // Worked sizes: 1920 × 1080 scales by 0.8. 1536 × 1536 has 2,359,296 pixels, and the root of
  // 1,500,000 is about 1224.7. 4000 × 3000 scales by about 0.3536 to the box, then 1060 × 4 / 3
  // gives 1413. 1800 × 600 scales by 1536 / 1800.
  const Case cases[] = {
      {pattern_image(1920, 1080), 1536, 864, "image/jpeg"},     // the longer side wins
      {pattern_image(1536, 1536), 1224, 1224, "image/jpeg"},    // the area wins
      {pattern_image(4000, 3000), 1413, 1060, "image/jpeg"},    // box 1414 × 1060, aspect kept
      {pattern_image(1800, 600, ColourType::Rgba), 1536, 512, "image/png"},  // alpha stays PNG
  };
  for (const Case& c : cases) {
    const auto prepared = prepare_reverse_image(encode_png(c.image).value(), "image/png");
    ASSERT_TRUE(prepared) << app_error_text(prepared.error());
    EXPECT_EQ(prepared->mimeType, c.mime_type);
    const Image decoded = decode_upload_image(prepared->bytes).value();
    EXPECT_EQ(decoded.width, c.width);
    EXPECT_EQ(decoded.height, c.height);
  }
}

TEST_F(ReverseImageTest, AFileTooLargeToSendIsReencodedUntilItFits) {
  // 1200 × 900 is within both the side and the area limits, so the encoded size alone forces the
  // re-encoding.
  for (ColourType colour : {ColourType::Rgb, ColourType::Rgba}) {
    const std::string png = encode_png(noise_image(1200, 900, colour)).value();
    // Guards the premise: a smaller PNG would be returned as it is and the test would prove
    // nothing.
    ASSERT_GT(png.size(), 1'000'000u);
    const auto prepared = prepare_reverse_image(png, "image/png");
    ASSERT_TRUE(prepared) << app_error_text(prepared.error());
    EXPECT_LE(prepared->bytes.size(), 1'000'000u);
    EXPECT_EQ(prepared->mimeType, colour == ColourType::Rgba ? "image/png" : "image/jpeg");
  }
}

}  // namespace
}  // namespace velmora
