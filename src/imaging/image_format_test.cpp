/*
 * Checks signature sniffing against short byte strings, most of them little more than the
 * signature itself, and then spot-checks the decodable flag, extension and content type for a few
 * formats.
 */
#include "imaging/image_format.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(ImageFormat, RecognisesTheSignatureTable) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view bytes;
    std::optional<ImageFormat> format;
  };
  // The Avif bytes are split into two literals because a hex escape runs on through every hex
  // digit, so \x1c would swallow the 'f' of "ftypavif". The WAVE case shows that bytes after the
  // masked gap still count.
  for (const Case& c : {Case{"\x89PNG\r\n\x1a\n...."sv, ImageFormat::Png}, Case{"\xff\xd8\xff\xe0"sv, ImageFormat::Jpeg},
                        Case{"RIFF\1\2\3\4WEBPVP8L"sv, ImageFormat::WebP}, Case{"RIFF\1\2\3\4WAVE"sv, std::nullopt},
                        Case{"GIF87a"sv, ImageFormat::Gif}, Case{"GIF89a"sv, ImageFormat::Gif},
                        Case{"MM\0\x2a"sv, ImageFormat::Tiff}, Case{"II\x2a\0"sv, ImageFormat::Tiff},
                        Case{"DDS |"sv, ImageFormat::Dds}, Case{"BM"sv, ImageFormat::Bmp},
                        Case{"\0\0\1\0"sv, ImageFormat::Ico}, Case{"#?RADIANCE\n"sv, ImageFormat::RadianceHdr},
                        Case{"\0\0\0\x1c" "ftypavif"sv, ImageFormat::Avif}, Case{"\x76\x2f\x31\x01"sv, ImageFormat::OpenExr},
                        Case{"qoif"sv, ImageFormat::Qoi}, Case{"P6\n"sv, ImageFormat::Pnm}, Case{"P7"sv, ImageFormat::Pnm},
                        Case{"P8"sv, std::nullopt}, Case{"farbfeld"sv, ImageFormat::Farbfeld},
                        Case{"\x89PNG\r\n"sv, std::nullopt}, Case{""sv, std::nullopt}, Case{"<svg"sv, std::nullopt}}) {
    // The input is printed on failure, since all cases share this one expectation.
    EXPECT_EQ(sniff_image_format(c.bytes), c.format) << c.bytes;
  }
  EXPECT_TRUE(is_decodable(ImageFormat::WebP));
  EXPECT_FALSE(is_decodable(ImageFormat::Gif));
  EXPECT_EQ(image_extension(ImageFormat::Jpeg), "jpg");
  EXPECT_EQ(image_content_type(ImageFormat::WebP), "image/webp");
  EXPECT_EQ(image_content_type(ImageFormat::Bmp), "");
}

}  // namespace
}  // namespace velmora
