// 200 connection tests started at once through the command surface, against the fake model services answering
// every probe after 2 s. The worker pool must run them side by side: the whole batch should take about one delay
// (wall_s close to 2, delays close to 1), not two hundred of them.
// Run: build/dev/velmora_bench --benchmark_filter=ConcurrentConnectionTests
#include <memory>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_support.h"

#include "core/http_client.h"
#include "core/time.h"
#include "fakes/model_services/fake_model_services.h"
#include "lib/app_state.h"
#include "lib/commands.h"
#include "services/platform_session.h"
#include "services/service_keys.h"
#include "storage/settings_defaults.h"
#include "records/settings.h"
#include "storage/startup_databases.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

constexpr int kConcurrentTests = 200;
constexpr auto kAnswerDelay = std::chrono::seconds(2);
constexpr std::string_view kUser = "bench-user";

// A signed-in account whose one saved video service is the fake, with its key in the keychain.
class ConnectionTestBench {
 public:
  ConnectionTestBench() {
    auto& state = *state_;
    state.paths.data_dir = folder_.path();
    state.secrets = std::make_shared<MemorySecretStore>();
    state.http_client = std::shared_ptr<const HttpClient>(HttpClient::create().value());
    auto opened = open_startup_databases(folder_.path(), std::nullopt);
    if (!opened) throw std::runtime_error(app_error_text(opened.error()));
    install_databases(state.databases, std::move(*opened));

    const auto session = parse_record<PlatformSession>(
        R"({"apiBaseUrl":"https://platform.example","accessToken":"a","refreshToken":"r","expiresAt":"2030-01-01",)"
        R"("user":{"id":"bench-user","username":"bench","email":null,"displayName":"Bench","status":"active",)"
        R"("lockReason":null,"forcePasswordChange":false,"points":0,"createdAt":"2025-01-01"}})");
    if (!session || !write_platform_session(folder_.path(), SessionFile::Remembered, *session, *state.secrets)) {
      throw std::runtime_error("cannot store the session");
    }
    AppSettings settings = default_settings();
    settings.videoApiServices = {{"sd", "Relay", fake_.url("/v1"), "seedance-video", false, false}};
    {
      auto local = lock_local_database(state.databases).value();
      (void)local->execute("INSERT INTO settings (id, json, updated_at) VALUES (1, ?1, ?2)",
                           write_settings_json(settings), rfc3339_utc());
    }
    (void)state.secrets->set_secret(service_secret_entry(kUser, "sd").value(), testing::kFakeServiceKey);
    fake_.set_answer_delay(kAnswerDelay);
    arguments_ = Json{{"serviceId", "sd"}, {"apiBaseUrl", fake_.url("/v1")}, {"protocol", "seedance-video"},
                      {"expectedAccountId", kUser}};
  }

  // Starts every test at once and waits for the last answer; the number of successful results.
  int run_batch() {
    return bench::dispatch_all_at_once(dispatcher_, "test_seedance_connection", kConcurrentTests,
                                       [this](int) { return arguments_; }, "\"success\":true");
  }

 private:
  testing::TempFolder folder_{"velmora-bench"};
  testing::FakeModelServices fake_;
  std::shared_ptr<AppState> state_ = std::make_shared<AppState>();
  std::shared_ptr<TaskPool> pool_ = std::make_shared<TaskPool>();
  CommandDispatcher dispatcher_{state_, pool_, [](std::string_view, const Json&) {}};
  Json arguments_;
};

void ConcurrentConnectionTests(benchmark::State& state) {
  ConnectionTestBench bench;
  int succeeded = 0;
  const auto started = std::chrono::steady_clock::now();
  for (auto _ : state) succeeded = bench.run_batch();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
  const double per_batch = elapsed.count() / static_cast<double>(state.iterations());
  if (succeeded != kConcurrentTests) state.SkipWithError("not every connection test succeeded");
  state.counters["tests"] = kConcurrentTests;
  state.counters["wall_s"] = per_batch;
  state.counters["delays"] = per_batch / std::chrono::duration<double>(kAnswerDelay).count();
}
BENCHMARK(ConcurrentConnectionTests)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace velmora
