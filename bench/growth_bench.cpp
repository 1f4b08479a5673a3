// How the program's answers grow with what is stored. Each benchmark runs one command (or the store call behind a
// page) for an account that owns 100, 1,000 or 10,000 items, and for an account of 100 items beside 10,000 items
// of another account, which must cost that account nothing: its row should read like the 100 row.
//   GrowthBootstrap  `bootstrap_app` (settings, templates, back-fills, the account's tasks, key flags)
//   GrowthTasks      the tasks page's listing (`list_tasks`)
//   GrowthLibrary    `list_image_works`
//   GrowthProjects   `load_canvas_projects` (projects belong to the output folder, not to an account, so its
//                    last row holds the 100 projects alone)
// The arguments are own/other. Stored tasks and works carry their service, as everything this version writes.
// Run: build/dev/velmora_bench --benchmark_filter=Growth --benchmark_repetitions=3
//      --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "core/time.h"
#include "lib/app_state.h"
#include "lib/headless.h"
#include "services/platform_session.h"
#include "storage/settings_defaults.h"
#include "storage/startup_databases.h"
#include "storage/task_store.h"
#include "support/session_fixture.h"
#include "support/storage_fixture.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

constexpr std::string_view kAccount = "u-1";
constexpr std::string_view kOtherAccount = "u-2";

std::string stamp(int index) {
  // Fixed width, so the text order is the time order.
  return "2025-01-01T00:00:00." + std::to_string(1000000 + index).substr(1) + "+00:00";
}

VideoTask stored_task(int index, std::string_view account) {
  VideoTask task = testing::sample_task(std::string(account) + "-task-" + std::to_string(index), stamp(index));
  task.prompt = "一位女孩在海边奔跑，夕阳把天空染成橙色，镜头缓缓推进，海浪拍打礁石，电影感，浅景深，4K 画质。";
  task.apiServiceId = "velmora-default-video";
  task.apiBaseUrl = "https://relay.velmora.ai";
  task.outputPath = "/home/user/Videos/Velmora AI/" + task.id + "/video.mp4";
  return task;
}

ImageWork stored_work(int index, std::string_view account) {
  const std::string id = std::string(account) + "-work-" + std::to_string(index);
  ImageWork work = testing::sample_image_work(id, "/out/AI 图片生成/" + id + ".png", stamp(index));
  work.apiServiceId = "img-1";
  work.apiBaseUrl = "https://img.test";
  return work;
}

// One data folder per row, filled once and kept for the repetitions.
class GrowthStore {
 public:
  static GrowthStore& of(int own, int other) {
    static std::map<std::pair<int, int>, std::unique_ptr<GrowthStore>> stores;
    auto& store = stores[{own, other}];
    if (!store) store.reset(new GrowthStore(own, other));
    return *store;
  }

  HeadlessCaller& caller() { return *caller_; }
  AppState& app() { return *app_; }

 private:
  GrowthStore(int own, int other) {
    const auto data_dir = folder_.path() / "data";
    app_->paths.data_dir = data_dir;
    app_->secrets = std::make_shared<MemorySecretStore>();
    install_databases(app_->databases, open_startup_databases(data_dir, std::nullopt).value());
    AppSettings settings = default_settings();
    settings.outputDirectory = (folder_.path() / "out").string();
    {
      auto local = lock_local_database(app_->databases).value();
      (void)local->execute("INSERT INTO settings (id, json, updated_at) VALUES (1, ?1, ?2)",
                           write_settings_json(settings), rfc3339_utc());
    }
    (void)write_platform_session(data_dir, SessionFile::Remembered, testing::page_session(std::string(kAccount)),
                                 *app_->secrets);
    {
      auto history = lock_history_database(app_->databases).value();
      auto transaction = Transaction::begin(*history).value();
      for (const auto& [account, count] : {std::pair{kAccount, own}, std::pair{kOtherAccount, other}}) {
        for (int i = 0; i < count; ++i) {
          (void)write_task(*history, stored_task(i, account), account);
          const ImageWork work = stored_work(i, account);
          (void)history->execute("INSERT INTO image_works (id, account_id, created_at, json) VALUES (?1, ?2, ?3, ?4)",
                                 work.id, account, work.createdAt, write_image_work_json(work));
        }
      }
      (void)transaction.commit();
    }
    const auto projects = folder_.path() / "out" / "Velmora AI Projects";
    for (int i = 0; i < own; ++i) {
      const std::string id = "project-" + std::to_string(i);
      std::filesystem::create_directories(projects / id);
      const Json project{{"id", id},
                         {"name", "画布 " + std::to_string(i)},
                         {"updatedAt", stamp(i)},
                         {"nodes", Json::array({Json{{"id", "n1"}, {"type", "prompt"}, {"text", "海边日落"}}})},
                         {"edges", Json::array()}};
      std::ofstream(projects / id / "project.json") << write_json(project);
    }
    caller_ = std::make_unique<HeadlessCaller>(app_);
    (void)caller_->call("bootstrap_app");  // the back-fills have nothing left to do from here on
  }

  testing::TempFolder folder_{"velmora-bench-growth"};
  std::shared_ptr<AppState> app_ = std::make_shared<AppState>();
  std::unique_ptr<HeadlessCaller> caller_;
};

void call_each_iteration(benchmark::State& state, std::string_view command) {
  auto& store = GrowthStore::of(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    const auto answer = store.caller().call(command);
    if (!answer.resolved()) {
      state.SkipWithError(answer.json.c_str());
      break;
    }
    benchmark::DoNotOptimize(answer.json.size());
  }
}

void GrowthBootstrap(benchmark::State& state) { call_each_iteration(state, "bootstrap_app"); }
void GrowthLibrary(benchmark::State& state) { call_each_iteration(state, "list_image_works"); }
void GrowthProjects(benchmark::State& state) { call_each_iteration(state, "load_canvas_projects"); }

void GrowthTasks(benchmark::State& state) {
  auto& store = GrowthStore::of(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    auto history = lock_history_database(store.app().databases).value();
    benchmark::DoNotOptimize(list_tasks(*history, kAccount).value().size());
  }
}

void rows(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"own", "other"})
      ->Args({100, 0})
      ->Args({1000, 0})
      ->Args({10000, 0})
      ->Args({100, 10000})
      ->Unit(benchmark::kMillisecond);
}

BENCHMARK(GrowthBootstrap)->Apply(rows);
BENCHMARK(GrowthTasks)->Apply(rows);
BENCHMARK(GrowthLibrary)->Apply(rows);
BENCHMARK(GrowthProjects)->Apply(rows);

}  // namespace
}  // namespace velmora
