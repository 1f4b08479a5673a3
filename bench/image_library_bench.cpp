// The image works library, measured against its floors in the same run.
//
// ArchiveGeneratedImages: filing 1,000 generated 1024x1024 PNGs as the canvas does after a request (the full
// check of the bytes, the new file, the side file, the history row and the event), against the floor of one PNG
// decode plus one whole-file write of the same bytes. `vs_floor` is the ratio per image (target: at most 1.3).
//
// ListImageWorks10000: the `list_image_works` command over 10,000 stored works (session, settings, the listing,
// the back-fill pass and the answer's JSON), against a bare select of the same rows with a plain JSON parse of
// each. `vs_floor` is the ratio (target: at most 2).
// Run: build/dev/velmora_bench --benchmark_filter='ArchiveGeneratedImages|ListImageWorks10000'

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>

#include "core/fs.h"
#include "core/ids.h"
#include "image_library/image_archive.h"
#include "imaging/image_codec.h"
#include "lib/app_state.h"
#include "lib/headless.h"
#include "services/platform_session.h"
#include "storage/startup_databases.h"
#include "support/session_fixture.h"
#include "support/storage_fixture.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A generated-looking picture: gradients with grain, so the PNG has a realistic size and decode cost.
const std::string& generated_png() {
  static const std::string png = [] {
    Image image = filled_image(1024, 1024, 0, ColourType::Rgb);
    std::mt19937 random(7);
    for (std::uint32_t y = 0; y < image.height; ++y) {
      for (std::uint32_t x = 0; x < image.width; ++x) {
        std::uint8_t* pixel = image.rgba.data() + image.offset(x, y);
        const int grain = static_cast<int>(random() % 8);
        pixel[0] = static_cast<std::uint8_t>((x / 4 + grain) & 0xFF);
        pixel[1] = static_cast<std::uint8_t>((y / 4 + grain) & 0xFF);
        pixel[2] = static_cast<std::uint8_t>(((x + y) / 8) & 0xFF);
      }
    }
    return encode_png(image).value();
  }();
  return png;
}

std::shared_ptr<AppState> state_in(const std::filesystem::path& data_dir) {
  auto state = std::make_shared<AppState>();
  state->paths.data_dir = data_dir;
  state->secrets = std::make_shared<MemorySecretStore>();
  install_databases(state->databases, open_startup_databases(data_dir, std::nullopt).value());
  return state;
}

void ArchiveGeneratedImages(benchmark::State& state) {
  constexpr int kImages = 1000;
  const std::string& png = generated_png();
  double archive_total = 0, floor_total = 0;
  for (auto _ : state) {
    testing::TempFolder folder("velmora-bench-archive");
    auto app = state_in(folder.path() / "data");
    const ImageArchiveContext context{"u-1", "seedance-image", "img-1", "https://img.test", {}, std::nullopt,
                                      app->databases, [](std::string_view, const Json&) {}};
    const auto works = folder.path() / "out" / "AI 图片生成";
    const auto floor_folder = folder.path() / "floor";
    std::filesystem::create_directories(floor_folder);
    for (int i = 0; i < kImages; ++i) {
      const auto floor_start = Clock::now();
      if (!decode_image(png, DecodeLimits{}, Orientation::Ignore) ||
          !write_file_atomically(floor_folder / (std::to_string(i) + ".png"), png)) {
        state.SkipWithError("the floor failed");
      }
      floor_total += seconds_since(floor_start);

      const auto start = Clock::now();
      const GeneratedImage generated{png, "task-" + std::to_string(i), 1, "POINTS"};
      const auto saved = save_canvas_image_result(works, generated.bytes);
      if (!saved || !context.save(saved->output, generated, "prompt", "model", "1:1", "1k", "canvas")) {
        state.SkipWithError("archiving failed");
      }
      archive_total += seconds_since(start);
    }
  }
  const double images = static_cast<double>(state.iterations()) * kImages;
  state.counters["archive_ms"] = archive_total / images * 1000;
  state.counters["floor_ms"] = floor_total / images * 1000;
  state.counters["vs_floor"] = archive_total / floor_total;
}
BENCHMARK(ArchiveGeneratedImages)->Unit(benchmark::kMillisecond)->Iterations(1);

void ListImageWorks10000(benchmark::State& state) {
  constexpr int kWorks = 10000;
  testing::TempFolder folder("velmora-bench-list");
  auto app = state_in(folder.path() / "data");
  if (!write_platform_session(app->paths.data_dir, SessionFile::Remembered, testing::page_session("u-1"),
                              *app->secrets)) {
    state.SkipWithError("no session");
  }
  {
    auto history = lock_history_database(app->databases).value();
    (void)history->execute_batch("BEGIN");
    for (int i = 0; i < kWorks; ++i) {
      ImageWork work = testing::sample_image_work(uuid_v4(), "/out/AI 图片生成/图片-" + std::to_string(i) + ".png",
                                                  "2025-01-01T00:00:" + std::to_string(10 + i % 50) + "+00:00");
      work.apiServiceId = "img-1";
      work.apiBaseUrl = "https://img.test";
      (void)history->execute("INSERT INTO image_works (id, account_id, created_at, json) VALUES (?1, ?2, ?3, ?4)",
                             work.id, "u-1", work.createdAt, write_image_work_json(work));
    }
    (void)history->execute_batch("COMMIT");
  }
  HeadlessCaller caller(app);
  double command_total = 0, floor_total = 0;
  for (auto _ : state) {
    const auto floor_start = Clock::now();
    {
      auto history = lock_history_database(app->databases).value();
      auto rows = history->query(
          "SELECT json FROM image_works WHERE account_id = ?1 ORDER BY created_at DESC, id DESC", "u-1").value();
      std::size_t parsed = 0;
      (void)rows.for_each_row([&](const Row& row) -> Status {
        parsed += parse_json(row.get<std::string>(0).value()).has_value();
        return {};
      });
      benchmark::DoNotOptimize(parsed);
    }
    floor_total += seconds_since(floor_start);

    const auto start = Clock::now();
    const auto answer = caller.call("list_image_works");
    command_total += seconds_since(start);
    if (!answer.resolved()) state.SkipWithError(answer.json.c_str());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["command_ms"] = command_total / n * 1000;
  state.counters["floor_ms"] = floor_total / n * 1000;
  state.counters["vs_floor"] = command_total / floor_total;
}
BENCHMARK(ListImageWorks10000)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace velmora
