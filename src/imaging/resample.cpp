#include "imaging/resample.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace velmora {
namespace {

std::uint32_t rounded_side(double value) {
  const double rounded = std::round(value);  // halves away from zero
  return rounded < 1.0 ? 1u : static_cast<std::uint32_t>(rounded);
}

// The first source index of each target index, and one past the last: target i covers [bounds[i], bounds[i+1]).
std::vector<std::uint32_t> area_bounds(std::uint32_t source, std::uint32_t target) {
  std::vector<std::uint32_t> bounds(target + 1);
  for (std::uint32_t i = 0; i <= target; ++i) {
    bounds[i] = static_cast<std::uint32_t>(static_cast<std::uint64_t>(i) * source / target);
  }
  return bounds;
}

}  // namespace

PixelSize fit_into(PixelSize size, PixelSize box) {
  const double scale = std::min(static_cast<double>(box.width) / size.width,
                                static_cast<double>(box.height) / size.height);
  return {rounded_side(size.width * scale), rounded_side(size.height * scale)};
}

Image area_average(const Image& image, PixelSize target) {
  Image result;
  result.width = target.width;
  result.height = target.height;
  result.colour = image.colour;
  result.rgba.resize(static_cast<std::size_t>(target.width) * target.height * 4);
  const std::vector<std::uint32_t> columns = area_bounds(image.width, target.width);
  const std::vector<std::uint32_t> rows = area_bounds(image.height, target.height);
  std::vector<std::uint32_t> sums(static_cast<std::size_t>(target.width) * 4);
  for (std::uint32_t ty = 0; ty < target.height; ++ty) {
    std::fill(sums.begin(), sums.end(), 0u);
    // A growing side gives an empty span; it takes the one source pixel its position falls on.
    const std::uint32_t first_row = std::min(rows[ty], image.height - 1);
    const std::uint32_t end_row = std::max(rows[ty + 1], first_row + 1);
    for (std::uint32_t sy = first_row; sy < end_row; ++sy) {
      const std::uint8_t* source = image.rgba.data() + image.offset(0, sy);
      for (std::uint32_t tx = 0; tx < target.width; ++tx) {
        const std::uint32_t first = std::min(columns[tx], image.width - 1);
        const std::uint32_t end = std::max(columns[tx + 1], first + 1);
        std::uint32_t r = 0, g = 0, b = 0, a = 0;
        for (const std::uint8_t* pixel = source + first * 4; pixel != source + end * 4; pixel += 4) {
          r += pixel[0];
          g += pixel[1];
          b += pixel[2];
          a += pixel[3];
        }
        std::uint32_t* sum = sums.data() + static_cast<std::size_t>(tx) * 4;
        sum[0] += r;
        sum[1] += g;
        sum[2] += b;
        sum[3] += a;
      }
    }
    std::uint8_t* out = result.rgba.data() + result.offset(0, ty);
    const std::uint32_t span_rows = end_row - first_row;
    for (std::uint32_t tx = 0; tx < target.width; ++tx) {
      const std::uint32_t first = std::min(columns[tx], image.width - 1);
      const std::uint32_t count = (std::max(columns[tx + 1], first + 1) - first) * span_rows;
      for (int channel = 0; channel < 4; ++channel) {
        out[tx * 4 + channel] = static_cast<std::uint8_t>((sums[tx * 4 + channel] + count / 2) / count);
      }
    }
  }
  return result;
}

