/*
 * Saving runs in a fixed order: the id is checked, the folders are made, the JSON tree is walked
 * to copy media and rewrite paths, and project.json is written. Listing goes through the direct
 * subfolders of the root, and deletion derives the folder name with the same function as saving,
 * so one id leads both to the same place. The first failure ends an operation, and copies made by
 * then stay on disk.
 */
#include "projects/canvas_project_store.h"

#include <algorithm>
#include <system_error>

#include "core/fs.h"
#include "core/json_order.h"
#include "core/text.h"
#include "media/file_names.h"

namespace velmora {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kMissingProjectId = "项目数据缺少有效 ID。";
constexpr std::string_view kBlankCanvasProjectId = "项目 ID 不能为空。";
constexpr std::string_view kUnnamedAsset = "素材";

Status create_folders(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail(file_error(error));
  return {};
}

// Follows links, so a link to a regular file counts. The error is dropped on purpose: a path that
// is missing or can't be examined simply gives false.
bool names_regular_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(fs::status(path, error));
}

std::string asset_file_name(std::string_view path) {
  const auto name = path_file_name(path);
  if (!name || !is_valid_utf8(*name)) return std::string(kUnnamedAsset);
  return sanitize_filename(*name);
}

// Names are compared step by step as the system walks them, so "a//b/./c" and "a/b/c" are the same place.
bool same_place(const fs::path& a, const fs::path& b) { return path_steps(a.native()) == path_steps(b.native()); }

// The object changes only after the copy has succeeded. A path that isn't text or doesn't name a
// regular file leaves it untouched and counts as success, so web links and missing files don't
// stop a save.
Status sync_media_object(Json& object, const fs::path& assets, std::uint64_t& counter) {
  auto path_member = object.find("path");
  if (path_member == object.end() || !path_member->is_string()) return {};
  const std::string source_text = path_member->get<std::string>();
  // System calls end a path at the first NUL, so such a text would name a different file than it
  // shows.
  if (source_text.find('\0') != std::string::npos) return {};
  const fs::path source(source_text);
  if (!names_regular_file(source)) return {};

  std::string prefix;
  auto id = object.find("id");
  if (id != object.end() && id->is_string()) {
    prefix = sanitize_filename(id->get<std::string>());
  } else {
    // Only objects whose file exists get this far, so skipped ones use up no number.
    prefix = "asset-" + std::to_string(++counter);
  }
  const std::string file_name = asset_file_name(source_text);
  // A file directly inside the assets folder keeps its name; otherwise every save would add
  // another prefix. With id "m/1", "b.png" from elsewhere becomes "m_1-b.png".
  fs::path target = same_place(source.parent_path(), assets) ? source : assets / (prefix + "-" + file_name);
  if (!same_place(source, target)) VL_TRY_STATUS(copy_file_atomically(source, target));

  std::error_code error;
  const std::uintmax_t size = fs::file_size(target, error);
  // If the size can't be read, the old value stays while the path still moves to the copy.
  if (!error) object["size"] = static_cast<std::uint64_t>(size);
  object["path"] = lossy_utf8(target.native());
  return {};
}

