// 50 `query_video_task` calls at once through the command surface, each seeing its task completed and
// downloading a 100 MiB video from the fake model services (run as their own process, so their copy of the file
// does not count here) into its result folder, against curl fetching the same 50 URLs in parallel into files of
// the same folder in the same run.
//
// Counters: `ours_mib_s` and `curl_mib_s` are aggregate throughputs; `vs_curl` is ours over curl's (target: at
// least 0.8); `rss_rise_mib` is how far this process's resident memory rose during the batch (target: below 64,
// the videos being streamed to disk rather than held). Our downloads are flushed to disk (fsync) before they are
// renamed into place, curl's are not: `curl_synced_mib_s` is curl's figure with a `sync` of its files added, for
// comparison on equal terms.
// Run: build/dev/velmora_bench --benchmark_filter=ConcurrentVideoDownloads

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "core/http_client.h"
#include "core/time.h"
#include "fakes/model_services/fake_protocols.h"
#include "lib/app_state.h"
#include "lib/commands.h"
#include "records/settings.h"
#include "services/platform_session.h"
#include "services/service_keys.h"
#include "storage/settings_defaults.h"
#include "storage/startup_databases.h"
#include "storage/task_store.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTasks = 50;
constexpr std::size_t kVideoBytes = 100u * 1024u * 1024u;
constexpr std::string_view kUser = "bench-user";

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string task_id(int index) {
  char id[40];
  std::snprintf(id, sizeof id, "%08d-0000-4000-8000-000000000000", index);
  return id;
}

class VideoDownloadBench {
 public:
  VideoDownloadBench() {
    auto& state = *state_;
    state.paths.data_dir = folder_.path() / "data";
    state.secrets = std::make_shared<MemorySecretStore>();
    state.http_client = std::shared_ptr<const HttpClient>(HttpClient::create().value());
    auto opened = open_startup_databases(state.paths.data_dir, std::nullopt);
    if (!opened) throw std::runtime_error(app_error_text(opened.error()));
    install_databases(state.databases, std::move(*opened));

    const auto session = parse_record<PlatformSession>(
        R"({"apiBaseUrl":"https://platform.example","accessToken":"a","refreshToken":"r","expiresAt":"2030-01-01",)"
        R"("user":{"id":"bench-user","username":"bench","email":null,"displayName":"Bench","status":"active",)"
        R"("lockReason":null,"forcePasswordChange":false,"points":0,"createdAt":"2025-01-01"}})");
    if (!session || !write_platform_session(state.paths.data_dir, SessionFile::Remembered, *session, *state.secrets)) {
      throw std::runtime_error("cannot store the session");
    }
    AppSettings settings = default_settings();
    settings.providerMode = "custom";
    settings.videoApiServices = {{"sd", "Relay", fake_.url(), "seedance-video", false, false}};
    settings.outputDirectory = (folder_.path() / "works").string();
    {
      auto local = lock_local_database(state.databases).value();
      (void)local->execute("INSERT INTO settings (id, json, updated_at) VALUES (1, ?1, ?2)",
                           write_settings_json(settings), rfc3339_utc());
    }
    (void)state.secrets->set_secret(service_secret_entry(kUser, "sd").value(), testing::kFakeServiceKey);

    // One 100 MiB file, and every remote task completed with its URL.
    Json tasks = Json::object();
    for (int i = 0; i < kTasks; ++i) tasks["remote-" + std::to_string(i)] = {{"status", "completed"}, {"video_url", video_url()}};
    const HttpRequest control{.method = HttpMethod::Post,
                              .url = fake_.url() + "/__fake/state",
                              .headers = {{"Content-Type", "application/json"}},
                              .body = write_json(Json{{"videoFiles", {{"big.mp4", {{"size", kVideoBytes}}}}},
                                                      {"videoTasks", tasks}}),
                              .credentials = Credentials::None};
    if (!state.http_client->send(control)) throw std::runtime_error("cannot set up the fake");
  }