namespace {

double lanczos3_weight(double x) {
  constexpr double kLobes = 3.0;
  if (x == 0.0) return 1.0;
  if (x <= -kLobes || x >= kLobes) return 0.0;
  const double pi_x = std::numbers::pi * x;
  return kLobes * std::sin(pi_x) * std::sin(pi_x / kLobes) / (pi_x * pi_x);
}

// For each target index, the first source index it reads and its normalised weights.
struct Contributions {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> count;
  std::vector<float> weights;  // `stride` per target index
  std::size_t stride = 0;
};

Contributions contributions(std::uint32_t source, std::uint32_t target) {
  const double ratio = static_cast<double>(source) / target;
  const double filter_scale = std::max(ratio, 1.0);
  const double support = 3.0 * filter_scale;
  Contributions result;
  result.stride = static_cast<std::size_t>(std::ceil(support)) * 2 + 1;
  result.first.resize(target);
  result.count.resize(target);
  result.weights.assign(result.stride * target, 0.0f);
  std::vector<double> raw(result.stride);
  for (std::uint32_t t = 0; t < target; ++t) {
    const double centre = (t + 0.5) * ratio;
    const auto left = static_cast<std::int64_t>(std::max(0.0, std::floor(centre - support)));
    const auto right = static_cast<std::int64_t>(std::min<double>(source, std::ceil(centre + support)));
    double total = 0.0;
    std::size_t n = 0;
    for (std::int64_t s = left; s < right && n < result.stride; ++s, ++n) {
      raw[n] = lanczos3_weight((s + 0.5 - centre) / filter_scale);
      total += raw[n];
    }
    result.first[t] = static_cast<std::uint32_t>(left);
    result.count[t] = static_cast<std::uint32_t>(n);
    for (std::size_t i = 0; i < n; ++i) {
      result.weights[t * result.stride + i] = static_cast<float>(total != 0.0 ? raw[i] / total : 0.0);
    }
  }
  return result;
}

// The four channels of one pixel in one SSE register; the compiler turns the arithmetic on it into vector code.
using Lane = float __attribute__((vector_size(16)));

// Rounds halves away from zero (as std::lround) for the non-negative values that survive the clamp.
std::uint8_t to_channel(float value) {
  if (!(value > 0.0f)) return 0;
  return value >= 254.5f ? 255 : static_cast<std::uint8_t>(value + 0.5f);
}

}  // namespace

Image lanczos3(const Image& image, PixelSize target) {
  const Contributions across = contributions(image.width, target.width);
  const Contributions down = contributions(image.height, target.height);
  // Each source row filtered across once, into a ring of as many rows as one target row reads: the rows a
  // target row needs are consecutive and only move forward, so a row leaves the ring only once no later
  // target row needs it. A few hundred kilobytes that stay in the cache, instead of the whole filtered picture.
  const std::size_t ring_rows = std::max<std::size_t>(down.stride, 1);
  std::vector<Lane> ring(ring_rows * target.width);
  std::vector<std::int64_t> ring_source_row(ring_rows, -1);
  std::vector<Lane> row_lanes(image.width);
  const auto filtered_row = [&](std::uint32_t y) -> const Lane* {
    const std::size_t slot = y % ring_rows;
    Lane* out = ring.data() + slot * target.width;
    if (ring_source_row[slot] == y) return out;
    const std::uint8_t* row = image.rgba.data() + image.offset(0, y);
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const std::uint8_t* pixel = row + static_cast<std::size_t>(x) * 4;
      row_lanes[x] = Lane{static_cast<float>(pixel[0]), static_cast<float>(pixel[1]), static_cast<float>(pixel[2]),
                          static_cast<float>(pixel[3])};
    }
    for (std::uint32_t tx = 0; tx < target.width; ++tx) {
      const float* weight = across.weights.data() + tx * across.stride;
      const Lane* source = row_lanes.data() + across.first[tx];
      Lane sum = {0, 0, 0, 0};
      for (std::uint32_t i = 0; i < across.count[tx]; ++i) sum += weight[i] * source[i];
      out[tx] = sum;
    }
    ring_source_row[slot] = y;
    return out;
  };

  Image result;
  result.width = target.width;
  result.height = target.height;
  result.colour = image.colour;
  result.rgba.resize(static_cast<std::size_t>(target.width) * target.height * 4);
  std::vector<Lane> sums(target.width);
  for (std::uint32_t ty = 0; ty < target.height; ++ty) {
    const float* weight = down.weights.data() + ty * down.stride;
    std::fill(sums.begin(), sums.end(), Lane{0, 0, 0, 0});
    for (std::uint32_t i = 0; i < down.count[ty]; ++i) {
      const Lane* source = filtered_row(down.first[ty] + i);
      const float w = weight[i];
      for (std::uint32_t x = 0; x < target.width; ++x) sums[x] += w * source[x];
    }
    std::uint8_t* out = result.rgba.data() + result.offset(0, ty);
    for (std::uint32_t x = 0; x < target.width; ++x) {
      for (int c = 0; c < 4; ++c) out[x * 4 + c] = to_channel(sums[x][c]);
    }
  }
  return result;
}

}  // namespace velmora
