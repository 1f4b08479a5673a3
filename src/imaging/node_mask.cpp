/*
 * Builds the grey mask for extending a picture and later merges the original back over the
 * generated result. Both work from per-axis weights: edge_distances measures how far each index is
 * from an edge that counts, smoothstep turns that into 0 to 1, and a pixel takes the smaller of
 * its row and column weights. Weight 1 means the original is kept, so the mask is black there and
 * the merge copies the source. The two steps take their own feather widths, from mask_feather and
 * merge_feather.
 */
#include "imaging/node_mask.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "imaging/full_decode_limit.h"
#include "imaging/image_codec.h"

namespace velmora {
namespace {

constexpr std::uint32_t kUnbounded = std::numeric_limits<std::uint32_t>::max();

// The distance of each index along one axis from the nearer edge of the span [start, start + length) that lies
// inside [0, limit); kUnbounded where neither edge counts.
std::vector<std::uint32_t> edge_distances(std::uint32_t start, std::uint32_t length, std::uint32_t limit) {
  // Starting from the largest value lets std::min below work when only the far edge counts. Start
  // 1, length 5, limit 7 gives 0 1 2 1 0; with start 0 it gives 4 3 2 1 0.
  std::vector<std::uint32_t> distances(length, kUnbounded);
  const bool near_edge_counts = start > 0;
  // Summed in 64 bits, because a wrapped 32-bit sum could make an edge beyond the canvas look as
  // if it were inside.
  const bool far_edge_counts = static_cast<std::uint64_t>(start) + length < limit;
  for (std::uint32_t i = 0; i < length; ++i) {
    if (near_edge_counts) distances[i] = i;
    if (far_edge_counts) distances[i] = std::min(distances[i], length - 1 - i);
  }
  return distances;
}

// The smoothstep of min(d / feather, 1).
double smoothstep(std::uint32_t distance, std::uint32_t feather) {
  // With no edge to fade towards the weight is full. A zero feather also ends here, which avoids
  // dividing by zero and gives a hard edge.
  if (distance == kUnbounded || feather == 0) return 1.0;
  const double t = std::min(static_cast<double>(distance) / feather, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

std::vector<double> axis_weights(std::uint32_t start, std::uint32_t length, std::uint32_t limit,
                                 std::uint32_t feather) {
  const std::vector<std::uint32_t> distances = edge_distances(start, length, limit);
  std::vector<double> weights(length);
  for (std::uint32_t i = 0; i < length; ++i) weights[i] = smoothstep(distances[i], feather);
  return weights;
}

// Clamping comes before the cast, since converting an out-of-range double to an integer type is
// undefined. Halves round up, so 127.5 becomes 128.
std::uint8_t channel(double value) { return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0, 255.0)); }

Image blank_rgba(PixelSize size, std::uint8_t value) {
  Image image;
  image.width = size.width;
  image.height = size.height;
  image.colour = ColourType::Rgba;
  image.rgba.assign(static_cast<std::size_t>(size.width) * size.height * 4, value);
  return image;
}

}  // namespace

// Side 640 gives 16. Side 0 rounds to 0 and is raised to 1, so the band is never empty.
std::uint32_t merge_feather(std::uint32_t shorter_side) {
  const auto band = static_cast<std::uint32_t>(std::round(shorter_side * 0.025));
  return std::clamp(band, 1u, 32u);
}

// Side 60 gives min(20, max(8, 32)) = 20, while side 640 gives min(213, max(64, 32)) = 64.
std::uint32_t mask_feather(std::uint32_t shorter_side) {
  return std::min(std::max(shorter_side / 3, 2u), std::max(4 * merge_feather(shorter_side), 32u));
}

Image node_mask(PixelSize canvas, PlacedRect placed, std::uint32_t feather) {
  Image mask = blank_rgba(canvas, 255);
  // The rectangle as far as it lies on the canvas.
  const std::uint32_t right = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(static_cast<std::uint64_t>(placed.x) + placed.width, canvas.width));
  const std::uint32_t bottom = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(static_cast<std::uint64_t>(placed.y) + placed.height, canvas.height));
  // Covers an empty rectangle and one lying wholly off the canvas; the mask then stays all white.
  if (placed.x >= right || placed.y >= bottom) return mask;
  // Weights span the full placed width, not the clipped part, so a rectangle running past the
  // canvas has no fade on that side.
  const std::vector<double> columns = axis_weights(placed.x, placed.width, canvas.width, feather);
  const std::vector<double> rows = axis_weights(placed.y, placed.height, canvas.height, feather);
  for (std::uint32_t r = placed.y; r < bottom; ++r) {
    std::uint8_t* pixel = mask.rgba.data() + mask.offset(placed.x, r);
    const double row_weight = rows[r - placed.y];
    for (std::uint32_t c = placed.x; c < right; ++c, pixel += 4) {
      // The smoothstep rises with the distance, so the nearer edge's weight is the smaller one.
      const std::uint8_t grey = channel((1.0 - std::min(row_weight, columns[c - placed.x])) * 255.0);
      // Alpha is left at the 255 set by blank_rgba.
      pixel[0] = pixel[1] = pixel[2] = grey;
    }
  }
  return mask;
}

