// Project packages, project stores, PNG files and legacy libraries that are small on disk and hostile, each read
// by the program's own reader beside a plain input of the same size, each in a process of its own (see
// bounded_inputs.h):
//   Package_100MiBProjectJson        a 102 KB package whose project.json is 100 MiB of one name
//   Package_OverlappingEntryBomb     16 directory entries pointing at one 256 MiB local entry
//   Store_100MiBProjectJson          a stored project.json of 100 MiB (the plain store: the same bytes as media)
//   Png_HugeTextChunk                a 57-byte PNG announcing a 2 GiB text chunk
//   Legacy_TasksJsonLinkedToPagemap  tasks.json is a link to /proc/self/pagemap
//   Legacy_DatabaseLinkedToPagemap   velmora.db is a link to /proc/self/pagemap
//   Legacy_VideosBesideALinkToRoot   the media folder holds a link to /
// and Legacy_Genuine100000Rows, a real library of many years (about 200 MB), which must be read, not refused.
// Counters: hostile_MiB and plain_MiB (peak resident memory above idle), hostile_s and plain_s, file_KiB; the
// label says whether the hostile input was read or refused and whether it kept the bound.
// Run: build/dev/velmora_bounded_inputs_bench --benchmark_filter='Package|Store|Png|Legacy'

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bounded_inputs/bounded_inputs.h"
#include "core/fs.h"
#include "core/sqlite.h"
#include "imaging/image_codec.h"
#include "legacy/legacy_import.h"
#include "media/zip_archive.h"
#include "projects/canvas_project_package.h"
#include "projects/canvas_project_store.h"
#include "support/hand_made_zip.h"
#include "support/image_fixtures.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kManifest = R"({"format":"velmora-ai-canvas-projects","version":1})";

// A fixture that cannot be made leaves nothing worth measuring.
template <class Done>
void must(const Done& done) {
  if (!static_cast<bool>(done)) std::abort();
}

std::string noise(std::size_t size, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::string bytes(size, '\0');
  for (std::size_t at = 0; at + 8 <= size; at += 8) {
    const std::uint64_t word = random();
    std::memcpy(bytes.data() + at, &word, 8);
  }
  return bytes;
}

// A package whose project has one incompressible asset, grown or shrunk until the package has `size` bytes.
void plain_package(const fs::path& path, std::uintmax_t size) {
  std::size_t asset = size > 2048 ? static_cast<std::size_t>(size - 1024) : 1024;
  for (int attempt = 0; attempt < 4; ++attempt) {
    fs::remove(path);
    auto writer = ZipWriter::begin(path);
    must(writer && writer->add("velmora-ai-projects.json", std::string(kManifest)));
    must(writer->add("projects/p/project.json", R"({"id":"p","nodes":[{"path":"assets/a.png"}]})"));
    must(writer->add("projects/p/assets/a.png", noise(asset, 5)));
    must(writer->finish());
    const auto made = fs::file_size(path);
    if (made == size) return;
    asset = static_cast<std::size_t>(static_cast<std::intmax_t>(asset) + static_cast<std::intmax_t>(size) -
                                     static_cast<std::intmax_t>(made));
  }
}

// 100,000 task rows of about 2 KiB each, as a library of many years holds them.
void genuine_library(const fs::path& database) {
  auto db = Database::open(database.string());
  must(db && db->execute_batch("CREATE TABLE tasks (id TEXT, created_at TEXT, json TEXT)"));
  must(db->execute_batch("BEGIN"));
  const std::string prompt(1900, 'p');
  for (int i = 0; i < 100'000; ++i) {
    const std::string id = "task-" + std::to_string(i);
    const std::string created = "2024-01-01T00:00:" + std::to_string(100000 + i);
    const std::string json = R"({"id":")" + id + R"(","title":"作品 )" + std::to_string(i) + R"(","prompt":")" +
                             prompt + R"(","status":"completed","createdAt":")" + created + R"("})";
    must(db->execute("INSERT INTO tasks VALUES (?1, ?2, ?3)", id, created, json).has_value());
  }
  must(db->execute_batch("COMMIT"));
}

// Every input, made once for the whole run in one temporary folder.
struct Fixtures {
  testing::TempFolder folder{"velmora-bounded-archives"};
  fs::path at(std::string_view name) const { return folder.path() / name; }

