#pragma once

// The pieces behind image_codec.h, one file per library; only the codec files include this.

#include <cstdint>
#include <string>
#include <string_view>

#include "imaging/image.h"
#include "imaging/image_codec.h"

namespace velmora::codec_parts {

// A decoded picture with the raw EXIF block its file carried (a TIFF structure, possibly after "Exif\0\0").
struct DecodedWithExif {
  Image image;
  std::string exif;
};

// Refuses a picture whose RGBA pixels the limits do not allow, before anything is allocated for it.
CodecResult<void> check_pixel_budget(std::uint64_t width, std::uint64_t height, const DecodeLimits& limits);

CodecResult<DecodedWithExif> decode_png(std::string_view bytes, const DecodeLimits& limits);
CodecResult<DecodedWithExif> decode_jpeg(std::string_view bytes, const DecodeLimits& limits);
CodecResult<DecodedWithExif> decode_webp(std::string_view bytes, const DecodeLimits& limits);

// The orientation tag (1 to 8) of an EXIF block; 1 when there is none or the block cannot be read.
std::uint16_t exif_orientation(std::string_view exif);

// The picture turned by an EXIF orientation; 1 and unknown values leave it as it is.
Image oriented(Image image, std::uint16_t orientation);

}  // namespace velmora::codec_parts
