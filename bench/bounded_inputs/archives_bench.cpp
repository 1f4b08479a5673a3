// Hostile project packages, project stores, PNG files and legacy libraries, each beside a plain input of the
// same size on disk, read by the program's own readers. Every case runs in a child process of its own and
// reports `seconds`, `peak_MiB` (above the child's idle size) and `accepted` (0: refused). The goal: a hostile
// input costs at most four times its plain twin's memory, or is refused within 2 s and 64 MiB.
//
//   build/dev/velmora_bounded_inputs_bench --benchmark_filter=Archives
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bounded_inputs/measured_child.h"
#include "core/fs.h"
#include "core/sqlite.h"
#include "imaging/image_codec.h"
#include "media/canvas_project_package.h"
#include "media/canvas_project_store.h"
#include "media/legacy_import.h"
#include "media/zip_archive.h"
#include "support/hand_made_zip.h"
#include "support/image_fixtures.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kManifest = R"({"format":"velmora-ai-canvas-projects","version":1})";

std::string noise(std::size_t size, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::string bytes(size, '\0');
  for (std::size_t at = 0; at + 8 <= size; at += 8) {
    const std::uint64_t word = random();
    std::memcpy(bytes.data() + at, &word, 8);
  }
  return bytes;
}

template <class Outcome>
void must(const Outcome& done) {
  if (!static_cast<bool>(done)) std::abort();
}

// A package whose project has one incompressible asset, padded until the package has `size` bytes.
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

struct Fixtures {
  testing::TempFolder folder{"velmora-bounded-archives"};
  fs::path at(std::string_view name) const { return folder.path() / name; }

  Fixtures() {
    // Project packages.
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
                                 testing::overlapping_entries_zip(names, std::string(256u << 20, '\0'))).has_value());
      plain_package(at("package-plain-b.zip"), fs::file_size(at("package-overlapping-bomb.zip")));
    }
    // Project stores: a 100 MiB project.json beside a small project, and the same bytes as a media asset.
    for (const auto& [root, big] : {std::pair{at("store-hostile"), fs::path("huge/project.json")},
                                    std::pair{at("store-plain"), fs::path("small/assets/film.mp4")}}) {
      must(save_canvas_project_to_disk(Json{{"id", "small"}}, root));
      fs::create_directories((root / big).parent_path());
      must(write_file_atomically(root / big, R"({"id":"huge","name":")" + std::string(100 << 20, 'a') + R"("})"));
    }
    // PNG: a 57-byte file announcing a 2 GiB text chunk, and a real picture of about the same size.
    const std::string head = std::string("\x89PNG\r\n\x1a\n", 8) + testing::png_chunk("IHDR", testing::png_header(1, 1, 8, 0));
    must(write_file_atomically(at("huge_tEXt_chunk.png"), head + std::string("\x7f\xff\xff\xff" "tEXt", 8) +
                                                              std::string(4, '\0') + testing::png_chunk("IEND", ""))
             .has_value());
    must(write_file_atomically(at("plain.png"), testing::png_file(testing::png_header(1, 1, 8, 0), std::string(2, '\0')))
             .has_value());
    // Legacy libraries.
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

Fixtures& fixtures() {
  static Fixtures instance;
  return instance;
}

bool import_package(const fs::path& package) {
  const fs::path root = package.parent_path() / ("installed-" + package.stem().string());
  fs::remove_all(root);
  fs::create_directories(root);
  const bool accepted = import_canvas_projects_from(package.string(), root).has_value();
  fs::remove_all(root);
  return accepted;
}

bool load_store(const fs::path& root) {
  const auto projects = load_canvas_projects_from_root(root);
  return projects && !projects->empty();
}

bool decode_png_file(const fs::path& file) { return decode_upload_image(read_file(file, 64 << 20).value()).has_value(); }

bool open_legacy(const fs::path& folder) { return library_import::open_library(folder.string()).has_value(); }

struct Case {
  const char* name;
  std::function<bool(const Fixtures&)> work;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"Package/100MiBProjectJson", [](const Fixtures& f) { return import_package(f.at("package-100MiB-project.zip")); }},
      {"Package/PlainOfTheSameSize/a", [](const Fixtures& f) { return import_package(f.at("package-plain-a.zip")); }},
      {"Package/OverlappingEntryBomb", [](const Fixtures& f) { return import_package(f.at("package-overlapping-bomb.zip")); }},
      {"Package/PlainOfTheSameSize/b", [](const Fixtures& f) { return import_package(f.at("package-plain-b.zip")); }},
      {"Store/100MiBProjectJson", [](const Fixtures& f) { return load_store(f.at("store-hostile")); }},
      {"Store/100MiBMediaBesideTheProject", [](const Fixtures& f) { return load_store(f.at("store-plain")); }},
      {"Png/HugeTextChunk57Bytes", [](const Fixtures& f) { return decode_png_file(f.at("huge_tEXt_chunk.png")); }},
      {"Png/PlainOfTheSameSize", [](const Fixtures& f) { return decode_png_file(f.at("plain.png")); }},
      {"Legacy/TasksJsonLinkedToPagemap", [](const Fixtures& f) { return open_legacy(f.at("legacy-pagemap-json")); }},
      {"Legacy/PlainTasksJson", [](const Fixtures& f) { return open_legacy(f.at("legacy-plain-json")); }},
      {"Legacy/DatabaseLinkedToPagemap", [](const Fixtures& f) { return open_legacy(f.at("legacy-pagemap-db")); }},
      {"Legacy/PlainDatabase", [](const Fixtures& f) { return open_legacy(f.at("legacy-plain-db")); }},
      {"Legacy/VideosBesideALinkToRoot", [](const Fixtures& f) { return open_legacy(f.at("legacy-root-link")); }},
      {"Legacy/PlainVideos", [](const Fixtures& f) { return open_legacy(f.at("legacy-plain-videos")); }},
      {"Legacy/Genuine100000Rows", [](const Fixtures& f) { return open_legacy(f.at("legacy-genuine")); }},
  };
  return all;
}

[[maybe_unused]] const bool registered = [] {
  for (const Case& c : cases()) {
    benchmark::RegisterBenchmark((std::string("Archives/") + c.name).c_str(),
                                 [&c](benchmark::State& state) {
                                   const Fixtures& f = fixtures();
                                   bench::report(state, [&] { return c.work(f); });
                                 })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
}  // namespace velmora
