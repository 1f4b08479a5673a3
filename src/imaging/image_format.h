#pragma once

// What an image file is, told from its leading bytes only (never from a name). One table of signatures serves
// both the formats the program decodes and the ones it recognises only to refuse them by name.

#include <optional>
#include <string_view>

namespace velmora {

enum class ImageFormat { Png, Jpeg, WebP, Gif, Tiff, Dds, Bmp, Ico, RadianceHdr, Avif, OpenExr, Qoi, Pnm, Farbfeld };

std::optional<ImageFormat> sniff_image_format(std::string_view bytes);

// Only PNG, JPEG and WebP are decoded, sent and stored; the rest are recognised to be refused.
bool is_decodable(ImageFormat format);

// "png", "jpg" or "webp" for the decodable formats; empty for the others.
std::string_view image_extension(ImageFormat format);
// "image/png", "image/jpeg" or "image/webp" for the decodable formats; empty for the others.
std::string_view image_content_type(ImageFormat format);

std::string_view image_format_name(ImageFormat format);

}  // namespace velmora
