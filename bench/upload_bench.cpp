// Reference uploads, measured against their floors in the same run.
//
// PrepareUploadFast24MP: `prepare_upload` in "fast" mode on a 24-megapixel (6000 × 4000) JPEG, against the
// floor of what it cannot avoid: decoding that file with libjpeg-turbo and encoding the 2048-pixel result as
// JPEG. The counter `vs_floor` is the ratio (target: at most 1.3).
//
// Upload200MiB: `upload_media` of a 200 MiB file to the fake model services (run as their own process, so their
// copy of the received body does not count here), against `curl -F` posting the same file to the same endpoint.
// Counters: `vs_curl` is our throughput over curl's (target: at least 0.8); `rss_rise_mib` is how far this
// process's resident memory rose during the call, of which `file_mib` is the file read whole into memory as the
// upload asks; `beyond_file_mib` is the rest (target: less than one more copy of the file).
// Run: build/dev/velmora_bench --benchmark_filter='PrepareUploadFast24MP|Upload200MiB'

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <cstring>

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "bench_support.h"
#include "core/fs.h"
#include "core/http_client.h"
#include "fakes/model_services/fake_protocols.h"
#include "imaging/image_codec.h"
#include "imaging/resample.h"
#include "media/upload.h"
#include "media/upload_preparation.h"
#include "support/media_fixtures.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A photo-like picture: smooth gradients with grain, so the JPEG has a realistic size.
const std::string& photo_24mp() {
  static const std::string jpeg = [] {
    Image image = filled_image(6000, 4000, 0, ColourType::Rgb);
    std::mt19937 random(3);
    for (std::uint32_t y = 0; y < image.height; ++y) {
      for (std::uint32_t x = 0; x < image.width; ++x) {
        std::uint8_t* pixel = image.rgba.data() + image.offset(x, y);
        const int grain = static_cast<int>(random() % 24);
        pixel[0] = static_cast<std::uint8_t>((x / 24 + grain) & 0xFF);
        pixel[1] = static_cast<std::uint8_t>((y / 16 + grain) & 0xFF);
        pixel[2] = static_cast<std::uint8_t>(((x + y) / 40 + grain) & 0xFF);
        pixel[3] = 255;
      }
    }
    return encode_jpeg(image, 92).value();
  }();
  return jpeg;
}

// libjpeg-turbo's plain decode to RGBA, nothing else.
Image plain_jpeg_decode(const std::string& bytes) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  Image image;
  image.width = info.output_width;
  image.height = info.output_height;
  image.colour = ColourType::Rgb;
  image.rgba.resize(static_cast<std::size_t>(image.width) * image.height * 4);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = image.rgba.data() + image.offset(0, info.output_scanline);
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return image;
}

void PrepareUploadFast24MP(benchmark::State& state) {
  const std::string& jpeg = photo_24mp();
  const MediaReference reference = testing::media_reference("photo.jpg", "/photos/photo.jpg", "image");
  // The floor's encode input: a 2048 × 1365 picture, as the reduction gives.
  const Image reduced = filled_image(2048, 1365, 0x808080FF, ColourType::Rgb);
  double prepare_total = 0;
  double floor_total = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    auto prepared = prepare_upload(reference, jpeg, "fast");
    prepare_total += seconds_since(start);
    if (!prepared || !prepared->optimized) state.SkipWithError("the photo was not re-encoded");
    benchmark::DoNotOptimize(prepared);

    start = Clock::now();
    Image decoded = plain_jpeg_decode(jpeg);
    benchmark::DoNotOptimize(decoded.rgba.data());
    auto encoded = encode_jpeg(reduced, 88);
    floor_total += seconds_since(start);
    benchmark::DoNotOptimize(encoded);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["file_mib"] = static_cast<double>(jpeg.size()) / (1 << 20);
  state.counters["prepare_ms"] = prepare_total / n * 1000;
  state.counters["floor_ms"] = floor_total / n * 1000;
  state.counters["vs_floor"] = prepare_total / floor_total;
}
BENCHMARK(PrepareUploadFast24MP)->Unit(benchmark::kMillisecond)->Iterations(5);

void Upload200MiB(benchmark::State& state) {
  constexpr std::size_t kFileBytes = 200u * 1024u * 1024u;
  testing::TempFolder folder("velmora-upload-bench");
  const auto path = folder.path() / "clip.mp4";
  {
    std::string content(kFileBytes, '\0');
    std::mt19937_64 random(5);
    for (std::size_t at = 0; at + 8 <= content.size(); at += 8) {
      const std::uint64_t value = random();
      std::memcpy(content.data() + at, &value, 8);
    }
    if (!write_file_atomically(path, content)) throw std::runtime_error("cannot write the upload file");
  }
  bench::FakeProcess fake;
  const auto client = HttpClient::create().value();
  const PageEventSink events = [](std::string_view, const Json&) {};
  const MediaReference reference = testing::media_reference("clip.mp4", path.string(), "video", kFileBytes);
  const std::string curl_command = "curl -s -o /dev/null -F 'file=@" + path.string() + ";type=video/mp4' -H " +
                                   "'Authorization: Bearer " + std::string(testing::kFakeServiceKey) + "' " +
                                   fake.url() + "/v1/files/upload";
  double ours_total = 0;
  double curl_total = 0;
  double rise_kib = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    if (std::system(curl_command.c_str()) != 0) state.SkipWithError("curl failed");
    curl_total += seconds_since(start);

    bench::reset_peak_resident_size();
    const std::uint64_t before = bench::status_kib("VmRSS:");
    start = Clock::now();
    const UploadContext context{.client = *client, .base_url = fake.url(), .api_key = testing::kFakeServiceKey,
                                .upload_path = "/v1/files/upload", .upload_mode = "smart", .events = events,
                                .total = 1};
    auto link = upload_media(context, 1, reference);
    ours_total += seconds_since(start);
    if (!link) state.SkipWithError(app_error_text(link.error()).c_str());
    rise_kib = std::max(rise_kib, static_cast<double>(bench::status_kib("VmHWM:") - before));
  }
  const double n = static_cast<double>(state.iterations());
  const double file_mib = static_cast<double>(kFileBytes) / (1 << 20);
  state.counters["file_mib"] = file_mib;
  state.counters["ours_mib_s"] = file_mib / (ours_total / n);
  state.counters["curl_mib_s"] = file_mib / (curl_total / n);
  state.counters["vs_curl"] = curl_total / ours_total;
  state.counters["rss_rise_mib"] = rise_kib / 1024;
  state.counters["beyond_file_mib"] = rise_kib / 1024 - file_mib;
}
BENCHMARK(Upload200MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace velmora
