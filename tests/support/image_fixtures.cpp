/*
 * Builds test pictures pixel by pixel and whole image files as byte strings. PNG, EXIF and the
 * extended WebP layout are put together by hand through small helpers that append integers in a
 * given byte order, while libjpeg and libwebp encode the CMYK JPEG and the plain WebP files. A PNG
 * comes together in png_file, which wraps the header data and the compressed scanlines with
 * png_chunk. The block from exif_orientation_block fits with_jpeg_exif and with_webp_exif, which
 * splice it into a finished file without decoding the picture. No state is kept between calls.
 */
#include "support/image_fixtures.h"

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace velmora::testing {
namespace {

void put_u32_be(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}
void put_u32_le(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift <= 24; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}
void put_u16(std::string& out, std::uint16_t value, bool big_endian) {
  if (big_endian) {
    out += static_cast<char>(value >> 8);
    out += static_cast<char>(value & 0xFF);
  } else {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
  }
}
void put_u32(std::string& out, std::uint32_t value, bool big_endian) {
  if (big_endian) return put_u32_be(out, value);
  put_u32_le(out, value);
}

}  // namespace

Image pattern_image(std::uint32_t width, std::uint32_t height, ColourType colour) {
  // The fill sets alpha to 255, and the loop below writes just the first three bytes of a pixel,
  // so the picture stays opaque.
  Image image = filled_image(width, height, 0x000000FF, colour);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* pixel = image.rgba.data() + image.offset(x, y);
      // The cast keeps the low eight bits, so the ramps wrap: x = 37 gives 259, stored as 3.
      pixel[0] = static_cast<std::uint8_t>(x * 7);
      pixel[1] = static_cast<std::uint8_t>(y * 11);
      pixel[2] = static_cast<std::uint8_t>((x + y) * 3);
    }
  }
  return image;
}

Image halves_image(std::uint32_t width, std::uint32_t height, std::uint32_t left, std::uint32_t right) {
  // The whole picture starts in the right colour and the left columns are then copied over it. An
  // odd width gives the extra column to the right: width 5 has 2 left columns and 3 right ones.
  Image image = filled_image(width, height, right, ColourType::Rgb);
  const Image left_half = filled_image(width / 2, height, left, ColourType::Rgb);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::copy_n(left_half.rgba.data() + left_half.offset(0, y), static_cast<std::size_t>(width / 2) * 4,
                image.rgba.data() + image.offset(0, y));
  }
  return image;
}

std::string png_chunk(std::string_view type, std::string_view data) {
  std::string chunk;
  // The length counts the data alone, without the type or the CRC.
  put_u32_be(chunk, static_cast<std::uint32_t>(data.size()));
  std::string typed = std::string(type) + std::string(data);
  chunk += typed;
  // The CRC covers the type and the data but not the length, which is why those two are joined
  // first.
  put_u32_be(chunk, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                                      static_cast<uInt>(typed.size()))));
  return chunk;
}

std::string png_header(std::uint32_t width, std::uint32_t height, std::uint8_t bit_depth, std::uint8_t colour_type) {
  std::string data;
  put_u32_be(data, width);
  put_u32_be(data, height);
  data += static_cast<char>(bit_depth);
  data += static_cast<char>(colour_type);
  data += std::string(3, '\0');  // deflate, adaptive filters, not interlaced
  return data;
}

std::string png_file(std::string_view header_data, std::string_view raw_scanlines, std::string_view before_pixels,
                     std::string_view after_pixels) {
  // compressBound gives the worst-case size. compress() reads compressed_length as the room
  // available and overwrites it with the bytes used, so the string is trimmed afterwards;
  // untrimmed, the IDAT chunk would end in stray zero bytes.
  uLongf compressed_length = compressBound(static_cast<uLong>(raw_scanlines.size()));
  std::string compressed(compressed_length, '\0');
  if (compress(reinterpret_cast<Bytef*>(compressed.data()), &compressed_length,
               reinterpret_cast<const Bytef*>(raw_scanlines.data()), static_cast<uLong>(raw_scanlines.size())) != Z_OK) {
    throw std::runtime_error("zlib compress failed");
  }
  compressed.resize(compressed_length);
  // The extra chunks go in as they are, so they must already be complete, as png_chunk returns
  // them.
  return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header_data) + std::string(before_pixels) +
         png_chunk("IDAT", compressed) + std::string(after_pixels) + png_chunk("IEND", "");
}

std::string exif_orientation_block(std::uint16_t orientation, bool big_endian) {
  // The two letters tell a reader the byte order of every number after them, so all later writes
  // must use the same big_endian value.
  std::string tiff = big_endian ? "MM" : "II";
  put_u16(tiff, 42, big_endian);
  put_u32(tiff, 8, big_endian);  // the first directory follows the header
  put_u16(tiff, 1, big_endian);  // one entry
  put_u16(tiff, 0x0112, big_endian);
  put_u16(tiff, 3, big_endian);  // SHORT
  put_u32(tiff, 1, big_endian);
  // The value field is four bytes wide and a SHORT fills its first two in either byte order.
  // Orientation 6 becomes 00 06 00 00 in big-endian and 06 00 00 00 in little-endian.
  put_u16(tiff, orientation, big_endian);
  put_u16(tiff, 0, big_endian);
  put_u32(tiff, 0, big_endian);  // no further directory
  return tiff;
}

