// The strict JSON layer against plain nlohmann parsing of the same text, and one synchronous command through
// the dispatcher. Run: build/dev/velmora_bench
#include <fstream>
#include <future>
#include <sstream>

#include <benchmark/benchmark.h>

#include "core/json.h"
#include "lib/command_table.h"
#include "lib/commands.h"
#include "lib/app_state.h"
#include "records/settings.h"

namespace velmora {
namespace {

std::string settings_text() {
  std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/src/records/testdata/settings_full.json");
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void PlainNlohmannParse(benchmark::State& state) {
  const std::string text = settings_text();
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(PlainNlohmannParse);

void StrictParse(benchmark::State& state) {
  const std::string text = settings_text();
  for (auto _ : state) benchmark::DoNotOptimize(parse_json(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(StrictParse);

// One object with 100,000 members: the duplicate check must keep the strict parse within a few times the plain
// one (the aim is at most 3x), not let it grow with the square of the key count.
std::string wide_object_text() {
  std::string text = "{";
  for (int i = 0; i < 100000; ++i) {
    if (i != 0) text.push_back(',');
    text += "\"key-" + std::to_string(i) + "\":" + std::to_string(i);
  }
  text.push_back('}');
  return text;
}

void PlainNlohmannParseWideObject(benchmark::State& state) {
  const std::string text = wide_object_text();
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
}
BENCHMARK(PlainNlohmannParseWideObject)->Unit(benchmark::kMillisecond);

void StrictParseWideObject(benchmark::State& state) {
  const std::string text = wide_object_text();
  for (auto _ : state) benchmark::DoNotOptimize(parse_json(text));
}
BENCHMARK(StrictParseWideObject)->Unit(benchmark::kMillisecond);

void StrictParseAndReadSettings(benchmark::State& state) {
  const std::string text = settings_text();
  for (auto _ : state) {
    auto value = parse_json(text);
    auto settings = read_settings_value(*value);
    if (!settings) state.SkipWithError(settings.error().c_str());
    benchmark::DoNotOptimize(settings);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(StrictParseAndReadSettings);

void WriteSettings(benchmark::State& state) {
  auto settings = read_settings_value(*parse_json(settings_text()));
  for (auto _ : state) benchmark::DoNotOptimize(write_settings_json(*settings));
}
BENCHMARK(WriteSettings);

Result<Json> echo_id(CommandContext&, const Arguments& args) {
  auto id = VL_TRY(args.get<std::string>("id"));
  return Json(std::move(id));
}
const CommandEntry kEchoTable[] = {{"echo_id", CommandPath::Sync, &echo_id}};

// From the arguments' JSON text to the answer's JSON text, as the shell hands a call over.
void DispatchSyncCommand(benchmark::State& state) {
  CommandDispatcher dispatcher(std::make_shared<AppState>(), std::make_shared<TaskPool>(), nullptr, kEchoTable);
  const std::string arguments = R"({"id":"6f1c0b8e-2f43-4c1e-9d1a-0c6a3f0f9b21"})";
  for (auto _ : state) {
    // The answer comes from the command's lane; the call is over when it arrives.
    std::promise<std::string> answered;
    dispatcher.dispatch_command("echo_id", *parse_json(arguments),
                                [&](CommandAnswer a) { answered.set_value(std::move(a.json)); });
    benchmark::DoNotOptimize(answered.get_future().get());
  }
}
BENCHMARK(DispatchSyncCommand);

}  // namespace
}  // namespace velmora
