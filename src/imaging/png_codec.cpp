// PNG through libpng's classic API. The simplified API is not used: it applies the file's gamma (or a default
// one) when reducing 16 bits to 8, turning a mid grey of 0x8000 into 186, where the stored value is meant.
// libpng reports errors by longjmp, so each call runs in a function whose frame holds only plain data.

#include <png.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "imaging/codec_parts.h"

namespace velmora::codec_parts {
namespace {

struct PngDecodeJob {
  std::string_view bytes;
  std::size_t read_offset = 0;
  const DecodeLimits* limits = nullptr;
  DecodedWithExif result{};
  std::vector<png_bytep> rows{};
  std::string error{};
};

[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  if (error != nullptr) *error = message;
  png_longjmp(png, 1);
}

// Warnings concern ancillary details the picture does not depend on; they are not printed.
void on_png_warning(png_structp, png_const_charp) {}

void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
  auto* job = static_cast<PngDecodeJob*>(png_get_io_ptr(png));
  if (job->bytes.size() - job->read_offset < length) png_error(png, "the PNG data ends early");
  std::memcpy(out, job->bytes.data() + job->read_offset, length);
  job->read_offset += length;
}

ColourType colour_of(int png_colour_type, bool has_transparency_chunk) {
  switch (png_colour_type) {
    case PNG_COLOR_TYPE_GRAY: return has_transparency_chunk ? ColourType::GreyAlpha : ColourType::Grey;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return ColourType::GreyAlpha;
    case PNG_COLOR_TYPE_RGB_ALPHA: return ColourType::Rgba;
    default: return has_transparency_chunk ? ColourType::Rgba : ColourType::Rgb;  // RGB and palette
  }
}

// The ancillary chunks libpng knows but this decoder never asks for: colour-space hints (no gamma or profile is
// applied), text, histograms, background, time and layout. libpng would otherwise buffer each one whole, and
// with its oversize check only a warning on reading, a 57-byte file announcing a 2 GiB text chunk makes it
// allocate and zero-fill that much. Discarded, a chunk is skipped in small reads of the data actually there.
// eXIf stays: it is read for the picture's orientation.
constexpr png_byte kChunksNeverRead[] = "bKGD\0cHRM\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0"
                                        "sPLT\0sRGB\0sTER\0tEXt\0tIME\0zTXt";
constexpr int kChunksNeverReadCount = 17;
// What libpng may keep of chunks it stores at all (eXIf is the only one left): far above any real EXIF block.
constexpr png_alloc_size_t kMaxStoredChunkBytes = 4 << 20;
constexpr png_uint_32 kMaxStoredChunks = 32;

void discard_unread_chunks(png_structp png) {
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kChunksNeverRead, kChunksNeverReadCount);
  png_set_chunk_malloc_max(png, kMaxStoredChunkBytes);
  png_set_chunk_cache_max(png, kMaxStoredChunks);
}

