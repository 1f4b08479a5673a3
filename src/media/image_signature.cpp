/*
 * Compares the start of the data with a fixed table of signatures and answers the format of the
 * first one that fits. A second step turns that answer into an extension and content type for the
 * accepted formats. Only the leading bytes are compared, so a match says nothing about whether the
 * rest of the image can be decoded.
 */
#include "media/image_signature.h"

#include <array>

namespace velmora {
namespace {

// One signature: bytes at the start of the data. Where `wildcards` holds a '*', the byte at that position may
// be anything. A signature matches only data at least as long as itself.
struct Signature {
  // The table builds these with the sv suffix, which keeps the zero bytes: "\x00\x00\x01\x00"sv
  // has length 4, while a view made from a plain C string would be empty.
  std::string_view pattern;
  ImageSignature format;
  // May be shorter than the pattern; positions past its end must match exactly.
  std::string_view wildcards = {};
};

using namespace std::string_view_literals;

// In this order: the first match wins.
constexpr std::array kSignatures{
    Signature{"\x89PNG\r\n\x1a\n"sv, ImageSignature::Png},
    Signature{"\xff\xd8\xff"sv, ImageSignature::Jpeg},
    Signature{"RIFF....WEBP"sv, ImageSignature::Webp, "    ****"sv},
    Signature{"GIF89a"sv, ImageSignature::UnsupportedImage},
    Signature{"GIF87a"sv, ImageSignature::UnsupportedImage},
    Signature{"MM\x00\x2a"sv, ImageSignature::UnsupportedImage},
    Signature{"II\x2a\x00"sv, ImageSignature::UnsupportedImage},
    Signature{"DDS "sv, ImageSignature::UnsupportedImage},
    Signature{"BM"sv, ImageSignature::UnsupportedImage},
    Signature{"\x00\x00\x01\x00"sv, ImageSignature::UnsupportedImage},
    Signature{"#?RADIANCE"sv, ImageSignature::UnsupportedImage},
    Signature{"\x00\x00..ftypavif"sv, ImageSignature::UnsupportedImage, "  **"sv},
    Signature{"\x76\x2f\x31\x01"sv, ImageSignature::UnsupportedImage},
    Signature{"qoif"sv, ImageSignature::UnsupportedImage},
    Signature{"P1"sv, ImageSignature::UnsupportedImage},
    Signature{"P2"sv, ImageSignature::UnsupportedImage},
    Signature{"P3"sv, ImageSignature::UnsupportedImage},
    Signature{"P4"sv, ImageSignature::UnsupportedImage},
    Signature{"P5"sv, ImageSignature::UnsupportedImage},
    Signature{"P6"sv, ImageSignature::UnsupportedImage},
    Signature{"P7"sv, ImageSignature::UnsupportedImage},
    Signature{"farbfeld"sv, ImageSignature::UnsupportedImage},
};

// For "RIFF....WEBP" positions 4 to 7 are free and 8 to 11 are compared, so "RIFFxxxxWAVE" fails
// at position 9.
bool matches(std::span<const unsigned char> bytes, const Signature& signature) {
  const std::string_view pattern = signature.pattern;
  // Also keeps the loop within the data.
  if (bytes.size() < pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const bool any = i < signature.wildcards.size() && signature.wildcards[i] == '*';
    // The cast is needed where char is signed: '\x89' would be negative there and never equal the
    // byte 0x89.
    if (!any && static_cast<unsigned char>(pattern[i]) != bytes[i]) return false;
  }
  return true;
}

}  // namespace

// Empty or very short data fits no signature and ends as NotAnImage.
ImageSignature recognise_image(std::span<const unsigned char> bytes) {
  for (const auto& signature : kSignatures) {
    if (matches(bytes, signature)) return signature.format;
  }
  return ImageSignature::NotAnImage;
}

// The views point at string literals, so they stay valid for the whole run.
std::optional<AcceptedImageFormat> accepted_image_format(ImageSignature signature) {
  switch (signature) {
    case ImageSignature::Png: return AcceptedImageFormat{"png", "image/png"};
    case ImageSignature::Jpeg: return AcceptedImageFormat{"jpg", "image/jpeg"};
    case ImageSignature::Webp: return AcceptedImageFormat{"webp", "image/webp"};
    case ImageSignature::UnsupportedImage:
    case ImageSignature::NotAnImage: break;
  }
  return std::nullopt;
}

}  // namespace velmora
