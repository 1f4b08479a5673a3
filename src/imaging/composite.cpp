/*
 * Blends a layer into the canvas in place, pixel by pixel, over the rectangle where the two
 * overlap. Opaque layer pixels are copied as they are, and only partly transparent ones go through
 * the floating-point blend.
 */
#include "imaging/composite.h"

#include <algorithm>
#include <cmath>

namespace velmora {

void draw_over(Image& canvas, const Image& layer, std::int64_t x, std::int64_t y) {
  const std::int64_t first_x = std::max<std::int64_t>(x, 0);
  const std::int64_t first_y = std::max<std::int64_t>(y, 0);
  // A layer 10 wide at x = -3 covers canvas columns 0 to 6, read from layer column 3 on. Without
  // an overlap the end is not past the start and nothing is drawn.
  const std::int64_t end_x = std::min<std::int64_t>(x + layer.width, canvas.width);
  const std::int64_t end_y = std::min<std::int64_t>(y + layer.height, canvas.height);
  for (std::int64_t cy = first_y; cy < end_y; ++cy) {
    for (std::int64_t cx = first_x; cx < end_x; ++cx) {
      const std::uint8_t* source = layer.rgba.data() + layer.offset(static_cast<std::uint32_t>(cx - x),
                                                                     static_cast<std::uint32_t>(cy - y));
      std::uint8_t* target = canvas.rgba.data() + canvas.offset(static_cast<std::uint32_t>(cx),
                                                                  static_cast<std::uint32_t>(cy));
      if (source[3] == 255) {
        std::copy(source, source + 4, target);
        continue;
      }
      // Past this line the source alpha is at least 1/255, so out_alpha cannot be zero in the
      // division below.
      if (source[3] == 0) continue;
      const double source_alpha = source[3] / 255.0;
      const double target_alpha = target[3] / 255.0;
      const double out_alpha = source_alpha + target_alpha * (1.0 - source_alpha);
      for (int c = 0; c < 3; ++c) {
        const double blended = (source[c] * source_alpha + target[c] * target_alpha * (1.0 - source_alpha)) / out_alpha;
        target[c] = static_cast<std::uint8_t>(std::clamp(std::lround(blended), 0l, 255l));
      }
      target[3] = static_cast<std::uint8_t>(std::clamp(std::lround(out_alpha * 255.0), 0l, 255l));
    }
  }
}

}  // namespace velmora
