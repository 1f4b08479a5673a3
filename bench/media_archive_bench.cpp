// The archive of a detail page's pictures, measured against `zip -0` of the same files in the same run.
//
// MediaArchive2GiB: `download_media_references_archive` of 20 files of 100 MiB each (random bytes, which is how
// compressed pictures and videos look to an archiver). Counters: `peak_rise_mib` is how far this process's peak
// resident size rose above its idle size during the call (target: at most 64); `vs_zip` is our time over the
// time of `zip -0 -q` writing the same files (target: at most 1.3).
// Run: build/dev/velmora_bench --benchmark_filter=MediaArchive2GiB

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "process_memory.h"
#include "media/media_copies.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFiles = 20;
constexpr std::size_t kFileBytes = std::size_t{100} << 20;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::vector<MediaReference> write_sources(const std::filesystem::path& folder) {
  std::vector<MediaReference> references;
  std::mt19937_64 random(7);
  std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
  for (int i = 0; i < kFiles; ++i) {
    const auto path = folder / ("picture-" + std::to_string(i) + ".png");
    std::ofstream out(path, std::ios::binary);
    for (std::size_t written = 0; written < kFileBytes; written += block.size() * sizeof(std::uint64_t)) {
      for (auto& word : block) word = random();
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * sizeof(std::uint64_t)));
    }
    MediaReference reference;
    reference.id = "ref-" + std::to_string(i);
    reference.name = path.filename().string();
    reference.path = path.string();
    reference.kind = "image";
    references.push_back(std::move(reference));
  }
  return references;
}

void MediaArchive2GiB(benchmark::State& state) {
  testing::TempFolder folder("velmora-archive-bench");
  const auto references = write_sources(folder.path());
  std::string zip_command = "cd '" + folder.path().string() + "' && zip -0 -q '" + (folder.path() / "zip.zip").string() + "'";
  for (const auto& reference : references) zip_command += " '" + std::filesystem::path(reference.path).filename().string() + "'";

  double ours_total = 0;
  double zip_total = 0;
  double peak_rise_kib = 0;
  for (auto _ : state) {
    const auto destination = folder.path() / "ours.zip";
    const double idle_kib = static_cast<double>(bench::status_kib("VmRSS:"));
    bench::reset_peak_resident_size();
    const auto start = Clock::now();
    auto written = download_media_references_archive(references, destination.string());
    ours_total += seconds_since(start);
    if (!written) return state.SkipWithError(app_error_text(written.error()).c_str());
    peak_rise_kib = std::max(peak_rise_kib, static_cast<double>(bench::status_kib("VmHWM:")) - idle_kib);
    std::filesystem::remove(destination);

    const auto zip_start = Clock::now();
    if (std::system(zip_command.c_str()) != 0) return state.SkipWithError("zip failed");
    zip_total += seconds_since(zip_start);
    std::filesystem::remove(folder.path() / "zip.zip");
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_s"] = ours_total / n;
  state.counters["zip_s"] = zip_total / n;
  state.counters["vs_zip"] = ours_total / zip_total;
  state.counters["peak_rise_mib"] = peak_rise_kib / 1024;
}
BENCHMARK(MediaArchive2GiB)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace velmora
