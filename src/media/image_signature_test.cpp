/*
 * Runs samples of leading bytes through the recogniser, pairing near misses with real signatures,
 * such as "P8" beside "P6". Truncated and empty data must count as no image.
 */
#include "media/image_signature.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

// Borrows the string's storage, so the string must outlive the span.
std::span<const unsigned char> bytes_of(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

TEST(ImageSignature, RecognisesByLeadingBytesOnly) {
  using enum ImageSignature;
  struct Case {
    std::string bytes;
    ImageSignature expected;
  };
  // Samples with zero bytes inside a signature are given explicit lengths. "BM\x36\0" needs none:
  // it stops after three bytes, and the signature takes only two.
  const Case cases[] = {
      {std::string("\x89PNG\r\n\x1a\n\0\0", 10), Png},
      {"\xff\xd8\xff\xe0", Jpeg},
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), Webp},
      {"RIFFxxxxWAVE", NotAnImage},
      {"GIF89a....", UnsupportedImage},
      {"GIF87a", UnsupportedImage},
      {"BM\x36\0", UnsupportedImage},
      {std::string("\0\0\x01\0", 4), UnsupportedImage},   // ICO
      {std::string("MM\0\x2a", 4), UnsupportedImage},     // TIFF
      {std::string("\0\0\0\x1c" "ftypavif", 12), UnsupportedImage},
      {"#?RADIANCE\n", UnsupportedImage},
      {"#!RADIANCE\n", NotAnImage},
      {"P6\n", UnsupportedImage},
      {"P8", NotAnImage},
      {std::string("\x89PNG\r\n\x1a", 7), NotAnImage},   // shorter than the signature
      {"\xff\xd8", NotAnImage},
      {"", NotAnImage},
      {"\x13\x37\xc0\xde random bytes", NotAnImage},
  };
  for (const auto& c : cases) EXPECT_EQ(recognise_image(bytes_of(c.bytes)), c.expected) << c.bytes;
}

}  // namespace
}  // namespace velmora
