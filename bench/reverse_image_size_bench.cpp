// The still-image intake of vision requests on the two heaviest inputs it accepts, measured against their floors
// in the same run.
//
// ReverseImageIntake30MBPng: `read_validated_reverse_image` on a PNG of about 30 MB (6000 × 4000, grainy, no
// alpha); ReverseImageIntake24MPJpeg: the same on a 24-megapixel (6000 × 4000) camera-like JPEG. Both end as a
// JPEG of the fitted size. The floor is what the intake cannot avoid: one decode of the file with the same
// codec library (libpng / libjpeg-turbo, through our decoder) and one JPEG encode at quality 88 of a picture of
// the result's size. Counters: `intake_ms`, `floor_ms`, `vs_floor` (their ratio; target at most 1.5), `file_mib`
// and `sent_kib` (what a request would carry, limit 1,000,000 bytes).
// Run: build/dev/velmora_bench --benchmark_filter='ReverseImageIntake(30MBPng|24MPJpeg)'

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>

#include "imaging/image_codec.h"
#include "support/temp_folder.h"
#include "text/reverse_image.h"

namespace velmora {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Smooth gradients under a grain of `grain` levels, so both codecs meet a realistic amount of detail.
Image grainy_picture(std::uint32_t width, std::uint32_t height, unsigned grain, unsigned seed) {
  Image image = filled_image(width, height, 0, ColourType::Rgb);
  std::mt19937 random(seed);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* pixel = image.rgba.data() + image.offset(x, y);
      const unsigned noise = random() % grain;
      pixel[0] = static_cast<std::uint8_t>((x / 24 + noise) & 0xFF);
      pixel[1] = static_cast<std::uint8_t>((y / 16 + noise) & 0xFF);
      pixel[2] = static_cast<std::uint8_t>(((x + y) / 40 + noise) & 0xFF);
      pixel[3] = 255;
    }
  }
  return image;
}

void measure_against_floor(benchmark::State& state, const std::string& file_bytes, const char* file_name) {
  const testing::TempFolder folder("velmora-bench-reverse");
  const auto path = folder.path() / file_name;
  std::ofstream(path, std::ios::binary) << file_bytes;

  double intake_total = 0;
  double floor_total = 0;
  std::size_t sent = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    auto prepared = read_validated_reverse_image(path.string());
    intake_total += seconds_since(start);
    if (!prepared) {
      state.SkipWithError(std::string(prepared.error().message()).c_str());
      return;
    }
    sent = prepared->bytes.size();
    const auto result = decode_image(prepared->bytes, DecodeLimits{}, Orientation::Ignore).value();
    const Image result_sized = filled_image(result.width, result.height, 0x808080FF, ColourType::Rgb);

    start = Clock::now();
    auto decoded = decode_image(file_bytes, DecodeLimits{}, Orientation::Ignore);
    benchmark::DoNotOptimize(decoded);
    auto encoded = encode_jpeg(result_sized, 88);
    floor_total += seconds_since(start);
    benchmark::DoNotOptimize(encoded);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["file_mib"] = static_cast<double>(file_bytes.size()) / (1 << 20);
  state.counters["sent_kib"] = static_cast<double>(sent) / 1024.0;
  state.counters["intake_ms"] = intake_total / n * 1000;
  state.counters["floor_ms"] = floor_total / n * 1000;
  state.counters["vs_floor"] = intake_total / floor_total;
}

void ReverseImageIntake30MBPng(benchmark::State& state) {
  static const std::string png = encode_png(grainy_picture(6000, 4000, 30, 5)).value();
  measure_against_floor(state, png, "frame.png");
}
BENCHMARK(ReverseImageIntake30MBPng)->Unit(benchmark::kMillisecond)->Iterations(5);

void ReverseImageIntake24MPJpeg(benchmark::State& state) {
  static const std::string jpeg = encode_jpeg(grainy_picture(6000, 4000, 24, 3), 92).value();
  measure_against_floor(state, jpeg, "photo.jpg");
}
BENCHMARK(ReverseImageIntake24MPJpeg)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace velmora
