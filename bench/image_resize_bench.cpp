// Lanczos resizing and the merge of a masked expansion, measured against GdkPixbuf doing the same resize in the
// same run (GDK_INTERP_HYPER, its best filter; it ships with the GTK the program already uses).
//
// Lanczos3Resize4096: `lanczos3` of a 4096 × 4096 picture to 1792 × 1792 (the longest side a dall-e-3
// expansion takes), against `gdk_pixbuf_scale_simple` of the same pixels to the same size. The counter
// `vs_pixbuf` is our time over GdkPixbuf's (target: at most 2).
//
// MergeNode4096: `merge_node` of a 4096 × 4096 PNG answer onto a 2048 × 2048 layout with a 1536 × 1536 original
// placed on it (decode, Lanczos resize, blend, PNG encode), against GdkPixbuf loading the same PNG, scaling it to
// 2048 × 2048 and saving it as PNG at the same fast compression. `vs_pixbuf` as above (target: at most 2).
// Run: build/dev/velmora_bench --benchmark_filter='Lanczos3Resize4096|MergeNode4096'

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>

#include "imaging/image_codec.h"
#include "imaging/node_mask.h"
#include "imaging/resample.h"

namespace velmora {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Smooth gradients with grain: a picture a model could answer, neither flat nor noise.
Image photo_like(std::uint32_t side) {
  Image image = filled_image(side, side, 0, ColourType::Rgba);
  std::mt19937 random(7);
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      std::uint8_t* pixel = image.rgba.data() + image.offset(x, y);
      const int grain = static_cast<int>(random() % 16);
      pixel[0] = static_cast<std::uint8_t>((x / 16 + grain) & 0xFF);
      pixel[1] = static_cast<std::uint8_t>((y / 16 + grain) & 0xFF);
      pixel[2] = static_cast<std::uint8_t>(((x + y) / 32 + grain) & 0xFF);
      pixel[3] = 255;
    }
  }
  return image;
}

// The same pixels as a GdkPixbuf (RGBA, no copy: the image outlives it).
GdkPixbuf* as_pixbuf(const Image& image) {
  return gdk_pixbuf_new_from_data(image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                  static_cast<int>(image.height), static_cast<int>(image.width * 4), nullptr, nullptr);
}

void report_against_pixbuf(benchmark::State& state, double ours_total, double pixbuf_total) {
  const auto n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours_total / n * 1000;
  state.counters["pixbuf_ms"] = pixbuf_total / n * 1000;
  state.counters["vs_pixbuf"] = ours_total / pixbuf_total;
}

void Lanczos3Resize4096(benchmark::State& state) {
  const Image source = photo_like(4096);
  GdkPixbuf* pixbuf = as_pixbuf(source);
  double ours_total = 0;
  double pixbuf_total = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    Image resized = lanczos3(source, {1792, 1792});
    ours_total += seconds_since(start);
    benchmark::DoNotOptimize(resized.rgba.data());

    start = Clock::now();
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(pixbuf, 1792, 1792, GDK_INTERP_HYPER);
    pixbuf_total += seconds_since(start);
    benchmark::DoNotOptimize(gdk_pixbuf_get_pixels(scaled));
    g_object_unref(scaled);
  }
  g_object_unref(pixbuf);
  report_against_pixbuf(state, ours_total, pixbuf_total);
}
BENCHMARK(Lanczos3Resize4096)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void MergeNode4096(benchmark::State& state) {
  const std::string answer = encode_png(photo_like(4096)).value();
  const Image placed = photo_like(1536);
  double ours_total = 0;
  double pixbuf_total = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    auto merged = merge_node(answer, {2048, 2048}, placed, 256, 256, merge_feather(1536));
    ours_total += seconds_since(start);
    if (!merged) state.SkipWithError("the merge failed");
    benchmark::DoNotOptimize(merged);

    start = Clock::now();
    GInputStream* stream = g_memory_input_stream_new_from_data(answer.data(), static_cast<gssize>(answer.size()), nullptr);
    GdkPixbuf* loaded = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(loaded, 2048, 2048, GDK_INTERP_HYPER);
    gchar* saved = nullptr;
    gsize saved_size = 0;
    gdk_pixbuf_save_to_buffer(scaled, &saved, &saved_size, "png", nullptr, "compression", "1", nullptr);
    pixbuf_total += seconds_since(start);
    benchmark::DoNotOptimize(saved);
    g_free(saved);
    g_object_unref(scaled);
    g_object_unref(loaded);
    g_object_unref(stream);
  }
  report_against_pixbuf(state, ours_total, pixbuf_total);
}
BENCHMARK(MergeNode4096)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace velmora
