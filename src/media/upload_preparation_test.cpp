#include "media/upload_preparation.h"

#include <gtest/gtest.h>

#include <random>

#include "imaging/image_codec.h"
#include "support/image_fixtures.h"
#include "support/media_fixtures.h"

namespace velmora {
namespace {

constexpr std::size_t kEightMiB = 8u * 1024u * 1024u;

MediaReference image_reference(std::string name, std::string path) {
  return testing::media_reference(std::move(name), std::move(path), "image");
}

// Noise compresses badly, so a quality-100 JPEG of it is large and any lower quality makes it smaller.
Image noise_image(std::uint32_t width, std::uint32_t height, ColourType colour = ColourType::Rgb) {
  Image image = filled_image(width, height, 0, colour);
  std::mt19937 random(7);
  for (std::size_t at = 0; at < image.rgba.size(); ++at) {
    image.rgba[at] = (at % 4 == 3 && !image.has_alpha()) ? 255 : static_cast<std::uint8_t>(random());
  }
  return image;
}

Image decoded(const std::string& bytes) { return decode_upload_image(bytes).value(); }

TEST(UploadPreparation, SmartModeReencodesOnlyLargeImagesWithoutExemption) {
  // A 3000 × 2000 JPEG over 8 MiB is re-encoded at quality 95 at its own size.
  const std::string large_jpeg = *encode_jpeg(noise_image(3000, 2000), 100);
  ASSERT_GT(large_jpeg.size(), kEightMiB);
  const auto large = prepare_upload(image_reference("photo.jpeg", "/in/photo.jpeg"), large_jpeg, "smart");
  ASSERT_TRUE(large);
  EXPECT_TRUE(large->optimized);
  EXPECT_EQ(large->originalSize, large_jpeg.size());
  EXPECT_LT(large->bytes.size(), large_jpeg.size());
  EXPECT_EQ(large->fileName, "photo.jpg");
  EXPECT_EQ(large->contentType, "image/jpeg");
  EXPECT_EQ(decoded(large->bytes).width, 3000u);

  // The same bytes under a .PNG path are exempt (the extension is compared in lower case) and never decoded.
  const auto png_named = prepare_upload(image_reference("photo.jpeg", "/in/photo.PNG"), large_jpeg, "smart");
  EXPECT_FALSE(png_named->optimized);
  EXPECT_EQ(png_named->bytes, large_jpeg);

  // Exactly 8 MiB and exactly 4096 pixels stay; one byte more is re-encoded.
  std::string at_limit = *encode_jpeg(noise_image(4096, 40), 100);
  at_limit.resize(kEightMiB, '\0');  // bytes after the end marker are not part of the picture
  EXPECT_FALSE(prepare_upload(image_reference("a.jpg", "/in/a.jpg"), at_limit, "smart")->optimized);
  EXPECT_TRUE(prepare_upload(image_reference("a.jpg", "/in/a.jpg"), at_limit + '\0', "smart")->optimized);

  // A small picture with a longer side over 4096 is fitted into 4096 × 4096.
  const std::string wide = *encode_jpeg(noise_image(4100, 100), 100);
  const auto fitted = prepare_upload(image_reference("wide.jpg", "/in/wide.jpg"), wide, "smart");
  ASSERT_TRUE(fitted->optimized);
  EXPECT_EQ(decoded(fitted->bytes).width, 4096u);
  EXPECT_EQ(decoded(fitted->bytes).height, 100u);

  // A picture with alpha is exempt however large: here a WebP strip beyond 4096 pixels.
  const std::string alpha_webp = testing::lossless_webp(noise_image(4200, 8, ColourType::Rgba));
  const auto with_alpha = prepare_upload(image_reference("strip.webp", "/in/strip.webp"), alpha_webp, "smart");
  EXPECT_FALSE(with_alpha->optimized);
  EXPECT_EQ(with_alpha->contentType, "image/webp");

  // Any other mode text takes the smart branch without the two exemptions.
  const auto unknown_mode = prepare_upload(image_reference("strip.webp", "/in/strip.png"), alpha_webp, "turbo");
  ASSERT_TRUE(unknown_mode->optimized);
  EXPECT_EQ(unknown_mode->fileName, "strip.png");
  EXPECT_EQ(unknown_mode->contentType, "image/png");
  EXPECT_EQ(decoded(unknown_mode->bytes).width, 4096u);
}

TEST(UploadPreparation, FastModeReencodesEveryImageAndDropsWhatIsNotSmaller) {
  const std::string sharp = *encode_jpeg(noise_image(1000, 800), 100);
  const auto smaller = prepare_upload(image_reference("p.jpg", "/in/p.jpg"), sharp, "fast");
  ASSERT_TRUE(smaller->optimized);
  EXPECT_EQ(decoded(smaller->bytes).width, 1000u);
  // The same picture stored at a low quality grows at 88, so it goes unchanged.
  const std::string coarse = *encode_jpeg(noise_image(1000, 800), 30);
  const auto unchanged = prepare_upload(image_reference("p.jpg", "/in/p.jpg"), coarse, "fast");
  EXPECT_FALSE(unchanged->optimized);
  EXPECT_EQ(unchanged->bytes, coarse);
  EXPECT_EQ(unchanged->originalSize, coarse.size());

  // A WebP with alpha becomes a PNG fitted into 2048 × 2048, named after the reference.
  const std::string alpha_webp = testing::lossless_webp(noise_image(2100, 1050, ColourType::Rgba));
  const auto png = prepare_upload(image_reference("photo.final.webp", "/in/x.webp"), alpha_webp, "fast");
  ASSERT_TRUE(png->optimized);
  EXPECT_EQ(png->fileName, "photo.final.png");
  EXPECT_EQ(png->contentType, "image/png");
  const Image fitted = decoded(png->bytes);
  EXPECT_EQ(fitted.width, 2048u);
  EXPECT_EQ(fitted.height, 1024u);
  EXPECT_TRUE(fitted.has_alpha());

  // A picture carrying an EXIF quarter turn is sent upright.
  const std::string turned = testing::with_jpeg_exif(*encode_jpeg(noise_image(300, 200), 100),
                                                     testing::exif_orientation_block(6));
  const auto upright = prepare_upload(image_reference(".hidden", "/in/.hidden"), turned, "fast");
  ASSERT_TRUE(upright->optimized);
  EXPECT_EQ(upright->fileName, ".hidden.jpg");
  EXPECT_EQ(decoded(upright->bytes).width, 200u);
  EXPECT_EQ(decoded(upright->bytes).height, 300u);

  // What cannot be decoded goes as it is.
  const std::string cut = sharp.substr(0, sharp.size() * 4 / 5);
  const auto damaged = prepare_upload(image_reference("p.jpg", "/in/p.jpg"), cut, "fast");
  EXPECT_FALSE(damaged->optimized);
  EXPECT_EQ(damaged->bytes, cut);
}

TEST(UploadPreparation, OriginalUploadCorrectsNameAndTypeFromTheContent) {
  const std::string png = *encode_png(filled_image(2, 2, 0xFFFFFFFF, ColourType::Rgb));
  const std::string jpeg = *encode_jpeg(filled_image(2, 2, 0xFFFFFFFF, ColourType::Rgb), 80);
  struct Case {
    MediaReference reference;
    std::string bytes;
    std::string file_name, content_type;
  };
  const Case cases[] = {
      {image_reference("photo.jpg", "/in/photo.jpg"), png, "photo.png", "image/png"},
      {image_reference("photo.JPEG", "/in/photo.JPEG"), jpeg, "photo.JPEG", "image/jpeg"},
      {image_reference("photo", "/in/photo"), jpeg, "photo.jpg", "image/jpeg"},
      {image_reference("", "/in/x"), png, "reference.png", "image/png"},
      {testing::media_reference("clip.mov", "/in/CLIP.MOV", "video"), "....", "clip.mov", "video/quicktime"},
      // Only images are recognised by content: a video named .png keeps its name and the path's type.
      {testing::media_reference("a.png", "/in/a.m4a", "audio"), png, "a.png", "audio/mp4"},
  };
  for (const Case& c : cases) {
    for (std::string_view mode : {"original", "smart"}) {
      const auto prepared = prepare_upload(c.reference, c.bytes, mode);
      ASSERT_TRUE(prepared);
      EXPECT_EQ(prepared->fileName, c.file_name) << c.reference.name << " " << mode;
      EXPECT_EQ(prepared->contentType, c.content_type) << c.reference.name;
      EXPECT_EQ(prepared->bytes, c.bytes);
      EXPECT_EQ(prepared->originalSize, c.bytes.size());
      EXPECT_FALSE(prepared->optimized);
    }
  }
}

TEST(UploadPreparation, AnImageReferenceThatIsNoPictureIsRefusedInEveryMode) {
  const std::pair<std::string_view, std::string> cases[] = {
      {"notes.png", "这是一段文字，不是图片。\n"},
      {"anim.gif", "GIF89a...."},
      {"empty.jpg", ""},
      {"page.webp", "<!DOCTYPE html><html></html>"},
  };
  for (const auto& [name, bytes] : cases) {
    for (std::string_view mode : {"original", "smart", "fast"}) {
      const auto prepared = prepare_upload(image_reference(std::string(name), "/in/" + std::string(name)), bytes, mode);
      ASSERT_FALSE(prepared) << name << " " << mode;
      EXPECT_EQ(prepared.error().message, "文件内容不是 JPG、PNG 或 WEBP 图片") << name;
    }
  }
}

TEST(UploadPreparation, FileNamesAndContentTypes) {
  for (auto [name, extension, expected] : {std::tuple<std::string_view, std::string_view, std::string_view>{
                                               "photo.final.webp", "jpg", "photo.final.jpg"},
                                           {".hidden", "jpg", ".hidden.jpg"},
                                           {"dir/sub/shot.PNG", "jpg", "shot.jpg"},
                                           {"", "png", "reference.png"},
                                           {"a/..", "png", "reference.png"},
                                           {"bad\xff.jpg", "png", "reference.png"},
                                           {"海边.final.png", "jpg", "海边.final.jpg"}}) {
    EXPECT_EQ(upload_file_name(name, extension), expected) << name;
  }
  for (auto [path, type] : {std::pair<std::string_view, std::string_view>{"a.JPG", "image/jpeg"},
                            {"a.jpeg", "image/jpeg"}, {"a.png", "image/png"}, {"a.webp", "image/webp"},
                            {"a.mp4", "video/mp4"}, {"a.M4V", "video/mp4"}, {"a.mov", "video/quicktime"},
                            {"a.mp3", "audio/mpeg"}, {"a.wav", "audio/wav"}, {"a.m4a", "audio/mp4"},
                            {"a.aac", "audio/aac"}, {"a.gif", "application/octet-stream"},
                            {".png", "application/octet-stream"}, {"png", "application/octet-stream"},
                            {"dir.png/clip", "application/octet-stream"}, {"", "application/octet-stream"}}) {
    EXPECT_EQ(media_content_type(path), type) << path;
  }
}

}  // namespace
}  // namespace velmora
