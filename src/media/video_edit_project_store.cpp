/*
 * Keeps edit projects as folders under a root and works out where their exported videos go.
 * Saving, listing and deleting rest on helpers shared with canvas projects. The functions hold no
 * state; each gets the root from its caller.
 */
#include "media/video_edit_project_store.h"

#include <system_error>

#include "core/file_name_bytes.h"
#include "core/fs.h"
#include "core/text.h"
#include "media/canvas_project_store.h"
#include "media/file_names.h"

namespace velmora {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kExportsFolderName = "Exports";
constexpr std::string_view kBlankEditProjectId = "剪辑项目 ID 不能为空。";

}  // namespace

// The id is read first, so a project without a usable one fails before any folder is created.
Result<Json> save_video_edit_project_to_disk(Json project, const fs::path& root) {
  const std::string id = VL_TRY(canvas_project_id(project));
  const fs::path folder = canvas_project_directory(root, id);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail(file_error(error));
  VL_TRY_STATUS(write_project_file(folder, project));
  return project;
}

Result<std::vector<Json>> load_video_edit_projects_from_root(const fs::path& root) {
  auto projects = VL_TRY(list_stored_projects(root));
  sort_projects_by(projects, "updatedAt", SortOrder::Descending);
  return projects;
}

Status delete_video_edit_project_from_root(const fs::path& root, std::string_view id) {
  return remove_project_folder(root, id, kBlankEditProjectId);
}

Result<fs::path> video_edit_export_path(const fs::path& root, std::string_view project_name, SystemTime now) {
  const fs::path exports = root / kExportsFolderName;
  std::error_code error;
  fs::create_directories(exports, error);
  if (error) return fail(file_error(error));
  // The ending is built first because its length comes off the name's byte budget. A long name is
  // cut at a character boundary while the stamp and ".mp4" stay whole.
  const std::string ending = "-" + utc_second_stamp(now) + ".mp4";
  const std::string name = sanitize_filename(trim(project_name));
  return exports / (std::string(take_bytes_of_whole_characters(name, kMaxFileNameBytes - ending.size())) + ending);
}

}  // namespace velmora
