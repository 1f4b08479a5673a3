#include "storage/owned_files.h"

#include <array>
#include <span>
#include <string>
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

// The task id a result folder's "parameters.json" names; none when there is no such file or it holds no task.
std::optional<std::string> named_task(const fs::path& parameters_file) {
  if (type_without_following(parameters_file) != fs::file_type::regular) return std::nullopt;
  const auto text = read_file(parameters_file, kMaxParametersFileBytes);
  if (!text) return std::nullopt;
  const auto value = parse_json(*text);
  if (!value) return std::nullopt;
  // Written as the task's record: an object, or in the array form with the id first.
  const Json* id = nullptr;
  if (value->is_object()) {
    const auto found = value->find("id");
    if (found != value->end()) id = &*found;
  } else if (value->is_array() && !value->empty()) {
    id = &(*value)[0];
  }
  if (id == nullptr || !id->is_string()) return std::nullopt;
  return id->get<std::string>();
}

// A result folder is a real folder directly inside the output folder, not one of the shared folders, whose
// parameters file names the task it belongs to. Answers that task's id and the folder's canonical path.
struct ResultFolder {
  std::string task_id;
  fs::path canonical;
};

std::optional<ResultFolder> result_folder(const fs::path& folder, const fs::path& output_folder) {
  if (type_without_following(folder) != fs::file_type::directory) return std::nullopt;
  if (!is_within(folder, output_folder, Containment::DirectChild)) return std::nullopt;
  std::error_code error;
  fs::path canonical_folder = fs::canonical(folder, error);
  if (error) return std::nullopt;
  for (auto shared : kSharedFolders) {
    if (canonical_folder.filename() == shared) return std::nullopt;
  }
  auto owner = named_task(canonical_folder / "parameters.json");
  if (!owner) return std::nullopt;
  return ResultFolder{std::move(*owner), std::move(canonical_folder)};
}

// Whether one of `paths` names `file`, compared with links and ".." resolved. A path that cannot be resolved
// counts as naming it: when unsure, the file stays.
bool named_by_any(const fs::path& file, std::span<const std::string> paths) {
  const auto resolved_file = resolved(file);
  for (const auto& text : paths) {
    const auto other = path_from_outside(text);
    if (!other) continue;
    const auto resolved_other = resolved(*other);
    if (!resolved_file || !resolved_other || *resolved_other == *resolved_file) return true;
  }
  return false;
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
                          const fs::path& history_database, std::span<const std::string> outputs_of_other_tasks) {
  const auto path = path_from_outside(output_path);
  if (!path) return {};
  const fs::path folder = path->parent_path();
  const auto owned_folder = folder.empty() ? std::nullopt : result_folder(folder, output_folder);
  if (owned_folder && owned_folder->task_id == task_id && !is_within(history_database, owned_folder->canonical)) {
    return remove_path_no_follow(folder);
  }
  // Outside its own result folder a task loses only its own file: nothing in another task's result folder, and
  // no file that another stored task, of any account, names as well.
  if (owned_folder && owned_folder->task_id != task_id) return {};
  if (named_by_any(*path, outputs_of_other_tasks)) return {};
  return remove_owned_file(output_path, output_folder, history_database);
}

}  // namespace velmora
