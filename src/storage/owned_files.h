#pragma once

// Removal of files the program wrote into the output folder, on behalf of a deleted task or image work. Paths
// come from database rows, so nothing is removed unless it lies inside the output folder (by path components,
// links and ".." resolved), and the open history database is never among what goes.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/error.h"
#include "storage/database_state.h"

namespace velmora {

// Whether deleting a record also deletes the files it names.
enum class DeleteFiles { No, Yes };

// The output folder a deletion may remove files from, read from the settings under the local lock (released
// again before this returns, so the caller can take the history lock); none when no files are to go.
Result<std::optional<std::filesystem::path>> deletion_output_folder(DatabaseState& databases, DeleteFiles files);

// Removes `file` when it is a file (or a link, removed as a link) inside `folder` and is not part of the history
// database at `history_database`. Anything else, a missing file included, is left alone; only a removal that
// the system refuses is an error.
Status remove_owned_file(std::string_view file, const std::filesystem::path& folder,
                         const std::optional<std::filesystem::path>& history_database);

// The files of a video task whose result was saved at `output_path`. The folder holding it goes with all its
// content only when it is the task's own result folder: a direct child of the output folder, not one of the
// shared folders (imports, projects, edits), not holding the history database, and holding a
// "parameters.json" that names `task_id`. Otherwise only the output file itself goes, as remove_owned_file, and
// only when it is the task's own: not in a result folder of another task, and not named by any of
// `outputs_of_other_tasks` (the output paths of every other stored task, of any account).
Status remove_task_output(std::string_view output_path, std::string_view task_id,
                          const std::filesystem::path& output_folder, const std::filesystem::path& history_database,
                          std::span<const std::string> outputs_of_other_tasks);

}  // namespace velmora
