/*
 * Recognises a picture's format from its bytes, hands it to the matching decoder and, when asked,
 * turns the result upright. Each decoder returns the pixels together with the raw EXIF block, so
 * reading the orientation and moving the pixels is done once here for the three formats. The size
 * check that guards pixel memory and the maker of blank pictures also live here.
 */
#include "imaging/image_codec.h"

#include <cstring>

#include "imaging/codec_parts.h"

namespace velmora {
namespace codec_parts {

CodecResult<void> check_pixel_budget(std::uint64_t width, std::uint64_t height, const DecodeLimits& limits) {
  // This has to come first, because height is a divisor below.
  if (width == 0 || height == 0) return codec_failure("the image has no pixels");
  if (limits.max_side && (width > *limits.max_side || height > *limits.max_side)) {
    return codec_failure("the image of " + std::to_string(width) + " × " + std::to_string(height) +
                         " pixels is larger than " + std::to_string(*limits.max_side) + " pixels a side");
  }
  // Compared by division: a PNG may claim up to 2^31 pixels a side, and the product would overflow.
  if (width > limits.max_pixel_bytes / 4 / height) {
    // The default 512 MiB holds 134,217,728 pixels, so at a height of 20,000 a width of 6,710
    // passes and 6,711 is refused.
    return codec_failure("the image of " + std::to_string(width) + " × " + std::to_string(height) +
                         " pixels needs more than the memory limit of " + std::to_string(limits.max_pixel_bytes) +
                         " bytes");
  }
  return {};
}

namespace {

// Does no bounds check: the caller must know that at + 1 lies inside the block.
std::uint16_t read_u16(std::string_view bytes, std::size_t at, bool big_endian) {
  const auto a = static_cast<std::uint8_t>(bytes[at]);
  const auto b = static_cast<std::uint8_t>(bytes[at + 1]);
  return static_cast<std::uint16_t>(big_endian ? (a << 8) | b : (b << 8) | a);
}

// The little-endian bytes 08 00 00 00 read as the halves 8 and 0, and the first half then goes
// low, giving 8.
std::uint32_t read_u32(std::string_view bytes, std::size_t at, bool big_endian) {
  const std::uint32_t high = read_u16(bytes, at, big_endian);
  const std::uint32_t low = read_u16(bytes, at + 2, big_endian);
  return big_endian ? (high << 16) | low : (low << 16) | high;
}

}  // namespace

std::uint16_t exif_orientation(std::string_view exif) {
  constexpr std::string_view kExifHeader{"Exif\0\0", 6};
  constexpr std::uint16_t kOrientationTag = 0x0112;
  constexpr std::uint16_t kShortType = 3;
  if (exif.starts_with(kExifHeader)) exif.remove_prefix(kExifHeader.size());
  // Eight bytes hold the byte order mark, the number 42 and the directory offset, so the reads up
  // to that offset stay inside the block.
  if (exif.size() < 8) return 1;
  const bool big_endian = exif.starts_with("MM");
  if (!big_endian && !exif.starts_with("II")) return 1;
  if (read_u16(exif, 2, big_endian) != 42) return 1;
  // Held in 64 bits so that an offset near 2^32 cannot wrap when 2 is added and slip past the
  // check.
  const std::uint64_t directory = read_u32(exif, 4, big_endian);
  if (directory + 2 > exif.size()) return 1;
  const std::uint16_t entries = read_u16(exif, directory, big_endian);
  // An entry has its tag at byte 0, type at 2, count at 4 and value at 8. If the directory claims
  // more entries than the block holds, the loop stops after the last whole one.
  for (std::uint64_t entry = directory + 2, end = entry + 12ull * entries; entry < end && entry + 12 <= exif.size();
       entry += 12) {
    if (read_u16(exif, entry, big_endian) != kOrientationTag) continue;
    if (read_u16(exif, entry + 2, big_endian) != kShortType || read_u32(exif, entry + 4, big_endian) < 1) return 1;
    const std::uint16_t value = read_u16(exif, entry + 8, big_endian);
    return value >= 1 && value <= 8 ? value : 1;
  }
  return 1;
}

Image oriented(Image image, std::uint16_t orientation) {
  if (orientation < 2 || orientation > 8) return image;
  const std::uint32_t w = image.width;
  const std::uint32_t h = image.height;
  const bool quarter_turn = orientation >= 5;
  Image turned;
  // Orientations 5 to 8 swap the sides. The new width must be set before any pixel is copied,
  // because offset() computes rows from it.
  turned.width = quarter_turn ? h : w;
  turned.height = quarter_turn ? w : h;
  turned.colour = image.colour;
  turned.rgba.resize(image.rgba.size());
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint32_t to_x = x;
      std::uint32_t to_y = y;
      // For a 3 × 2 picture with orientation 6, stored (0, 0) goes to (1, 0) and (2, 1) to (0, 2)
      // in the 2 × 3 result.
      switch (orientation) {
        case 2: to_x = w - 1 - x; break;                       // mirrored
        case 3: to_x = w - 1 - x; to_y = h - 1 - y; break;      // upside down
        case 4: to_y = h - 1 - y; break;                       // mirrored upside down
        case 5: to_x = y; to_y = x; break;                     // mirrored and turned
        case 6: to_x = h - 1 - y; to_y = x; break;             // needs a quarter turn clockwise
        case 7: to_x = h - 1 - y; to_y = w - 1 - x; break;     // mirrored and turned the other way
        case 8: to_x = y; to_y = w - 1 - x; break;             // needs a quarter turn anticlockwise
      }
      std::memcpy(turned.rgba.data() + turned.offset(to_x, to_y), image.rgba.data() + image.offset(x, y), 4);
    }
  }
  return turned;
}

}  // namespace codec_parts

