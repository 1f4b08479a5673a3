/*
 * Finds an image's format by comparing its leading bytes with a constant table of signatures and
 * returning the first entry that matches. The remaining functions map a format to an extension, a
 * content type or a display name and share no state. The three formats is_decodable accepts are
 * the ones image_extension and image_content_type have text for, so these lists must change
 * together.
 */
#include "imaging/image_format.h"

#include <array>

namespace velmora {
namespace {

// A signature is matched byte by byte from the start of the file; '?' in the mask lets any byte stand there.
struct Signature {
  std::string_view bytes;
  std::string_view mask;  // empty: every byte must match
  ImageFormat format;
};

using namespace std::string_view_literals;

// The sv suffix keeps embedded zero bytes in the length. Built from a plain char pointer, the Ico
// entry would end at its first zero, become empty and match every input.
constexpr std::array kSignatures{
    Signature{"\x89PNG\r\n\x1a\n"sv, ""sv, ImageFormat::Png},
    Signature{"\xff\xd8\xff"sv, ""sv, ImageFormat::Jpeg},
    Signature{"GIF89a"sv, ""sv, ImageFormat::Gif},
    Signature{"GIF87a"sv, ""sv, ImageFormat::Gif},
    Signature{"RIFF????WEBP"sv, "xxxx????xxxx"sv, ImageFormat::WebP},
    Signature{"MM\x00\x2a"sv, ""sv, ImageFormat::Tiff},
    Signature{"II\x2a\x00"sv, ""sv, ImageFormat::Tiff},
    Signature{"DDS "sv, ""sv, ImageFormat::Dds},
    Signature{"BM"sv, ""sv, ImageFormat::Bmp},
    Signature{"\x00\x00\x01\x00"sv, ""sv, ImageFormat::Ico},
    Signature{"#?RADIANCE"sv, ""sv, ImageFormat::RadianceHdr},
    Signature{"????ftypavif"sv, "????xxxxxxxx"sv, ImageFormat::Avif},
    Signature{"\x76\x2f\x31\x01"sv, ""sv, ImageFormat::OpenExr},
    Signature{"qoif"sv, ""sv, ImageFormat::Qoi},
    Signature{"P1"sv, ""sv, ImageFormat::Pnm},
    Signature{"P2"sv, ""sv, ImageFormat::Pnm},
    Signature{"P3"sv, ""sv, ImageFormat::Pnm},
    Signature{"P4"sv, ""sv, ImageFormat::Pnm},
    Signature{"P5"sv, ""sv, ImageFormat::Pnm},
    Signature{"P6"sv, ""sv, ImageFormat::Pnm},
    Signature{"P7"sv, ""sv, ImageFormat::Pnm},
    Signature{"farbfeld"sv, ""sv, ImageFormat::Farbfeld},
};

bool matches(const Signature& signature, std::string_view bytes) {
  // Must come before the loop, which indexes bytes without a bounds check. A PNG cut to 6 bytes
  // fails here against the 8-byte signature.
  if (bytes.size() < signature.bytes.size()) return false;
  for (std::size_t at = 0; at < signature.bytes.size(); ++at) {
    // A non-empty mask has to be as long as the signature, since both share one index. With an
    // empty mask a '?' is literal, as in "#?RADIANCE".
    const bool any_byte = !signature.mask.empty() && signature.mask[at] == '?';
    if (!any_byte && bytes[at] != signature.bytes[at]) return false;
  }
  return true;
}

}  // namespace

std::optional<ImageFormat> sniff_image_format(std::string_view bytes) {
  // Table order decides overlaps: input starting with "BM" and holding "ftypavif" from the fifth
  // byte satisfies two entries and is reported as Bmp.
  for (const Signature& signature : kSignatures) {
    if (matches(signature, bytes)) return signature.format;
  }
  return std::nullopt;
}

bool is_decodable(ImageFormat format) {
  return format == ImageFormat::Png || format == ImageFormat::Jpeg || format == ImageFormat::WebP;
}

std::string_view image_extension(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png: return "png";
    case ImageFormat::Jpeg: return "jpg";
    case ImageFormat::WebP: return "webp";
    default: return {};
  }
}

std::string_view image_content_type(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png: return "image/png";
    case ImageFormat::Jpeg: return "image/jpeg";
    case ImageFormat::WebP: return "image/webp";
    default: return {};
  }
}

std::string_view image_format_name(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png: return "PNG";
    case ImageFormat::Jpeg: return "JPEG";
    case ImageFormat::WebP: return "WebP";
    case ImageFormat::Gif: return "GIF";
    case ImageFormat::Tiff: return "TIFF";
    case ImageFormat::Dds: return "DDS";
    case ImageFormat::Bmp: return "BMP";
    case ImageFormat::Ico: return "ICO";
    case ImageFormat::RadianceHdr: return "Radiance HDR";
    case ImageFormat::Avif: return "AVIF";
    case ImageFormat::OpenExr: return "OpenEXR";
    case ImageFormat::Qoi: return "QOI";
    case ImageFormat::Pnm: return "PNM";
    case ImageFormat::Farbfeld: return "farbfeld";
  }
  // Reached only by a value outside the enumerators. Leaving out a default case lets compilers
  // warn when a new format has no name here.
  return "unknown";
}

}  // namespace velmora
