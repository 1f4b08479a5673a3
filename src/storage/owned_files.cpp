#include "storage/owned_files.h"

#include <array>
#include <system_error>

#include "core/fs.h"
#include "core/json.h"
#include "storage/stored_settings.h"

namespace velmora {
namespace fs = std::filesystem;
namespace {

// Folders directly inside the output folder that hold the works of many tasks.
constexpr std::array<std::string_view, 3> kSharedFolders = {"Imported", "Velmora AI Projects", "Velmora AI Edits"};

// A parameters file is a task record of a few kilobytes; anything far larger is not one.
constexpr std::uint64_t kMaxParametersFileBytes = 4 * 1024 * 1024;

fs::file_type type_without_following(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type();
}

// The path with links and ".." resolved as far as it exists; none when that fails.
std::optional<fs::path> resolved(const fs::path& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) return std::nullopt;
  fs::path canonical = fs::weakly_canonical(absolute, error);
  if (error) return std::nullopt;
  return canonical;
}

// The database file itself and the journal files SQLite keeps beside it. When unsure, the file counts as part.
bool is_part_of_database(const fs::path& file, const fs::path& database) {
  const auto resolved_file = resolved(file);
  const auto resolved_database = resolved(database);
  if (!resolved_file || !resolved_database) return true;
  if (resolved_file->parent_path() != resolved_database->parent_path()) return false;
  return resolved_file->filename().string().starts_with(resolved_database->filename().string());
}

bool names_task(const fs::path& parameters_file, std::string_view task_id) {
  if (type_without_following(parameters_file) != fs::file_type::regular) return false;
  const auto text = read_file(parameters_file, kMaxParametersFileBytes);
  if (!text) return false;
  const auto value = parse_json(*text);
  if (!value) return false;
  // Written as the task's record: an object, or in the array form with the id first.
  const Json* id = nullptr;
  if (value->is_object()) {
    const auto found = value->find("id");
    if (found != value->end()) id = &*found;
  } else if (value->is_array() && !value->empty()) {
    id = &(*value)[0];
  }
  return id != nullptr && id->is_string() && id->get_ref<const std::string&>() == task_id;
}

bool is_task_result_folder(const fs::path& folder, std::string_view task_id, const fs::path& output_folder,
                           const fs::path& history_database) {
  if (type_without_following(folder) != fs::file_type::directory) return false;
  if (!is_within(folder, output_folder, Containment::DirectChild)) return false;
  std::error_code error;
  const fs::path canonical_folder = fs::canonical(folder, error);
  if (error) return false;
  for (auto shared : kSharedFolders) {
    if (canonical_folder.filename() == shared) return false;
  }
  if (is_within(history_database, canonical_folder)) return false;
  return names_task(canonical_folder / "parameters.json", task_id);
}

}  // namespace

Result<std::optional<fs::path>> deletion_output_folder(DatabaseState& databases, DeleteFiles files) {
  if (files == DeleteFiles::No) return std::optional<fs::path>();
  const auto settings = VL_TRY(read_settings_locked(databases));
  return std::optional<fs::path>(effective_output_directory(settings));
}

Status remove_owned_file(std::string_view file, const fs::path& folder,
                         const std::optional<fs::path>& history_database) {
  const auto path = path_from_outside(file);
  if (!path) return {};
  const auto type = type_without_following(*path);
  if (type != fs::file_type::regular && type != fs::file_type::symlink) return {};
  if (!is_within(*path, folder)) return {};
  if (history_database && is_part_of_database(*path, *history_database)) return {};
  return remove_path_no_follow(*path);
}

Status remove_task_output(std::string_view output_path, std::string_view task_id, const fs::path& output_folder,
                          const fs::path& history_database) {
  const auto path = path_from_outside(output_path);
  if (!path) return {};
  const fs::path folder = path->parent_path();
  if (!folder.empty() && is_task_result_folder(folder, task_id, output_folder, history_database)) {
    return remove_path_no_follow(folder);
  }
  return remove_owned_file(output_path, output_folder, history_database);
}

}  // namespace velmora
