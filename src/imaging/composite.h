#pragma once

// Drawing one picture over another.

#include <cstdint>

#include "imaging/image.h"

namespace velmora {

// Draws `layer` over `canvas` with its top-left corner at (x, y), blending by the layer's alpha ("source over",
// straight alpha): out alpha = As + Ad (1 - As), out colour = (Cs As + Cd Ad (1 - As)) / out alpha, rounded; a
// pixel whose out alpha is 0 becomes transparent black. Parts of the layer outside the canvas are cut off.
void draw_over(Image& canvas, const Image& layer, std::int64_t x, std::int64_t y);

}  // namespace velmora