std::vector<std::string> sorted_keys(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace

Result<std::string> canvas_project_id(const Json& project) {
  if (project.is_object()) {
    auto id = project.find("id");
    if (id != project.end() && id->is_string()) {
      const std::string_view trimmed = trim(id->get_ref<const std::string&>());
      if (!trimmed.empty()) return std::string(trimmed);
    }
  }
  return fail_message(std::string(kMissingProjectId));
}

fs::path canvas_project_directory(const fs::path& root, std::string_view id) { return root / sanitize_filename(id); }

std::string project_file_text(const Json& project) { return write_json_pretty(with_sorted_keys(project)); }

Status write_project_file(const fs::path& folder, const Json& project) {
  const std::string text = project_file_text(project);
  // Measured on the finished text with the same limit as the listing: exactly 67,108,864 bytes
  // still pass in both.
  if (text.size() > kMaxProjectFileBytes) return fail(file_error(std::make_error_code(std::errc::file_too_large)));
  return write_file_atomically(folder / kProjectFileName, text);
}

Status sync_canvas_project_assets(Json& project, const fs::path& assets, std::uint64_t& counter) {
  if (project.is_array()) {
    for (Json& element : project) VL_TRY_STATUS(sync_canvas_project_assets(element, assets, counter));
    return {};
  }
  if (!project.is_object()) return {};
  VL_TRY_STATUS(sync_media_object(project, assets, counter));
  // Sorted keys make the "asset-N" numbers independent of the order in which members are stored.
  for (const std::string& key : sorted_keys(project)) {
    VL_TRY_STATUS(sync_canvas_project_assets(project[key], assets, counter));
  }
  return {};
}

Result<Json> save_canvas_project_to_disk(Json project, const fs::path& root) {
  const std::string id = VL_TRY(canvas_project_id(project));
  const fs::path folder = canvas_project_directory(root, id);
  const fs::path assets = folder / kAssetsFolderName;
  VL_TRY_STATUS(create_folders(assets));
  std::uint64_t counter = 0;
  VL_TRY_STATUS(sync_canvas_project_assets(project, assets, counter));
  // Written last, so that a failed copy leaves an earlier project.json as it was.
  VL_TRY_STATUS(write_project_file(folder, project));
  return project;
}

Result<std::vector<Json>> list_stored_projects(const fs::path& root) {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(root, error))) return std::vector<Json>{};
  std::vector<Json> projects;
  fs::directory_iterator it(root, error);
  if (error) return fail(file_error(error));
  for (; it != fs::directory_iterator(); it.increment(error)) {
    // The entry itself is examined, not what it links to, so a link to a project folder isn't
    // listed as a second project.
    const auto type = it->symlink_status(error).type();
    if (error) return fail(file_error(error));
    if (type != fs::file_type::directory) continue;
    const fs::path file = it->path() / kProjectFileName;
    std::error_code size_error;
    // On failure file_size returns the largest possible value, which is above the cap, so the file
    // is skipped.
    if (!names_regular_file(file) || fs::file_size(file, size_error) > kMaxProjectFileBytes) continue;
    const std::string text = VL_TRY(read_file(file, kMaxProjectFileBytes));
    auto project = parse_json(text);
    if (!project || !canvas_project_id(*project)) continue;
    projects.push_back(std::move(*project));
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops as if finished;
  // only this check tells the two apart.
  if (error) return fail(file_error(error));
  return projects;
}

void sort_projects_by(std::vector<Json>& projects, std::string_view key, SortOrder order) {
  const std::string name(key);
  auto text_of = [&name](const Json& project) -> std::string_view {
    auto member = project.find(name);
    if (member == project.end() || !member->is_string()) return {};
    return member->get_ref<const std::string&>();
  };
  // Descending swaps the operands instead of negating the result, so equal texts still compare as
  // equal and keep their order.
  std::stable_sort(projects.begin(), projects.end(), [&](const Json& a, const Json& b) {
    return order == SortOrder::Ascending ? text_of(a) < text_of(b) : text_of(b) < text_of(a);
  });
}

Result<std::vector<Json>> load_canvas_projects_from_root(const fs::path& root) {
  auto projects = VL_TRY(list_stored_projects(root));
  sort_projects_by(projects, "createdAt", SortOrder::Ascending);
  return projects;
}

Status remove_project_folder(const fs::path& root, std::string_view id, std::string_view blank_id_text) {
  if (trim(id).empty()) return fail_message(std::string(blank_id_text));
  const fs::path folder = canvas_project_directory(root, id);
  std::error_code error;
  // Looks at the entry itself, so a link whose target is gone still counts as present and gets
  // removed.
  if (!fs::exists(fs::symlink_status(folder, error))) return {};
  return remove_path_no_follow(folder);
}

Status delete_canvas_project_from_root(const fs::path& root, std::string_view id) {
  return remove_project_folder(root, id, kBlankCanvasProjectId);
}

}  // namespace velmora