Result<std::string> merge_node(std::string_view generated, PixelSize canvas, const Image& placed, std::uint32_t x,
                               std::uint32_t y, std::uint32_t feather) {
  // The callback can only return an Image, so a refused ratio is reported through this flag and
  // checked after decode errors.
  bool ratio_refused = false;
  auto fitted = with_full_decode(generated, [&](Image&& result) {
    // For a 14 × 8 canvas, a 16 × 9 result gives 1.778 / 1.75 = 1.016 and passes.
    const double ratio = (static_cast<double>(result.width) / result.height) /
                         (static_cast<double>(canvas.width) / canvas.height);
    if (std::abs(ratio - 1.0) > 0.03) {
      ratio_refused = true;
      return Image{};
    }
    // The blend can write alpha below 255, so the picture is marked Rgba whatever the result was
    // decoded as.
    result.colour = ColourType::Rgba;
    if (result.width == canvas.width && result.height == canvas.height) return std::move(result);
    return lanczos3(result, canvas);
  });
  if (!fitted) return fail_message(fitted.error().message);
  if (ratio_refused) return fail_message("蒙版扩图结果比例不符合请求，未覆盖原图。");
  Image& out = *fitted;

  // The comparison comes first because canvas.width - x would wrap for an x beyond the canvas.
  const std::uint32_t columns_on_canvas =
      x >= canvas.width ? 0 : std::min(placed.width, canvas.width - x);
  const std::uint32_t rows_on_canvas = y >= canvas.height ? 0 : std::min(placed.height, canvas.height - y);
  const std::vector<double> columns = axis_weights(x, placed.width, canvas.width, feather);
  const std::vector<double> rows = axis_weights(y, placed.height, canvas.height, feather);
  for (std::uint32_t r = 0; r < rows_on_canvas; ++r) {
    const std::uint8_t* source = placed.rgba.data() + placed.offset(0, r);
    std::uint8_t* target = out.rgba.data() + out.offset(x, y + r);
    for (std::uint32_t c = 0; c < columns_on_canvas; ++c, source += 4, target += 4) {
      const double a = std::min(rows[r], columns[c]);
      if (a >= 1.0 && source[3] == 255) {  // deep inside an opaque original: the original itself
        std::copy(source, source + 4, target);
        continue;
      }
      // Colours are weighted by alpha as well as by position, so a transparent pixel adds no
      // colour. At a = 0.5 with both opaque, each weight is 127.5 and 200 over 10 becomes 105.
      const double source_weight = a * source[3];
      const double result_weight = (1.0 - a) * target[3];
      const double joined = source_weight + result_weight;
      // Nothing visible from either side; dividing by joined would be a division by zero.
      if (joined <= 0.0) {
        std::fill(target, target + 4, std::uint8_t{0});
        continue;
      }
      for (int k = 0; k < 3; ++k) target[k] = channel((source_weight * source[k] + result_weight * target[k]) / joined);
      target[3] = channel(joined);
    }
  }
  auto png = encode_png(out);
  if (!png) return fail_message(png.error().message);
  return std::move(*png);
}

}  // namespace velmora
