#pragma once

// Video-edit projects on disk: one folder per project under "Velmora AI Edits" in the output folder, holding
// "project.json" in the canvas layout. Their media paths keep naming the user's own files; nothing is copied.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/json.h"
#include "core/time.h"

namespace velmora {

// Stores the project under its trimmed id and returns it exactly as received.
Result<Json> save_video_edit_project_to_disk(Json project, const std::filesystem::path& root);

// The stored projects descending by the text of `updatedAt` (missing counts as empty, so last).
Result<std::vector<Json>> load_video_edit_projects_from_root(const std::filesystem::path& root);

Status delete_video_edit_project_from_root(const std::filesystem::path& root, std::string_view id);

// "Exports/{name}-{%Y%m%d-%H%M%S}.mp4" in the root, "Exports" created; the film file itself is not.
Result<std::filesystem::path> video_edit_export_path(const std::filesystem::path& root, std::string_view project_name,
                                                     SystemTime now = std::chrono::system_clock::now());

}  // namespace velmora
