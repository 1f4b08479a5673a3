// The start-up bundle of an account with 10,000 tasks, second call (the back-fills find nothing left to change),
// against the bare cost of what it must do anyway: select and parse every row it reads and write the answer.
// Compare BootstrapApp with BootstrapBaseline; the ratio's goal is at most 2. peak_rss_mib is the process's
// peak resident memory so far; run one benchmark alone (--benchmark_filter) to read its own peak.
// Run: build/dev/velmora_bench --benchmark_filter=Bootstrap
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "core/time.h"
#include "lib/app_state.h"
#include "lib/bootstrap.h"
#include "storage/settings_defaults.h"
#include "storage/startup_databases.h"
#include "storage/task_store.h"

namespace velmora {
namespace {

constexpr int kTaskCount = 10000;
constexpr std::string_view kAccount = "bench-account";

VideoTask realistic_task(int index) {
  VideoTask task;
  task.id = "task-" + std::to_string(index);
  task.remoteId = "cgt-20250101-" + std::to_string(index);
  task.title = "海边日落 " + std::to_string(index);
  task.prompt = "一位女孩在海边奔跑，夕阳把天空染成橙色，镜头缓缓推进，海浪拍打礁石，电影感，浅景深，4K 画质。";
  task.mode = "i2v";
  task.status = index % 10 == 0 ? "failed" : "completed";
  task.progress = 100;
  // Distinct, fixed-width times so the text order is the time order.
  const std::string stamp = std::to_string(100000 + index);
  task.createdAt = "2025-01-01T00:00:00." + stamp.substr(1) + "0000+00:00";
  task.updatedAt = task.createdAt;
  task.model = "seedance-2.0-standard-i2v";
  task.apiServiceId = "velmora-default-video";
  task.apiBaseUrl = "https://relay.velmora.ai";
  task.apiProtocol = "seedance-video";
  task.outputPath = "/home/user/Videos/Velmora AI/" + task.id + "/video.mp4";
  task.outputUrl = "https://cdn.example/" + task.id + ".mp4";
  task.costAmount = 1.25;
  task.costCurrency = "CNY";
  task.costSource = "provider_actual";
  task.tags = {"广告", "夏季"};
  task.parameters.mode = "i2v";
  task.parameters.model = task.model;
  task.parameters.tier = "standard";
  task.parameters.region = "domestic";
  task.parameters.seconds = "5";
  task.parameters.resolution = "1080p";
  task.parameters.ratio = "16:9";
  MediaReference reference;
  reference.id = "ref-" + std::to_string(index);
  reference.name = "首帧.png";
  reference.path = "/home/user/Pictures/首帧.png";
  reference.kind = "image";
  reference.size = 2483021;
  reference.role = "first_frame";
  task.references = {reference};
  return task;
}

// One data folder with its databases for the whole run, filled once and called once so that the back-fills
// have nothing left to change.
class BenchmarkStore {
 public:
  static BenchmarkStore& instance() {
    static BenchmarkStore store;
    return store;
  }
  AppState& state() { return *state_; }

 private:
  BenchmarkStore() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
    folder_ = pattern;
    state_->paths.data_dir = folder_;
    auto opened = open_startup_databases(folder_, std::nullopt);
    if (!opened) throw std::runtime_error(app_error_text(opened.error()));
    install_databases(state_->databases, std::move(*opened));
    {
      auto local = *lock_local_database(state_->databases);
      (void)local->execute("INSERT INTO settings (id, json, updated_at) VALUES (1, ?1, ?2)",
                           write_settings_json(default_settings()), rfc3339_utc());
      for (int i = 0; i < 30; ++i) {
        PromptTemplate prompt{"tpl-" + std::to_string(i), "模板", "广告", "", "镜头缓缓推进", false, false};
        (void)local->execute("INSERT INTO templates (id, builtin, json) VALUES (?1, 0, ?2)", prompt.id,
                             write_prompt_template_json(prompt));
      }
    }
    {
      auto history = *lock_history_database(state_->databases);
      auto transaction = *Transaction::begin(*history);
      for (int i = 0; i < kTaskCount; ++i) (void)write_task(*history, realistic_task(i), kAccount);
      (void)transaction.commit();
    }
    (void)bootstrap_app(state_->databases, std::string(kAccount));
  }
  ~BenchmarkStore() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::filesystem::path folder_;
  std::shared_ptr<AppState> state_ = std::make_shared<AppState>();
};

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// One call each, kept out of line so an instruction counter can be pointed at exactly this work
// (valgrind --tool=callgrind --toggle-collect='*bootstrap_once*').
[[gnu::noinline]] std::size_t bootstrap_once(AppState& app) {
  auto bundle = bootstrap_app(app.databases, std::string(kAccount));
  if (!bundle || bundle->tasks.size() != kTaskCount) return 0;
  return write_json(encode_json(*bundle)).size();
}

void BootstrapApp(benchmark::State& state) {
  auto& store = BenchmarkStore::instance();
  for (auto _ : state) {
    if (bootstrap_once(store.state()) == 0) {
      state.SkipWithError("the bundle is not what was stored");
      break;
    }
  }
  state.counters["peak_rss_mib"] = peak_rss_mib();
}
BENCHMARK(BootstrapApp)->Unit(benchmark::kMillisecond);

// Every row the command reads, selected and parsed, and the answer written; nothing else.
template <class Record, class... Params>
void read_rows(std::vector<Record>& into, Database& db, std::string_view sql, const Params&... params) {
  auto rows = *db.query(sql, params...);
  (void)rows.for_each_row([&](const Row& row) -> Status {
    into.push_back(*parse_record<Record>(*row.get<std::string>(0)));
    return {};
  });
}

[[gnu::noinline]] std::size_t baseline_once(AppState& app) {
  BootstrapBundle bundle;
  {
    auto local = *lock_local_database(app.databases);
    bundle.settings = *parse_record<AppSettings>(**local->query_optional<std::string>("SELECT json FROM settings"));
    read_rows(bundle.templates, *local, "SELECT json FROM templates");
    read_rows(bundle.mediaTemplates, *local, "SELECT json FROM media_templates");
  }
  {
    auto history = *lock_history_database(app.databases);
    read_rows(bundle.tasks, *history, "SELECT json FROM tasks WHERE account_id = ?1 ORDER BY created_at DESC",
              kAccount);
  }
  return write_json(encode_json(bundle)).size();
}

void BootstrapBaseline(benchmark::State& state) {
  auto& store = BenchmarkStore::instance();
  for (auto _ : state) benchmark::DoNotOptimize(baseline_once(store.state()));
  state.counters["peak_rss_mib"] = peak_rss_mib();
}
BENCHMARK(BootstrapBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora
