#pragma once

// Decoding PNG, JPEG and WebP to RGBA and encoding PNG and baseline JPEG, on libpng, libjpeg-turbo and libwebp.
//
// Damaged files are errors: a truncated JPEG that libjpeg would finish "with warnings" (grey rows in place of the
// missing data) is refused here, as is a PNG or WebP that ends early. The pixel memory is checked from the header
// before any pixel buffer exists, so a small file that claims an enormous picture costs nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "imaging/image.h"
#include "imaging/image_format.h"

namespace velmora {

struct DecodeLimits {
  // The decoded RGBA pixels may take at most this many bytes.
  std::uint64_t max_pixel_bytes = 512ull * 1024 * 1024;
  // When set, neither side may exceed it.
  std::optional<std::uint32_t> max_side{};
};

enum class Orientation {
  Ignore,  // the pixels as stored
  Apply,   // turned upright by the file's EXIF orientation, so a re-encoding needs no tag
};

// The format comes from the leading bytes; only PNG, JPEG and WebP decode.
CodecResult<Image> decode_image(std::string_view bytes, const DecodeLimits& limits, Orientation orientation);

// The decoder of uploads and image edits: default limits, EXIF orientation applied.
CodecResult<Image> decode_upload_image(std::string_view bytes);

// PNG in the picture's own colour type, 8 bits per sample, fast compression and adaptive row filters.
CodecResult<std::string> encode_png(const Image& image);

// Baseline JFIF JPEG of the RGB values (alpha ignored): three components at full resolution (4:4:4), the
// standard quantisation tables scaled by the quality as the IJG reference does, the standard Huffman tables.
// A quality of 0 counts as 1 and one above 100 as 100.
CodecResult<std::string> encode_jpeg(const Image& image, std::uint8_t quality);

}  // namespace velmora
