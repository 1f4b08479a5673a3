#pragma once

// Extending a picture outward through a model that takes a separate mask: the mask that tells the model where
// to paint (white), what to keep (black) and where it may blend (grey), and the merge that lays the original
// back over the model's answer so only a thin band along its inner edges changes.
//
// Only the edges of the placed picture that lie inside the canvas fade; an edge on the canvas border has
// nothing beyond it to blend with.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"
#include "imaging/image.h"
#include "imaging/resample.h"

namespace velmora {

// Where the (scaled) original sits on the layout canvas.
struct PlacedRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The band of the merge and the wider band of the mask, from the shorter side of the placed picture:
// merge = round(2.5 %) within 1..32; mask = min(max(side / 3, 2), max(4 × merge, 32)).
std::uint32_t merge_feather(std::uint32_t shorter_side);
std::uint32_t mask_feather(std::uint32_t shorter_side);

// Opaque white outside the rectangle; inside, a smoothstep from white at the inner edges to black at
// `feather` pixels and more from them.
Image node_mask(PixelSize canvas, PlacedRect placed, std::uint32_t feather);

// The model's answer (any decodable format) brought to the canvas size and the placed picture blended over it
// with the merge band; PNG bytes. An answer whose aspect ratio differs from the canvas by more than 3 % is
// refused, since laying the original over it would put it in the wrong place.
Result<std::string> merge_node(std::string_view generated, PixelSize canvas, const Image& placed, std::uint32_t x,
                               std::uint32_t y, std::uint32_t feather);

}  // namespace velmora
