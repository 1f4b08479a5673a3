#pragma once

// Where projects live: folders inside the output folder of the settings, created (with their parents) whenever a
// project command needs them. The settings are read under the local database lock, released before any file
// is touched.

#include <filesystem>

#include "core/error.h"
#include "storage/database_state.h"

namespace velmora {

// "Velmora AI Projects": canvas projects and the staging folders of package imports.
Result<std::filesystem::path> canvas_projects_root(DatabaseState& databases);

// "Velmora AI Edits": video-edit projects and their "Exports".
Result<std::filesystem::path> video_edit_projects_root(DatabaseState& databases);

}  // namespace velmora
