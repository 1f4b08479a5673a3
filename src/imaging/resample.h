#pragma once

// Changing a picture's size: the area average for reductions that must weigh every source pixel once, and
// Lanczos with three lobes where a smooth, sharp result matters more than exact averages.

#include <cstdint>

#include "imaging/image.h"

namespace velmora {

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The size that fits into box_width × box_height with the aspect ratio kept: the scale is the smaller of the two
// ratios, each side rounded to the nearest integer (halves away from zero) and at least 1.
PixelSize fit_into(PixelSize size, PixelSize box);

// Every source pixel contributes to exactly one target pixel: the target pixel in column c takes the source
// columns from floor(c × w / W) up to floor((c + 1) × w / W), rows alike, and each channel is their mean,
// rounded. Meant for reductions; a side that grows repeats its source pixels.
Image area_average(const Image& image, PixelSize target);

// Separable Lanczos resampling with a three-lobe window, widened by the reduction factor when shrinking; each
// channel on its own, rounded and clamped to 0..255.
Image lanczos3(const Image& image, PixelSize target);

}  // namespace velmora