CodecResult<Image> decode_image(std::string_view bytes, const DecodeLimits& limits, Orientation orientation) {
  const auto format = sniff_image_format(bytes);
  if (!format) return codec_failure("the image format could not be recognised");
  // This starting failure never reaches the caller: the supported formats overwrite it and the
  // default case returns its own.
  CodecResult<codec_parts::DecodedWithExif> decoded = codec_failure("");
  switch (*format) {
    case ImageFormat::Png: decoded = codec_parts::decode_png(bytes, limits); break;
    case ImageFormat::Jpeg: decoded = codec_parts::decode_jpeg(bytes, limits); break;
    case ImageFormat::WebP: decoded = codec_parts::decode_webp(bytes, limits); break;
    default: return codec_failure("the image format " + std::string(image_format_name(*format)) + " is not supported");
  }
  if (!decoded) return std::unexpected(std::move(decoded).error());
  if (orientation == Orientation::Ignore) return std::move(decoded->image);
  // Moving the image out leaves the exif member untouched, so the order in which the arguments are
  // evaluated does not matter.
  return codec_parts::oriented(std::move(decoded->image), codec_parts::exif_orientation(decoded->exif));
}

CodecResult<Image> decode_upload_image(std::string_view bytes) {
  return decode_image(bytes, DecodeLimits{}, Orientation::Apply);
}

Image filled_image(std::uint32_t width, std::uint32_t height, std::uint32_t rgba_value, ColourType colour) {
  Image image;
  image.width = width;
  image.height = height;
  image.colour = colour;
  // Widened before multiplying, as a 32-bit product could wrap: 65,536 × 65,536 would come out as
  // 0.
  image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  // Red is the top byte and alpha the lowest: 0xFF000080 is red at alpha 128.
  const std::uint8_t pixel[4] = {static_cast<std::uint8_t>(rgba_value >> 24), static_cast<std::uint8_t>(rgba_value >> 16),
                                 static_cast<std::uint8_t>(rgba_value >> 8), static_cast<std::uint8_t>(rgba_value)};
  for (std::size_t at = 0; at < image.rgba.size(); at += 4) std::memcpy(image.rgba.data() + at, pixel, 4);
  return image;
}

}  // namespace velmora
