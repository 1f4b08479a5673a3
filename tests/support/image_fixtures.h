#pragma once

// Small image files made at test time: pictures with known pixels, PNG files assembled chunk by chunk (so a
// test can state exactly which colour type, bit depth and ancillary chunks a file has), EXIF blocks, and the few
// files the program's own encoders never write (CMYK JPEG, lossless WebP).

#include <cstdint>
#include <string>
#include <string_view>

#include "imaging/image.h"

namespace velmora::testing {

// Each pixel (x, y) gets red x·7, green y·11, blue (x + y)·3 (all modulo 256), alpha 255.
Image pattern_image(std::uint32_t width, std::uint32_t height, ColourType colour = ColourType::Rgb);

// Left half one colour, right half another (RGBA values as 0xRRGGBBAA).
Image halves_image(std::uint32_t width, std::uint32_t height, std::uint32_t left, std::uint32_t right);

// A PNG chunk: length, type, data and CRC.
std::string png_chunk(std::string_view type, std::string_view data);
// The IHDR chunk's data for a non-interlaced file.
std::string png_header(std::uint32_t width, std::uint32_t height, std::uint8_t bit_depth, std::uint8_t colour_type);
// A whole PNG: the signature, IHDR, `before_pixels` chunks, one IDAT of the zlib-compressed scanlines (each row
// already begins with its filter byte), `after_pixels` chunks, IEND.
std::string png_file(std::string_view header_data, std::string_view raw_scanlines, std::string_view before_pixels = {},
                     std::string_view after_pixels = {});

// A TIFF structure whose first directory holds only the orientation tag.
std::string exif_orientation_block(std::uint16_t orientation, bool big_endian = false);
// The JPEG with an APP1 "Exif" segment inserted right after its start marker.
std::string with_jpeg_exif(std::string_view jpeg, std::string_view exif_block);
// The WebP as an extended file (VP8X) carrying an EXIF chunk after the picture.
std::string with_webp_exif(std::string_view webp, std::string_view exif_block, std::uint32_t width,
                           std::uint32_t height, bool has_alpha);

// A four-component JPEG with Adobe's marker, the inks stored inverted as Adobe's software writes them; `ink` is
// the CMYK value of every pixel as printed (0 = no ink).
std::string cmyk_jpeg(std::uint32_t width, std::uint32_t height, const std::uint8_t ink[4]);

// A lossless WebP of the picture's RGBA pixels.
std::string lossless_webp(const Image& image);
// A lossy WebP of the picture's RGB pixels.
std::string lossy_webp(const Image& image, float quality);

}  // namespace velmora::testing
