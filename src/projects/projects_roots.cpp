/*
 * Both project kinds share one helper, which joins the output directory with a fixed folder name
 * and creates the result. A caller that gets a path can therefore use the folder at once;
 * otherwise the settings or file error comes back.
 */
#include "projects/projects_roots.h"

#include <string_view>
#include <system_error>

#include "core/fs.h"
#include "storage/stored_settings.h"

namespace velmora {
namespace fs = std::filesystem;
namespace {

Result<fs::path> output_projects_root(DatabaseState& databases, std::string_view folder_name) {
  const auto settings = VL_TRY(read_settings_locked(databases));
  const fs::path root = effective_output_directory(settings) / folder_name;
  std::error_code error;
  // A folder that already exists is no error, so repeated calls are fine.
  fs::create_directories(root, error);
  if (error) return fail(file_error(error));
  return root;
}

}  // namespace

Result<fs::path> canvas_projects_root(DatabaseState& databases) {
  return output_projects_root(databases, "Velmora AI Projects");
}

Result<fs::path> video_edit_projects_root(DatabaseState& databases) {
  return output_projects_root(databases, "Velmora AI Edits");
}

}  // namespace velmora