bool run_decode(PngDecodeJob& job) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job.error, on_png_error, on_png_warning);
  if (png == nullptr) {
    job.error = "cannot start the PNG decoder";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    if (job.error.empty()) job.error = "cannot start the PNG decoder";
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &job, read_from_memory);
  discard_unread_chunks(png);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int bit_depth = png_get_bit_depth(png, info);
  const int colour_type = png_get_color_type(png, info);
  const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (auto budget = check_pixel_budget(width, height, *job.limits); !budget) {
    job.error = budget.error().message;
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  Image& image = job.result.image;
  image.width = width;
  image.height = height;
  image.colour = colour_of(colour_type, transparency);

  if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (transparency) png_set_tRNS_to_alpha(png);
  // Scales 16-bit samples to 8 bits by value (0x8000 becomes 0x80); no gamma is applied anywhere.
  if (bit_depth == 16) png_set_scale_16(png);
  if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (!image.has_alpha()) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) png_error(png, "unexpected PNG row layout");

  image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  job.rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) job.rows[y] = image.rgba.data() + image.offset(0, y);
  png_read_image(png, job.rows.data());
  // Reads the chunks after the pixels up to the end chunk, so a file cut there is refused too, and an eXIf
  // chunk placed after the pixels is seen.
  png_read_end(png, info);
  png_uint_32 exif_length = 0;
  png_bytep exif = nullptr;
  if (png_get_eXIf_1(png, info, &exif_length, &exif) != 0 && exif != nullptr) {
    job.result.exif.assign(reinterpret_cast<const char*>(exif), exif_length);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

struct PngEncodeJob {
  const Image* image = nullptr;
  std::vector<std::uint8_t> packed{};  // the rows in the file's own colour type
  std::vector<png_bytep> rows{};
  std::string output{};
  std::string error{};
};

void write_to_memory(png_structp png, png_bytep data, png_size_t length) {
  static_cast<PngEncodeJob*>(png_get_io_ptr(png))->output.append(reinterpret_cast<const char*>(data), length);
}
void flush_nothing(png_structp) {}

int channels_of(ColourType colour) {
  switch (colour) {
    case ColourType::Grey: return 1;
    case ColourType::GreyAlpha: return 2;
    case ColourType::Rgb: return 3;
    case ColourType::Rgba: return 4;
  }
  return 4;
}

int png_colour_type_of(ColourType colour) {
  switch (colour) {
    case ColourType::Grey: return PNG_COLOR_TYPE_GRAY;
    case ColourType::GreyAlpha: return PNG_COLOR_TYPE_GRAY_ALPHA;
    case ColourType::Rgb: return PNG_COLOR_TYPE_RGB;
    case ColourType::Rgba: return PNG_COLOR_TYPE_RGB_ALPHA;
  }
  return PNG_COLOR_TYPE_RGB_ALPHA;
}

// Packs the RGBA pixels into the colour type to be written; grey takes the red sample, which a grey picture's
// decoder set equal to the other two.
void pack_rows(PngEncodeJob& job) {
  const Image& image = *job.image;
  const int channels = channels_of(image.colour);
  const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
  job.packed.resize(pixels * static_cast<std::size_t>(channels));
  const std::uint8_t* from = image.rgba.data();
  std::uint8_t* to = job.packed.data();
  for (std::size_t at = 0; at < pixels; ++at, from += 4, to += channels) {
    switch (image.colour) {
      case ColourType::Grey: to[0] = from[0]; break;
      case ColourType::GreyAlpha: to[0] = from[0]; to[1] = from[3]; break;
      case ColourType::Rgb: to[0] = from[0]; to[1] = from[1]; to[2] = from[2]; break;
      case ColourType::Rgba: std::memcpy(to, from, 4); break;
    }
  }
  job.rows.resize(image.height);
  const std::size_t stride = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(channels);
  for (std::uint32_t y = 0; y < image.height; ++y) job.rows[y] = job.packed.data() + stride * y;
}

bool run_encode(PngEncodeJob& job) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job.error, on_png_error, on_png_warning);
  if (png == nullptr) {
    job.error = "cannot start the PNG encoder";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    if (job.error.empty()) job.error = "cannot start the PNG encoder";
    png_destroy_write_struct(&png, &info);
    return false;
  }
  const Image& image = *job.image;
  png_set_write_fn(png, &job, write_to_memory, flush_nothing);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_set_IHDR(png, info, image.width, image.height, 8, png_colour_type_of(image.colour), PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  png_write_image(png, job.rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

CodecResult<DecodedWithExif> decode_png(std::string_view bytes, const DecodeLimits& limits) {
  // The size stands in the first chunk; checked here already, so a file that claims a huge picture and then
  // ends is refused for its size, before libpng reads on.
  constexpr std::size_t kHeaderEnd = 24;
  if (bytes.size() >= kHeaderEnd && bytes.substr(12, 4) == "IHDR") {
    auto big_endian = [&](std::size_t at) {
      std::uint32_t value = 0;
      for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
      return value;
    };
    if (auto budget = check_pixel_budget(big_endian(16), big_endian(20), limits); !budget) return std::unexpected(budget.error());
  }
  PngDecodeJob job;
  job.bytes = bytes;
  job.limits = &limits;
  if (!run_decode(job)) return codec_failure(std::move(job.error));
  return std::move(job.result);
}

}  // namespace velmora::codec_parts

namespace velmora {

CodecResult<std::string> encode_png(const Image& image) {
  if (image.width == 0 || image.height == 0) return codec_failure("cannot encode an empty picture as PNG");
  codec_parts::PngEncodeJob job;
  job.image = &image;
  codec_parts::pack_rows(job);
  if (!codec_parts::run_encode(job)) return codec_failure(std::move(job.error));
  return std::move(job.output);
}

}  // namespace velmora