std::string with_jpeg_exif(std::string_view jpeg, std::string_view exif_block) {
  // The explicit length 6 keeps both zero bytes, which a conversion from a plain C string would
  // drop.
  const std::string payload = std::string("Exif\0\0", 6) + std::string(exif_block);
  std::string segment = "\xff\xe1";
  // The segment length is big-endian and counts its own two bytes but not the marker. A 26-byte
  // block makes a 32-byte payload and the length 34. The payload can be at most 65533 bytes to
  // fit.
  segment += static_cast<char>((payload.size() + 2) >> 8);
  segment += static_cast<char>((payload.size() + 2) & 0xFF);
  return std::string(jpeg.substr(0, 2)) + segment + payload + std::string(jpeg.substr(2));
}

std::string with_webp_exif(std::string_view webp, std::string_view exif_block, std::uint32_t width,
                           std::uint32_t height, bool has_alpha) {
  std::string vp8x_data;
  vp8x_data += static_cast<char>(0x08 | (has_alpha ? 0x10 : 0));  // EXIF flag, alpha flag
  vp8x_data += std::string(3, '\0');
  // The canvas size is stored less one, in three little-endian bytes: width 300 is 299, written 2B
  // 01 00. Both sides must be at least 1.
  for (std::uint32_t value : {width - 1, height - 1}) {
    for (int shift = 0; shift <= 16; shift += 8) vp8x_data += static_cast<char>((value >> shift) & 0xFF);
  }
  auto chunk = [](std::string_view fourcc, std::string_view data) {
    std::string out(fourcc);
    put_u32_le(out, static_cast<std::uint32_t>(data.size()));
    out += data;
    // RIFF chunks start at even offsets, so odd data gets a padding byte that the chunk's own size
    // leaves out.
    if (data.size() % 2 == 1) out += '\0';
    return out;
  };
  // The first 12 bytes of the input are its RIFF header, replaced here by a new one; its picture
  // chunks follow VP8X unchanged.
  const std::string body = "WEBP" + chunk("VP8X", vp8x_data) + std::string(webp.substr(12)) + chunk("EXIF", exif_block);
  std::string file = "RIFF";
  put_u32_le(file, static_cast<std::uint32_t>(body.size()));
  return file + body;
}

std::string cmyk_jpeg(std::uint32_t width, std::uint32_t height, const std::uint8_t ink[4]) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // The error manager has to be in place before jpeg_create_compress, which may already report
  // through it.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  // A null buffer with size zero makes jpeg_mem_dest allocate and grow its own with malloc, hence
  // the std::free at the end.
  unsigned char* output = nullptr;
  unsigned long output_size = 0;
  jpeg_mem_dest(&info, &output, &output_size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  // The defaults depend on in_color_space, so it is set first; the colour space and quality calls
  // then override them.
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, JCS_CMYK);  // writes Adobe's marker
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 4);
  // Ink is inverted for storage: 0 becomes 255 and 200 becomes 55. One row serves for every
  // scanline, as the picture is a single colour.
  for (std::size_t at = 0; at < row.size(); ++at) row[at] = static_cast<unsigned char>(255 - ink[at % 4]);
  while (info.next_scanline < info.image_height) {
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&info, &pointer, 1);
  }
  // Finishing flushes the last bytes and sets output and output_size, so the copy must come after
  // it. The buffer outlives jpeg_destroy_compress.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<const char*>(output), output_size);
  std::free(output);
  return bytes;
}

std::string lossless_webp(const Image& image) {
  std::uint8_t* output = nullptr;
  // The stride is in bytes, four per pixel. The encoder allocates the output, which has to go back
  // through WebPFree once copied.
  const std::size_t size = WebPEncodeLosslessRGBA(image.rgba.data(), static_cast<int>(image.width),
                                                  static_cast<int>(image.height), static_cast<int>(image.width) * 4,
                                                  &output);
  std::string bytes(reinterpret_cast<const char*>(output), size);
  WebPFree(output);
  return bytes;
}

std::string lossy_webp(const Image& image, float quality) {
  std::uint8_t* output = nullptr;
  const std::size_t size = WebPEncodeRGBA(image.rgba.data(), static_cast<int>(image.width),
                                          static_cast<int>(image.height), static_cast<int>(image.width) * 4, quality,
                                          &output);
  std::string bytes(reinterpret_cast<const char*>(output), size);
  WebPFree(output);
  return bytes;
}

}  // namespace velmora::testing
