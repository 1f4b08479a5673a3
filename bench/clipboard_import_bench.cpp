// Pasted images as the page sends them: one 30 MiB image, each byte a JSON number. The argument reader that
// fills byte buffers while parsing, followed by the import itself, against a plain nlohmann tree parse of the
// same argument text. Counters: peak_bytes is the most memory held at once by the call beyond what it was
// given, peak_per_image that figure over the image size.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

#include <benchmark/benchmark.h>

#include "media/clipboard_import.h"
#include "media/imported_files_json.h"
#include "support/temp_folder.h"

namespace {

std::atomic<std::int64_t> g_live_bytes{0};
std::atomic<std::int64_t> g_peak_bytes{0};

void note_allocation(void* block) {
  if (!block) return;
  const auto live = g_live_bytes.fetch_add(static_cast<std::int64_t>(malloc_usable_size(block))) +
                    static_cast<std::int64_t>(malloc_usable_size(block));
  auto peak = g_peak_bytes.load();
  while (live > peak && !g_peak_bytes.compare_exchange_weak(peak, live)) {
  }
}

}  // namespace

// Every allocation of this program is counted, so the peak of one call can be read off around it.
void* operator new(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (!block) throw std::bad_alloc();
  note_allocation(block);
  return block;
}
void operator delete(void* block) noexcept {
  if (!block) return;
  g_live_bytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(block)));
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

namespace velmora {
namespace {

constexpr std::size_t kImageBytes = 30 * 1'048'576;

// The argument text of one pasted PNG, as JSON.stringify writes it.
const std::string& pasted_image_arguments() {
  static const std::string text = [] {
    std::mt19937 random(7);
    std::string out = R"({"files":[{"name":"big.png","bytes":[137,80,78,71,13,10,26,10)";
    out.reserve(kImageBytes * 4 + 64);
    for (std::size_t i = 8; i < kImageBytes; ++i) {
      out += ',';
      out += std::to_string(random() % 256);
    }
    out += "]}]}";
    return out;
  }();
  return text;
}

// Runs `call` once per iteration and reports the peak of memory it held beyond what was live before it.
template <class Call>
void measure(benchmark::State& state, Call call) {
  const std::string& text = pasted_image_arguments();
  std::int64_t peak = 0;
  for (auto _ : state) {
    const std::int64_t before = g_live_bytes.load();
    g_peak_bytes.store(before);
    call(text);
    peak = std::max(peak, g_peak_bytes.load() - before);
  }
  state.counters["peak_bytes"] = static_cast<double>(peak);
  state.counters["peak_per_image"] = static_cast<double>(peak) / static_cast<double>(kImageBytes);
  state.counters["argument_bytes"] = static_cast<double>(text.size());
}

void ImportPastedImageFromArgumentText(benchmark::State& state) {
  testing::TempFolder folder;
  measure(state, [&](const std::string& text) {
    auto argument = read_imported_files_argument(text);
    if (!argument || argument->outcome != ImportedFilesArgument::Outcome::Read) {
      state.SkipWithError("the argument did not read");
      return;
    }
    auto references = import_clipboard_images(folder.path(), std::move(argument->files));
    if (!references) state.SkipWithError("the import failed");
    benchmark::DoNotOptimize(references);
  });
}
BENCHMARK(ImportPastedImageFromArgumentText)->Unit(benchmark::kMillisecond)->Iterations(3);

void PlainTreeParseOfTheSameArguments(benchmark::State& state) {
  measure(state, [](const std::string& text) { benchmark::DoNotOptimize(nlohmann::json::parse(text)); });
}
BENCHMARK(PlainTreeParseOfTheSameArguments)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace velmora
