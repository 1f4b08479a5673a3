#pragma once

// The project package: one ZIP file carrying canvas projects with their media, to move them to another machine
// or keep a copy. The import takes a file from anywhere, possibly crafted, so every entry name, every entry
// type and every media path is checked before anything lands outside its staging folder.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/json.h"

namespace velmora {

// Hands every string under a `path` key (at any depth) to the visitor, which may replace it: arrays element by
// element, objects their own `path` first and then every value in ascending key order.
void visit_canvas_paths(Json& project, const std::function<void(std::string&)>& visitor);

// The asset path rule of a packed project: not empty, not absolute, first component exactly "assets", no later
// ".." component. The accepted value is the unchanged text.
std::optional<std::string> canvas_archive_relative_path(std::string_view path);

// Web, data and blob addresses: they name nothing on this machine and are carried as they are.
bool is_address_not_file(std::string_view path);

// Whether every `path` string of the project passes the asset path rule or is an address.
bool validate_imported_canvas_paths(Json project);

// Validates, then joins every asset path to the installed folder.
Result<Json> rewrite_imported_canvas_paths(Json project, const std::filesystem::path& folder);

// Stores the projects (assets synced) and packs their folders into the ZIP file `destination`.
Result<std::string> export_canvas_projects_to(const std::vector<Json>& projects, std::string_view destination,
                                              const std::filesystem::path& root);

// Unpacks the package into a staging folder of the root, checks it whole, installs its projects (copies when
// the id is taken) and returns every stored project. The staging folder is always removed.
Result<std::vector<Json>> import_canvas_projects_from(std::string_view package, const std::filesystem::path& root);

}  // namespace velmora
