#pragma once

// Canvas projects on disk: each project is a folder under "Velmora AI Projects" in the output folder, holding
// "project.json" and an "assets" folder with copies of every local media file the project refers to, so a
// project no longer depends on where its sources lie. The video-edit store keeps its projects the same way
// (without assets) and shares the folder walk, the file layout and the removal rule below.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/json.h"

namespace velmora {

inline constexpr std::string_view kProjectFileName = "project.json";
inline constexpr std::string_view kAssetsFolderName = "assets";

// Far above any project a person builds (its media lie beside it as files), far below what parsing could hold
// in memory: a project file is judged by its size before a byte of it is read, wherever it comes from.
inline constexpr std::uint64_t kMaxProjectFileBytes = 64ull << 20;

// The trimmed `id` of a project object, or "项目数据缺少有效 ID。".
Result<std::string> canvas_project_id(const Json& project);

// The folder of a project: the root joined with the sanitised id, always a direct child of the root.
std::filesystem::path canvas_project_directory(const std::filesystem::path& root, std::string_view id);

// The stored layout: keys sorted at every depth, two-space indent, no final newline.
std::string project_file_text(const Json& project);

// Writes "project.json" whole (temporary file beside it, fsync, rename): a torn write would make the project
// vanish from the list. A project past the size cap is refused ("File too large"), as the list would pass it by.
Status write_project_file(const std::filesystem::path& folder, const Json& project);

// Copies every regular file named by a `path` of the project (at any depth) into `assets`, unless it already
// lies there, and points `path` and `size` at the copy. `counter` numbers the media objects without an id.
Status sync_canvas_project_assets(Json& project, const std::filesystem::path& assets, std::uint64_t& counter);

// Stores the project in its folder with its assets synced; returns the project as stored.
Result<Json> save_canvas_project_to_disk(Json project, const std::filesystem::path& root);

// Every project folder of the root with a readable project.json and a valid id, in listing order. A missing
// root is an empty list; a folder that cannot be listed or a project.json that cannot be read fails it all; a
// project.json past the size cap is passed over unread, like one that does not parse.
Result<std::vector<Json>> list_stored_projects(const std::filesystem::path& root);

// The stored projects ascending by the text of `createdAt` (missing counts as empty), listing order kept on ties.
Result<std::vector<Json>> load_canvas_projects_from_root(const std::filesystem::path& root);

// Removes the folder of `id` under the root (a link in its place as a link); nothing there is success.
// `blank_id_text` is the refusal of an id that is blank after trimming.
Status remove_project_folder(const std::filesystem::path& root, std::string_view id, std::string_view blank_id_text);

Status delete_canvas_project_from_root(const std::filesystem::path& root, std::string_view id);

// Sorts projects stably by the text of one string key; a missing or non-string key counts as empty text.
enum class SortOrder { Ascending, Descending };
void sort_projects_by(std::vector<Json>& projects, std::string_view key, SortOrder order);

}  // namespace velmora