  Fixtures() {
    {
      auto writer = ZipWriter::begin(at("package-100MiB-project.zip"));
      must(writer && writer->add("velmora-ai-projects.json", std::string(kManifest)));
      must(writer->add("projects/p/project.json", R"({"id":"p","name":")" + std::string(100 << 20, 'a') + R"("})"));
      must(writer->finish());
      plain_package(at("package-plain-a.zip"), fs::file_size(at("package-100MiB-project.zip")));
    }
    {
      std::vector<std::string> names = {"velmora-ai-projects.json"};
      for (int i = 1; i < 16; ++i) names.push_back("projects/p" + std::to_string(i) + "/assets/a.png");
      must(write_file_atomically(at("package-overlapping-bomb.zip"),
                                 testing::overlapping_entries_zip(names, std::string(256u << 20, '\0')))
               .has_value());
      plain_package(at("package-plain-b.zip"), fs::file_size(at("package-overlapping-bomb.zip")));
    }
    for (const auto& [root, big] : {std::pair{at("store-hostile"), fs::path("huge/project.json")},
                                    std::pair{at("store-plain"), fs::path("small/assets/film.mp4")}}) {
      must(save_canvas_project_to_disk(Json{{"id", "small"}}, root));
      fs::create_directories((root / big).parent_path());
      must(write_file_atomically(root / big, R"({"id":"huge","name":")" + std::string(100 << 20, 'a') + R"("})"));
    }
    const std::string head =
        std::string("\x89PNG\r\n\x1a\n", 8) + testing::png_chunk("IHDR", testing::png_header(1, 1, 8, 0));
    must(write_file_atomically(at("huge_tEXt_chunk.png"), head + std::string("\x7f\xff\xff\xff" "tEXt", 8) +
                                                              std::string(4, '\0') + testing::png_chunk("IEND", ""))
             .has_value());
    must(write_file_atomically(at("plain.png"),
                               testing::png_file(testing::png_header(1, 1, 8, 0), std::string(2, '\0')))
             .has_value());
    for (const auto& name : {"legacy-pagemap-json", "legacy-pagemap-db", "legacy-root-link", "legacy-plain-json",
                             "legacy-plain-db", "legacy-plain-videos", "legacy-genuine"}) {
      fs::create_directories(at(name));
    }
    fs::create_symlink("/proc/self/pagemap", at("legacy-pagemap-json") / "tasks.json");
    fs::create_symlink("/proc/self/pagemap", at("legacy-pagemap-db") / "velmora.db");
    must(write_file_atomically(at("legacy-plain-json") / "tasks.json", R"([{"id":"a"},{"id":"b"}])").has_value());
    {
      auto db = Database::open((at("legacy-plain-db") / "velmora.db").string());
      must(db && db->execute_batch("CREATE TABLE tasks (id TEXT, created_at TEXT, json TEXT);"
                                   "INSERT INTO tasks VALUES ('a', '1', '{\"id\":\"a\"}')"));
    }
    for (const auto& name : {"legacy-root-link", "legacy-plain-videos"}) {
      fs::create_directories(at(name) / "clips");
      must(write_file_atomically(at(name) / "clips" / "clip.mp4", noise(1 << 20, 9)).has_value());
    }
    fs::create_directory_symlink("/", at("legacy-root-link") / "everything");
    genuine_library(at("legacy-genuine") / "velmora.db");
  }
};

const Fixtures& fixtures() {
  static const Fixtures instance;
  return instance;
}

bool import_package(const fs::path& package) {
  const fs::path root = package.parent_path() / ("installed-" + package.stem().string());
  fs::remove_all(root);
  fs::create_directories(root);
  const bool installed = import_canvas_projects_from(package.string(), root).has_value();
  fs::remove_all(root);
  return installed;
}

bool load_store(const fs::path& root) {
  const auto projects = load_canvas_projects_from_root(root);
  return projects && !projects->empty();
}

bool decode_png_file(const fs::path& file) {
  const auto bytes = read_file(file, 64 << 20);
  return bytes && decode_upload_image(*bytes).has_value();
}

bool open_legacy(const fs::path& folder) { return library_import::open_library(folder.string()).has_value(); }

using Reader = bool (*)(const fs::path&);

struct ArchiveCase {
  const char* name;
  const char* hostile;
  const char* plain;
  Reader read;
};

const ArchiveCase kCases[] = {
    {"Package_100MiBProjectJson", "package-100MiB-project.zip", "package-plain-a.zip", import_package},
    {"Package_OverlappingEntryBomb", "package-overlapping-bomb.zip", "package-plain-b.zip", import_package},
    {"Store_100MiBProjectJson", "store-hostile", "store-plain", load_store},
    {"Png_HugeTextChunk", "huge_tEXt_chunk.png", "plain.png", decode_png_file},
    {"Legacy_TasksJsonLinkedToPagemap", "legacy-pagemap-json", "legacy-plain-json", open_legacy},
    {"Legacy_DatabaseLinkedToPagemap", "legacy-pagemap-db", "legacy-plain-db", open_legacy},
    {"Legacy_VideosBesideALinkToRoot", "legacy-root-link", "legacy-plain-videos", open_legacy},
};

void measure(benchmark::State& state, const ArchiveCase& c) {
  const Fixtures& f = fixtures();
  const fs::path hostile = f.at(c.hostile);
  const fs::path plain = f.at(c.plain);
  bench::report_hostile_beside_plain(state, [&] { return c.read(hostile); }, [&] { return c.read(plain); }, hostile);
}

// A genuine library has no hostile twin: it keeps its bound when it is read whole.
void measure_genuine_library(benchmark::State& state) {
  const fs::path library = fixtures().at("legacy-genuine");
  bench::Reading reading;
  for (auto _ : state) reading = bench::read_in_child([&] { return open_legacy(library); });
  state.counters["file_KiB"] = static_cast<double>(bench::bytes_on_disk(library)) / 1024.0;
  state.counters["read_MiB"] = reading.peak_mib_above_idle;
  state.counters["read_s"] = reading.seconds;
  state.SetLabel(std::string(bench::outcome_name(reading.outcome)) +
                 (reading.outcome == bench::Outcome::Read ? ", within bounds" : ", OUT OF BOUNDS"));
}

const bool kRegistered = [] {
  for (const ArchiveCase& c : kCases) {
    benchmark::RegisterBenchmark(c.name, [&c](benchmark::State& state) { measure(state, c); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("Legacy_Genuine100000Rows", measure_genuine_library)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
}  // namespace velmora
