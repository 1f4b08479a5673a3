#pragma once

// A picture in memory: 8-bit RGBA pixels, row by row, plus the colour type its file declared. Every codec,
// resampler and compositor of the program works on this one form.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "core/expected.h"

namespace velmora {

// The colour type of the file the picture came from (or is to be written as). Whether a picture "has alpha"
// follows from this, not from its pixel values: a PNG with an alpha channel that is opaque everywhere still
// has alpha.
enum class ColourType { Grey, GreyAlpha, Rgb, Rgba };

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  ColourType colour = ColourType::Rgba;
  std::vector<std::uint8_t> rgba;  // width × height × 4 bytes

  bool has_alpha() const { return colour == ColourType::GreyAlpha || colour == ColourType::Rgba; }
  std::uint32_t longer_side() const { return width > height ? width : height; }
  std::size_t offset(std::uint32_t x, std::uint32_t y) const {
    return (static_cast<std::size_t>(y) * width + x) * 4;
  }
};

// A blank picture of the given size, every pixel the given RGBA value.
Image filled_image(std::uint32_t width, std::uint32_t height, std::uint32_t rgba_value, ColourType colour);

// What a codec says when it cannot decode or encode: its own message, which callers put into their sentences.
struct CodecError {
  std::string message;
  friend bool operator==(const CodecError&, const CodecError&) = default;
};

template <typename T>
using CodecResult = Expected<T, CodecError>;

inline std::unexpected<CodecError> codec_failure(std::string message) {
  return std::unexpected<CodecError>(CodecError{std::move(message)});
}

}  // namespace velmora
