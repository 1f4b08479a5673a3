// Imports arbitrary bytes as a canvas project package into a fresh projects folder. Whatever happens, nothing
// may land outside that folder, no staging folder may stay behind, and every installed path must lie inside
// its project's folder or be left as an address.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/fs.h"
#include "projects/canvas_project_package.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path base = [] {
    std::string pattern = (fs::temp_directory_path() / "fuzz-canvas-import-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return fs::path(pattern);
  }();
  const fs::path root = base / "Velmora AI Projects";
  const fs::path package = base / "package.zip";
  fs::remove_all(root);
  fs::create_directories(root);
  if (!velmora::write_file_atomically(package, std::string_view(reinterpret_cast<const char*>(data), size))) return 0;

  auto imported = velmora::import_canvas_projects_from(package.string(), root);
  for (const auto& entry : fs::directory_iterator(base)) {
    if (entry.path() != root && entry.path() != package) std::abort();  // something escaped the projects folder
  }
  for (const auto& entry : fs::directory_iterator(root)) {
    if (entry.path().filename().string().starts_with(".import-")) std::abort();
  }
  if (imported) {
    for (velmora::Json project : *imported) {
      velmora::visit_canvas_paths(project, [&](std::string& path) {
        if (!velmora::is_address_not_file(path) && !velmora::is_within(fs::path(path), root)) std::abort();
      });
    }
  }
  return 0;
}
