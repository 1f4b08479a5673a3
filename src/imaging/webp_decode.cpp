// WebP through libwebp; decoding only, nothing in the program writes WebP.

#include <webp/decode.h>

#include "imaging/codec_parts.h"

namespace velmora::codec_parts {
namespace {

std::string_view status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory while decoding WebP";
    case VP8_STATUS_INVALID_PARAM: return "invalid WebP decoding parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "the WebP data is damaged";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "the WebP file uses an unsupported feature (such as animation)";
    case VP8_STATUS_SUSPENDED: return "WebP decoding was suspended";
    case VP8_STATUS_USER_ABORT: return "WebP decoding was aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "the WebP data ends early";
    default: return "WebP decoding failed";
  }
}

// Assembles four bytes with the lowest first, so 1A 01 00 00 gives 0x11A, or 282. The caller must
// make sure that at + 4 does not pass the end.
std::uint32_t little_endian(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  // Counts from 3 down to 0; testing before the decrement keeps the unsigned index from wrapping
  // below zero.
  for (std::size_t i = 4; i-- > 0;) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// The EXIF chunk of an extended file: the RIFF chunks after the 12-byte file header, each padded to even length.
std::string exif_chunk(std::string_view bytes) {
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::string_view fourcc = bytes.substr(at, 4);
    const std::uint64_t length = little_endian(bytes, at + 4);
    const std::size_t payload = at + 8;
    // The loop condition keeps payload within the data, so this subtraction cannot wrap. A chunk
    // claiming more bytes than remain ends the search with no EXIF instead of an error.
    if (length > bytes.size() - payload) return {};
    if (fourcc == "EXIF") return std::string(bytes.substr(payload, length));
    // An odd length adds its padding byte: a 5-byte chunk at 12 puts the next header at 12 + 8 + 5
    // + 1 = 26.
    at = payload + length + (length & 1);
  }
  return {};
}

}  // namespace

CodecResult<DecodedWithExif> decode_webp(std::string_view bytes, const DecodeLimits& limits) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return codec_failure("cannot start the WebP decoder");
  if (const VP8StatusCode status = WebPGetFeatures(data, bytes.size(), &config.input); status != VP8_STATUS_OK) {
    return codec_failure(std::string(status_text(status)));
  }
  const auto width = static_cast<std::uint32_t>(config.input.width);
  const auto height = static_cast<std::uint32_t>(config.input.height);
  // Only the header has been parsed so far, so an oversized picture is refused before its pixel
  // buffer is allocated.
  if (auto budget = check_pixel_budget(width, height, limits); !budget) return std::unexpected(budget.error());
  DecodedWithExif result;
  Image& image = result.image;
  image.width = width;
  image.height = height;
  image.colour = config.input.has_alpha ? ColourType::Rgba : ColourType::Rgb;
  image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  config.output.colorspace = MODE_RGBA;
  // libwebp writes straight into image.rgba, so the vector must not be resized until decoding
  // ends.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = image.rgba.data();
  config.output.u.RGBA.stride = static_cast<int>(width) * 4;
  config.output.u.RGBA.size = image.rgba.size();
  const VP8StatusCode status = WebPDecode(data, bytes.size(), &config);
  // Runs before the status check so that success and failure both pass through it; the pixels
  // stay, as the vector owns them.
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return codec_failure(std::string(status_text(status)));
  result.exif = exif_chunk(bytes);
  return result;
}

}  // namespace velmora::codec_parts