  std::string video_url() const { return fake_.url() + "/files/big.mp4"; }
  const std::filesystem::path& folder() const { return folder_.path(); }

  // Every task running again, with no file, as before its completion.
  void reset_tasks() {
    std::filesystem::remove_all(folder_.path() / "works");
    auto history = lock_history_database(state_->databases).value();
    for (int i = 0; i < kTasks; ++i) {
      VideoTask task;
      task.id = task_id(i);
      task.remoteId = "remote-" + std::to_string(i);
      task.title = "bench";
      task.mode = "t2v";
      task.status = "in_progress";
      task.createdAt = task.updatedAt = "2025-03-04T05:06:07+00:00";
      task.model = "seedance-2.0-fast-t2v";
      task.apiServiceId = "sd";
      task.apiBaseUrl = fake_.url();
      task.apiProtocol = "seedance-video";
      (void)write_task(*history, task, kUser);
    }
  }

  // Starts every query at once and waits for the last answer; the number that saved their video.
  int run_batch() {
    return bench::dispatch_all_at_once(dispatcher_, "query_video_task", kTasks,
                                       [](int i) { return Json{{"id", task_id(i)}}; }, "\"outputPath\":\"");
  }

 private:
  testing::TempFolder folder_{"velmora-video-bench"};
  bench::FakeProcess fake_;
  std::shared_ptr<AppState> state_ = std::make_shared<AppState>();
  std::shared_ptr<TaskPool> pool_ = std::make_shared<TaskPool>();
  CommandDispatcher dispatcher_{state_, pool_, [](std::string_view, const Json&) {}};
};

void ConcurrentVideoDownloads(benchmark::State& state) {
  VideoDownloadBench bench;
  const std::filesystem::path curl_folder = bench.folder() / "curl";
  std::string curl_command = "curl -s --no-progress-meter --fail --parallel --parallel-max " + std::to_string(kTasks);
  for (int i = 0; i < kTasks; ++i) {
    curl_command += " -o '" + (curl_folder / (std::to_string(i) + ".mp4")).string() + "' " + bench.video_url();
  }
  const std::string sync_command = "sync -f '" + curl_folder.string() + "'";
  double ours_total = 0;
  double curl_total = 0;
  double curl_sync_total = 0;
  double rise_kib = 0;
  for (auto _ : state) {
    std::filesystem::remove_all(curl_folder);
    std::filesystem::create_directories(curl_folder);
    auto start = Clock::now();
    if (std::system(curl_command.c_str()) != 0) state.SkipWithError("curl failed");
    curl_total += seconds_since(start);
    if (std::system(sync_command.c_str()) != 0) state.SkipWithError("sync failed");
    curl_sync_total += seconds_since(start);
    std::filesystem::remove_all(curl_folder);

    bench.reset_tasks();
    bench::reset_peak_resident_size();
    const std::uint64_t before = bench::status_kib("VmRSS:");
    start = Clock::now();
    const int saved = bench.run_batch();
    ours_total += seconds_since(start);
    if (saved != kTasks) state.SkipWithError("not every query saved its video");
    rise_kib = std::max(rise_kib, static_cast<double>(bench::status_kib("VmHWM:") - before));
  }
  const double n = static_cast<double>(state.iterations());
  const double total_mib = static_cast<double>(kVideoBytes) * kTasks / (1 << 20);
  state.counters["total_mib"] = total_mib;
  state.counters["ours_mib_s"] = total_mib / (ours_total / n);
  state.counters["curl_mib_s"] = total_mib / (curl_total / n);
  state.counters["curl_synced_mib_s"] = total_mib / (curl_sync_total / n);
  state.counters["vs_curl"] = curl_total / ours_total;
  state.counters["vs_curl_synced"] = curl_sync_total / ours_total;
  state.counters["rss_rise_mib"] = rise_kib / 1024;
}
BENCHMARK(ConcurrentVideoDownloads)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace velmora
