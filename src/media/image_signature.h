#pragma once

// Recognises an image by its leading bytes, never by a name: the three formats the program takes (PNG, JPEG,
// WebP), the other image formats it knows and refuses, and anything else.

#include <optional>
#include <span>
#include <string_view>

namespace velmora {

enum class ImageSignature {
  Png,
  Jpeg,
  Webp,
  UnsupportedImage,  // GIF, TIFF, DDS, BMP, ICO, Radiance HDR, AVIF, OpenEXR, QOI, PNM, farbfeld
  NotAnImage,
};

ImageSignature recognise_image(std::span<const unsigned char> bytes);

// The extension ("png", "jpg", "webp") and the content type of an accepted format; absent for the others.
struct AcceptedImageFormat {
  std::string_view extension;
  std::string_view content_type;
};
std::optional<AcceptedImageFormat> accepted_image_format(ImageSignature signature);

}  // namespace velmora
