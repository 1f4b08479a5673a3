// Project packages of 2,000 media files totalling 1 GiB: our export and import against Info-ZIP `zip -r` and
// `unzip` on the same files in the same run. Each case reports bytes_per_second over the 1 GiB of media; the
// export includes storing the project (its assets already in place, so only measured) and the fsync of the
// finished package, the import the checks, the unpacking and the install.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "core/fs.h"
#include "projects/canvas_project_package.h"
#include "projects/canvas_project_store.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFiles = 2000;
constexpr std::size_t kTotalBytes = std::size_t{1} << 30;
constexpr std::size_t kFileBytes = kTotalBytes / kFiles;

// One project whose assets are 2,000 files of media-like (incompressible) bytes, and its package.
struct PackageFixture {
  testing::TempFolder folder{"velmora-bench-package"};
  fs::path root = folder.path() / "Velmora AI Projects";
  fs::path package = folder.path() / "package.zip";
  Json project;

  PackageFixture() {
    project = {{"id", "bench"}, {"name", "bench"}, {"nodes", Json::array()}};
    const fs::path assets = root / "bench" / "assets";
    fs::create_directories(assets);
    std::mt19937_64 random(11);
    std::string bytes(kFileBytes, '\0');
    for (std::size_t i = 0; i < kFiles; ++i) {
      for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
        const std::uint64_t word = random();
        std::memcpy(bytes.data() + at, &word, 8);
      }
      const fs::path file = assets / ("m" + std::to_string(i) + "-clip.bin");
      if (!write_file_atomically(file, bytes)) std::abort();
      project["nodes"].push_back({{"id", "m" + std::to_string(i)}, {"path", file.string()}});
    }
    project = save_canvas_project_to_disk(project, root).value();
    if (!export_canvas_projects_to({project}, package.string(), root)) std::abort();
  }
};

PackageFixture& fixture() {
  static PackageFixture instance;
  return instance;
}

void run_or_abort(const std::string& command) {
  if (std::system(command.c_str()) != 0) std::abort();
}

void finish(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotalBytes));
}

void BM_ExportCanvasProjects(benchmark::State& state) {
  auto& f = fixture();
  const fs::path destination = f.folder.path() / "export.zip";
  for (auto _ : state) {
    if (!export_canvas_projects_to({f.project}, destination.string(), f.root)) state.SkipWithError("export failed");
  }
  fs::remove(destination);
  finish(state);
}

void BM_InfoZipZip(benchmark::State& state) {
  auto& f = fixture();
  const fs::path destination = f.folder.path() / "infozip.zip";
  for (auto _ : state) {
    fs::remove(destination);
    run_or_abort("cd '" + f.root.string() + "' && zip -q -r '" + destination.string() + "' bench");
  }
  fs::remove(destination);
  finish(state);
}

void BM_ImportCanvasProjects(benchmark::State& state) {
  auto& f = fixture();
  const fs::path root = f.folder.path() / "import-root";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(root);
    fs::create_directories(root);
    state.ResumeTiming();
    if (!import_canvas_projects_from(f.package.string(), root)) state.SkipWithError("import failed");
  }
  fs::remove_all(root);
  finish(state);
}

void BM_InfoZipUnzip(benchmark::State& state) {
  auto& f = fixture();
  const fs::path target = f.folder.path() / "unzipped";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(target);
    state.ResumeTiming();
    run_or_abort("unzip -q '" + f.package.string() + "' -d '" + target.string() + "'");
  }
  fs::remove_all(target);
  finish(state);
}

BENCHMARK(BM_ExportCanvasProjects)->Iterations(2)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_InfoZipZip)->Iterations(2)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ImportCanvasProjects)->Iterations(2)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_InfoZipUnzip)->Iterations(2)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace velmora
