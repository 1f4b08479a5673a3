// The still-image intake of vision requests on a 12-megapixel (4000 × 3000) camera-like JPEG: read, validated by a
// full decode, decoded again, shrunk to 1413 × 1060 and encoded as JPEG. Counter `sent_kib` is the size of what a
// request would carry (limit 1,000,000 bytes).
// Run: build/dev/velmora_bench --benchmark_filter=ReverseImageIntake12MP

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "imaging/image_codec.h"
#include "support/image_fixtures.h"
#include "support/temp_folder.h"
#include "text/reverse_image.h"

namespace velmora {
namespace {

void ReverseImageIntake12MP(benchmark::State& state) {
  Image photo = testing::pattern_image(4000, 3000);
  std::mt19937 random(11);
  for (std::size_t i = 0; i < photo.rgba.size(); i += 4) photo.rgba[i] ^= static_cast<std::uint8_t>(random() & 15);
  const testing::TempFolder folder("velmora-bench-reverse");
  const auto path = folder.path() / "photo.jpg";
  std::ofstream(path, std::ios::binary) << encode_jpeg(photo, 90).value();

  std::size_t sent = 0;
  for (auto _ : state) {
    auto prepared = read_validated_reverse_image(path.string());
    if (!prepared) {
      state.SkipWithError("the intake failed");
      return;
    }
    sent = prepared->bytes.size();
    benchmark::DoNotOptimize(prepared);
  }
  state.counters["sent_kib"] = static_cast<double>(sent) / 1024.0;
}
BENCHMARK(ReverseImageIntake12MP)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora
