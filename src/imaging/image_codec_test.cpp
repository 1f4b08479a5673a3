#include "imaging/image_codec.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>

#include "support/image_fixtures.h"

namespace velmora {
namespace {

using testing::exif_orientation_block;
using testing::pattern_image;
using testing::png_chunk;
using testing::png_file;
using testing::png_header;

std::uint32_t pixel_at(const Image& image, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = image.rgba.data() + image.offset(x, y);
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Lossy codecs move values a little; a colour is "the same" within this distance per channel.
bool close_to(std::uint32_t actual, std::uint32_t expected, int tolerance = 12) {
  for (int shift = 0; shift < 32; shift += 8) {
    if (std::abs(static_cast<int>((actual >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF)) > tolerance) {
      return false;
    }
  }
  return true;
}

TEST(ImageCodec, PngRoundTripKeepsPixelsAndColourType) {
  for (ColourType colour : {ColourType::Grey, ColourType::GreyAlpha, ColourType::Rgb, ColourType::Rgba}) {
    Image image = pattern_image(13, 7, colour);
    if (colour == ColourType::Grey || colour == ColourType::GreyAlpha) {
      for (std::size_t at = 0; at < image.rgba.size(); at += 4) image.rgba[at + 1] = image.rgba[at + 2] = image.rgba[at];
    }
    if (image.has_alpha()) image.rgba[3] = 0x40;
    const auto png = encode_png(image);
    ASSERT_TRUE(png) << png.error().message;
    const auto decoded = decode_upload_image(*png);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(decoded->colour, colour);
    EXPECT_EQ(decoded->rgba, image.rgba);
  }
}

TEST(ImageCodec, PngColourTypesFromHandMadeFiles) {
  // A 2 × 1 palette picture whose second entry is half transparent.
  const std::string palette = png_file(png_header(2, 1, 8, 3), std::string("\0\0\1", 3),
                                       png_chunk("PLTE", std::string("\xff\0\0\0\0\xff", 6)) + png_chunk("tRNS", "\xff\x80"));
  const auto from_palette = decode_upload_image(palette);
  ASSERT_TRUE(from_palette) << from_palette.error().message;
  EXPECT_TRUE(from_palette->has_alpha());
  EXPECT_EQ(pixel_at(*from_palette, 0, 0), 0xFF0000FFu);
  EXPECT_EQ(pixel_at(*from_palette, 1, 0), 0x0000FF80u);

  // 16-bit grey without gAMA: 0x8000 is mid grey by value (128), not re-mapped through a default gamma.
  const std::string grey16 = png_file(png_header(2, 1, 16, 0), std::string("\0\x80\x00\xff\xff", 5));
  const auto from_grey16 = decode_upload_image(grey16);
  ASSERT_TRUE(from_grey16) << from_grey16.error().message;
  EXPECT_FALSE(from_grey16->has_alpha());
  EXPECT_EQ(from_grey16->colour, ColourType::Grey);
  EXPECT_EQ(pixel_at(*from_grey16, 0, 0), 0x808080FFu);
  EXPECT_EQ(pixel_at(*from_grey16, 1, 0), 0xFFFFFFFFu);

  // An alpha channel counts even when every pixel is opaque.
  const std::string opaque_rgba = png_file(png_header(1, 1, 8, 6), std::string("\0\1\2\3\xff", 5));
  EXPECT_TRUE(decode_upload_image(opaque_rgba)->has_alpha());
}

TEST(ImageCodec, JpegRoundTripIsFullResolutionColour) {
  const Image image = testing::halves_image(32, 16, 0xE01010FF, 0x1020E0FF);
  for (std::uint8_t quality : {0, 1, 50, 88, 100, 255}) {
    const auto jpeg = encode_jpeg(image, quality);
    ASSERT_TRUE(jpeg) << jpeg.error().message;
    const auto decoded = decode_upload_image(*jpeg);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(decoded->colour, ColourType::Rgb);
    EXPECT_EQ(decoded->width, 32u);
    if (quality >= 50) {
      EXPECT_TRUE(close_to(pixel_at(*decoded, 3, 3), 0xE01010FF));
      EXPECT_TRUE(close_to(pixel_at(*decoded, 28, 12), 0x1020E0FF));
    }
  }
  // Full-resolution chroma: a one-pixel red column next to blue stays red. With 4:2:0 it would blur into purple.
  Image stripes = filled_image(16, 16, 0x0000FFFF, ColourType::Rgb);
  for (std::uint32_t y = 0; y < 16; ++y) stripes.rgba[stripes.offset(5, y)] = 0xFF, stripes.rgba[stripes.offset(5, y) + 2] = 0;
  const auto sharp = decode_upload_image(*encode_jpeg(stripes, 100));
  EXPECT_TRUE(close_to(pixel_at(*sharp, 5, 8), 0xFF0000FF, 40)) << std::hex << pixel_at(*sharp, 5, 8);
}

TEST(ImageCodec, JpegQualityTablesFollowTheIjgScale) {
  // The first entry of the luminance table of Annex K is 16: quality 50 keeps it, 90 makes it (16·20+50)/100 = 3,
  // 10 makes it (16·500+50)/100 = 80, and 100 makes every entry 1.
  const Image image = pattern_image(8, 8);
  for (auto [quality, first_entry] : {std::pair{50, 16}, {90, 3}, {10, 80}, {100, 1}}) {
    const std::string jpeg = *encode_jpeg(image, static_cast<std::uint8_t>(quality));
    const auto table = jpeg.find("\xff\xdb");
    ASSERT_NE(table, std::string::npos);
    EXPECT_EQ(static_cast<std::uint8_t>(jpeg[table + 5]), first_entry) << quality;
    EXPECT_NE(jpeg.find("JFIF"), std::string::npos);
  }
}

TEST(ImageCodec, CmykJpegBecomesRgb) {
  const std::uint8_t magenta_yellow[4] = {0, 255, 255, 0};  // printed red
  const auto decoded = decode_upload_image(testing::cmyk_jpeg(8, 8, magenta_yellow));
  ASSERT_TRUE(decoded) << decoded.error().message;
  EXPECT_TRUE(close_to(pixel_at(*decoded, 4, 4), 0xFF0000FF, 4)) << std::hex << pixel_at(*decoded, 4, 4);
}

TEST(ImageCodec, LosslessWebpWithAlpha) {
  Image image = pattern_image(9, 5, ColourType::Rgba);
  image.rgba[image.offset(2, 3) + 3] = 0x20;
  const auto decoded = decode_upload_image(testing::lossless_webp(image));
  ASSERT_TRUE(decoded) << decoded.error().message;
  EXPECT_TRUE(decoded->has_alpha());
  EXPECT_EQ(decoded->rgba, image.rgba);
  const auto opaque = decode_upload_image(testing::lossy_webp(pattern_image(16, 16), 90));
  ASSERT_TRUE(opaque) << opaque.error().message;
  EXPECT_FALSE(opaque->has_alpha());
}

TEST(ImageCodec, TruncatedAndDamagedFilesAreErrors) {
  const Image image = pattern_image(64, 48);
  const std::string files[] = {*encode_png(image), *encode_jpeg(image, 90), testing::lossless_webp(image),
                               testing::lossy_webp(image, 80)};
  for (const std::string& file : files) {
    ASSERT_TRUE(decode_upload_image(file));
    for (double kept : {0.8, 0.5}) {
      const std::string cut = file.substr(0, static_cast<std::size_t>(file.size() * kept));
      const auto decoded = decode_upload_image(cut);
      EXPECT_FALSE(decoded) << "a file cut to " << kept << " of " << file.size() << " bytes decoded";
      if (!decoded) {
      EXPECT_FALSE(decoded.error().message.empty());
    }
    }
  }
  // A PNG whose pixel data has one flipped byte fails its checksum.
  std::string flipped = files[0];
  flipped[flipped.find("IDAT") + 20] ^= 0x55;
  EXPECT_FALSE(decode_upload_image(flipped));
}

TEST(ImageCodec, UnsupportedAndUnknownContentIsRefused) {
  for (std::string_view bytes : {std::string_view("GIF89a\1\0\1\0"), std::string_view("BM...."),
                                 std::string_view("plain text"), std::string_view("")}) {
    const auto decoded = decode_upload_image(bytes);
    ASSERT_FALSE(decoded);
    EXPECT_FALSE(decoded.error().message.empty());
  }
}

TEST(ImageCodec, PixelLimitRefusesFromTheHeaderBeforeAnyAllocation) {
  // 20,000 × 20,000 RGBA would need 1.6 GB; the file has no pixel data at all.
  const std::string claim = std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", png_header(20000, 20000, 8, 2));
  const auto decoded = decode_upload_image(claim);
  ASSERT_FALSE(decoded);
  EXPECT_NE(decoded.error().message.find("memory limit"), std::string::npos) << decoded.error().message;

  // The same limits apply to every format, and a side limit refuses a long strip whose memory would fit.
  const std::string strip = *encode_png(filled_image(200, 2, 0xFFFFFFFF, ColourType::Rgb));
  EXPECT_FALSE(decode_image(strip, DecodeLimits{.max_pixel_bytes = 1000, .max_side = std::nullopt}, Orientation::Ignore));
  EXPECT_FALSE(decode_image(strip, DecodeLimits{.max_pixel_bytes = 1u << 20, .max_side = 100}, Orientation::Ignore));
  EXPECT_TRUE(decode_image(strip, DecodeLimits{.max_pixel_bytes = 1600, .max_side = 200}, Orientation::Ignore));
  const std::string jpeg = *encode_jpeg(filled_image(200, 2, 0xFFFFFFFF, ColourType::Rgb), 80);
  EXPECT_FALSE(decode_image(jpeg, DecodeLimits{.max_pixel_bytes = 1000, .max_side = std::nullopt}, Orientation::Ignore));
  const std::string webp = testing::lossless_webp(filled_image(200, 2, 0xFFFFFFFF, ColourType::Rgb));
  EXPECT_FALSE(decode_image(webp, DecodeLimits{.max_pixel_bytes = 1000, .max_side = std::nullopt}, Orientation::Ignore));
}

long minor_page_faults_of_this_thread() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// 57 bytes: a 1 × 1 picture, then a chunk announcing 2 GiB that the file does not hold. libpng buffers the text,
// palette and calibration chunks whole (its size check only warns when reading), so before they were discarded
// each such file made it allocate and zero-fill 2 GiB before noticing the end of the data.
TEST(ImageCodec, AChunkAnnouncingGigabytesCostsNoMemory) {
  for (std::string_view type : {"tEXt", "zTXt", "iTXt", "iCCP", "sPLT", "pCAL", "sCAL", "eXIf", "juNK", "JUNK"}) {
    const std::string file = std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", png_header(1, 1, 8, 0)) +
                             std::string("\x7f\xff\xff\xff", 4) + std::string(type) + std::string(4, '\0') +
                             png_chunk("IEND", "");
    ASSERT_EQ(file.size(), 57u);
    const long faults_before = minor_page_faults_of_this_thread();
    const auto decoded = decode_upload_image(file);
    const long pages_touched = minor_page_faults_of_this_thread() - faults_before;
    ASSERT_FALSE(decoded) << type;
    EXPECT_EQ(decoded.error().message, "the PNG data ends early") << type;
    EXPECT_LT(pages_touched, 4096) << type << " touched " << pages_touched << " pages";
  }
}

// The chunks passed over are the ones the picture never depended on: a file carrying them all decodes to the
// very pixels of the same file without them, and an eXIf orientation still applies.
TEST(ImageCodec, DiscardedChunksLeaveTheDecodeUnchanged) {
  const Image image = pattern_image(17, 9, ColourType::Rgba);
  const std::string plain = *encode_png(image);
  constexpr std::size_t kAfterHeader = 33;
  const std::string ancillary =
      png_chunk("gAMA", std::string("\0\0\xb1\x8f", 4)) + png_chunk("sRGB", std::string(1, '\0')) +
      png_chunk("cHRM", std::string(32, '\1')) + png_chunk("pHYs", std::string("\0\0\x0b\x13\0\0\x0b\x13\1", 9)) +
      png_chunk("sBIT", "\4\4\4\4") + png_chunk("bKGD", std::string("\0\xff\0\0\0\0", 6)) +
      png_chunk("tEXt", std::string("Comment\0hello", 13)) + png_chunk("tIME", std::string("\x07\xe8\1\1\0\0\0", 7)) +
      png_chunk("vpAg", std::string(9, '\0'));
  const std::string decorated = plain.substr(0, kAfterHeader) + ancillary + plain.substr(kAfterHeader);
  const auto from_plain = decode_upload_image(plain);
  const auto from_decorated = decode_upload_image(decorated);
  ASSERT_TRUE(from_plain && from_decorated) << (from_decorated ? "" : from_decorated.error().message);
  EXPECT_EQ(from_decorated->rgba, from_plain->rgba);
  EXPECT_EQ(from_decorated->colour, from_plain->colour);

  // Turned a quarter by its EXIF (orientation 6): 17 × 9 becomes 9 × 17.
  const std::string turned =
      plain.substr(0, kAfterHeader) + ancillary + png_chunk("eXIf", exif_orientation_block(6)) + plain.substr(kAfterHeader);
  const auto upright = decode_upload_image(turned);
  ASSERT_TRUE(upright) << upright.error().message;
  EXPECT_EQ(upright->width, 9u);
  EXPECT_EQ(upright->height, 17u);
}

TEST(ImageCodec, ExifOrientationTurnsThePictureUpright) {
  // Left half red, right half blue, 16 × 8, stored with an orientation tag.
  const Image image = testing::halves_image(16, 8, 0xFF0000FF, 0x0000FFFF);
  const std::string jpeg = *encode_jpeg(image, 95);
  struct Case {
    std::uint16_t orientation;
    std::uint32_t width, height;
    std::uint32_t red_x, red_y, blue_x, blue_y;  // where each half lands upright
  };
  const Case cases[] = {
      {1, 16, 8, 2, 4, 13, 4},  // as stored
      {3, 16, 8, 13, 4, 2, 4},  // half a turn: red goes right
      {6, 8, 16, 4, 2, 4, 13},  // a quarter turn clockwise: the left side becomes the top
      {8, 8, 16, 4, 13, 4, 2},  // a quarter turn anticlockwise: the left side becomes the bottom
  };
  for (const Case& c : cases) {
    for (bool big_endian : {false, true}) {
      const auto decoded = decode_upload_image(testing::with_jpeg_exif(jpeg, exif_orientation_block(c.orientation, big_endian)));
      ASSERT_TRUE(decoded) << decoded.error().message;
      EXPECT_EQ(decoded->width, c.width) << c.orientation;
      EXPECT_EQ(decoded->height, c.height) << c.orientation;
      EXPECT_TRUE(close_to(pixel_at(*decoded, c.red_x, c.red_y), 0xFF0000FF, 30)) << c.orientation;
      EXPECT_TRUE(close_to(pixel_at(*decoded, c.blue_x, c.blue_y), 0x0000FFFF, 30)) << c.orientation;
    }
  }
  // Ignoring the tag gives the stored pixels.
  const auto stored = decode_image(testing::with_jpeg_exif(jpeg, exif_orientation_block(6)), {}, Orientation::Ignore);
  EXPECT_EQ(stored->width, 16u);

  // PNG carries the block in eXIf, lossless WebP in its EXIF chunk; both exact, so every mapping can be checked.
  const Image pattern = pattern_image(3, 2, ColourType::Rgb);
  const std::string png = *encode_png(pattern);
  const std::string mirrored_png =
      png.substr(0, png.find("IDAT") - 4) + png_chunk("eXIf", exif_orientation_block(2)) + png.substr(png.find("IDAT") - 4);
  const auto mirrored = decode_upload_image(mirrored_png);
  ASSERT_TRUE(mirrored) << mirrored.error().message;
  EXPECT_EQ(pixel_at(*mirrored, 0, 0), pixel_at(pattern, 2, 0));
  EXPECT_EQ(pixel_at(*mirrored, 2, 1), pixel_at(pattern, 0, 1));
  struct Mapping {
    std::uint16_t orientation;
    std::uint32_t stored_x, stored_y, upright_x, upright_y;
  };
  // A 3 × 2 picture: a transpose (5) sends stored (x, y) to (y, x); a transverse (7) to (1 - y, 2 - x).
  for (const Mapping& m : {Mapping{5, 1, 0, 0, 1}, Mapping{5, 2, 1, 1, 2}, Mapping{7, 1, 0, 1, 1}, Mapping{7, 0, 0, 1, 2}}) {
    const std::string webp = testing::with_webp_exif(testing::lossless_webp(pattern), exif_orientation_block(m.orientation),
                                                     3, 2, false);
    const auto turned = decode_upload_image(webp);
    ASSERT_TRUE(turned) << turned.error().message;
    EXPECT_EQ(turned->width, 2u);
    EXPECT_EQ(turned->height, 3u);
    EXPECT_EQ(pixel_at(*turned, m.upright_x, m.upright_y), pixel_at(pattern, m.stored_x, m.stored_y)) << m.orientation;
  }
}

}  // namespace
}  // namespace velmora
