/*
 * Packs stored canvas projects into one ZIP and installs the projects of such a ZIP under a root
 * folder. Export saves the given projects, then walks their folders and writes the files, with the
 * media paths in project.json made relative. Import runs in stages: check the manifest, unpack
 * into a staging folder under the root, validate the media paths of the projects found, then move
 * their folders into place. Later stages rely on the checks of earlier ones, so their order
 * matters. Both directions reach the path strings through visit_canvas_paths.
 */
#include "projects/canvas_project_package.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <system_error>

#include "core/fs.h"
#include "core/ids.h"
#include "core/text.h"
#include "core/time.h"
#include "projects/canvas_project_store.h"
#include "media/file_names.h"
#include "media/zip_archive.h"

namespace velmora {
namespace fs = std::filesystem;
namespace {

// Export writes these three strings and import compares against them exactly, so changing one
// makes packages exported earlier unreadable.
constexpr std::string_view kManifestName = "velmora-ai-projects.json";
constexpr std::string_view kPackageFormat = "velmora-ai-canvas-projects";
constexpr std::string_view kProjectsFolder = "projects";

constexpr std::string_view kNothingToExport = "没有可导出的项目。";
constexpr std::string_view kMustBeZip = "项目数据包必须保存为 ZIP 文件。";
// The messages ending in a colon are prefixes: the reason for the failure is appended to them.
constexpr std::string_view kCannotCreatePackage = "无法创建项目数据包：";
constexpr std::string_view kCannotWriteEntry = "无法写入项目包：";
constexpr std::string_view kPackedFileOutside = "项目文件路径无效。";
constexpr std::string_view kCannotFinishPackage = "无法完成项目数据包：";

constexpr std::string_view kPackageNotFound = "找不到要导入的项目数据包。";
constexpr std::string_view kCannotReadPackage = "无法读取项目数据包：";
constexpr std::string_view kNotAPackage = "这不是 Velmora AI 项目数据包。";
constexpr std::string_view kUnsupportedVersion = "项目数据包版本不受支持。";
constexpr std::string_view kUnsafeEntryName = "项目数据包包含不安全的文件路径。";
constexpr std::string_view kUnknownEntry = "项目数据包包含未知文件。";
constexpr std::string_view kNoProjects = "项目数据包中没有找到项目内容。";
constexpr std::string_view kUnsafeAssetPath = "项目数据包包含不安全素材路径，已取消导入。";
constexpr std::string_view kImportedSuffix = "（导入）";

// A package unpacks to at most this much; a few hundred bytes of ZIP can announce gigabytes (a zip bomb).
constexpr std::uint64_t kMaxUnpackedBytes = 16ull << 30;
// Our reader refuses ZIP64, so an archive can never list more than 65,535 entries: far below the 100,000
// entries a package may hold, so no separate count check is needed.

std::vector<std::string_view> split_components(std::string_view text, std::string_view separators) {
  // Empty parts are kept, so "a//b" gives "a", "", "b" and an empty text gives one empty part. The
  // result therefore has at least one element, and callers may use front() without a check.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find_first_of(separators, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

// A failure of kind File is passed on as a file error without the prefix; the other kinds become a
// message made of prefix and reason.
AppError zip_failure(std::string_view prefix, const ZipError& error) {
  if (error.kind == ZipError::Kind::File) return AppError::File(error.reason);
  return AppError::Message(std::string(prefix) + error.reason);
}

// ---- export ----

std::string dangling_asset_path(std::string_view missing, const fs::path& folder) {
  // A path without a usable UTF-8 file name falls back to a generic one, so there is always
  // something to build the candidate from.
  const auto name = path_file_name(missing);
  const std::string file = sanitize_filename(name && is_valid_utf8(*name) ? *name : std::string_view("素材"));
  std::string candidate = "assets/" + file;
  std::error_code error;
  // The name must not match a file that exists, or the missing media would show another picture.
  // With assets/a.png present the next try is assets/missing-2-a.png. symlink_status makes a
  // broken link count as taken too.
  for (int n = 2; fs::exists(fs::symlink_status(folder / candidate, error)); ++n) {
    candidate = "assets/missing-" + std::to_string(n) + "-" + file;
  }
  return candidate;
}

// Paths inside the project folder become relative to it; an address stays as it is; any other local path names
// a file that is gone (the save copied every file there is), so it becomes a dangling assets path: the media
// shows as missing after an import instead of the whole package being refused.
void make_paths_relative(Json& project, const fs::path& folder) {
  std::error_code error;
  // Both the folder and the path are resolved before they are compared; if only one went through a
  // symlinked parent, lexically_relative would yield a chain of ".." instead of "assets/...".
  const fs::path resolved_folder = fs::weakly_canonical(folder, error);
  visit_canvas_paths(project, [&](std::string& path) {
    if (path.empty() || is_address_not_file(path) || path.find('\0') != std::string::npos) return;
    if (is_within(fs::path(path), folder)) {
      std::error_code resolve_error;
      const fs::path resolved = fs::weakly_canonical(fs::path(path), resolve_error);
      if (!resolve_error && !error) {
        path = resolved.lexically_relative(resolved_folder).generic_string();
        return;
      }
    }
    path = dangling_asset_path(path, folder);
  });
}

// Rewrites the paths in memory and adds the resulting text to the archive, so the project.json on
// disk keeps its absolute paths.
Status add_packed_project_file(ZipWriter& writer, const std::string& name, const fs::path& file,
                               const fs::path& folder) {
  auto project = VL_TRY(parse_json(VL_TRY(read_file(file, kMaxProjectFileBytes))));
  make_paths_relative(project, folder);
  if (auto added = writer.add(name, project_file_text(project)); !added) {
    return fail(zip_failure(kCannotWriteEntry, added.error()));
  }
  return {};
}

// Recurses with a changing current folder, while project_folder and prefix stay fixed, so entry
// names are built from the project's top at any depth. Only files get entries; an empty folder
// leaves no trace in the package.
Status pack_folder(ZipWriter& writer, const fs::path& current, const fs::path& project_folder,
                   const std::string& prefix) {
  std::error_code error;
  fs::directory_iterator it(current, error);
  if (error) return fail(file_error(error));
  for (; it != fs::directory_iterator(); it.increment(error)) {
    const fs::path entry = it->path();
    // symlink_status does not follow links, so a link to a folder is not taken for a directory and
    // the recursion cannot run in circles through it.
    const auto type = it->symlink_status(error).type();
    if (error) return fail(file_error(error));
    if (type == fs::file_type::directory) {
      VL_TRY_STATUS(pack_folder(writer, entry, project_folder, prefix));
      continue;
    }
    // A link to a file outside the project would leak that file into a package meant to be shared.
    if (type == fs::file_type::symlink && !is_within(entry, project_folder)) continue;
    const fs::path relative = entry.lexically_relative(project_folder);
    if (relative.empty() || *relative.begin() == "..") return fail_message(std::string(kPackedFileOutside));
    std::string relative_text = relative.generic_string();
    // On POSIX generic_string leaves a backslash inside a file name alone, but import splits entry
    // names at both marks, so names are written with "/" throughout.
    std::replace(relative_text.begin(), relative_text.end(), '\\', '/');
    const std::string name = prefix + "/" + relative_text;
    // The whole relative path is compared, so only the project.json at the top is rewritten; one
    // at assets/project.json is packed byte for byte as media.
    if (relative_text == kProjectFileName) {
      VL_TRY_STATUS(add_packed_project_file(writer, name, entry, project_folder));
    } else if (auto added = writer.add_file(name, entry); !added) {
      return fail(zip_failure(kCannotWriteEntry, added.error()));
    }
  }
  // A failing increment turns the iterator into the end iterator, which looks like a normal
  // finish. Without this check a half-read folder would be packed as if complete.
  if (error) return fail(file_error(error));
  return {};
}

// The comparison is case-sensitive: "backup.zip" passes, "b.ZIP" and a name without a dot do not.
bool has_zip_extension(std::string_view destination) {
  const auto name = path_file_name(destination);
  if (!name) return false;
  const std::size_t dot = name->rfind('.');
  return dot != std::string_view::npos && name->substr(dot + 1) == "zip";
}

std::string manifest_text(std::size_t project_count) {
  Json manifest = Json::object();
  manifest["createdAt"] = rfc3339_utc();
  manifest["format"] = kPackageFormat;
  manifest["projectCount"] = static_cast<std::uint64_t>(project_count);
  manifest["version"] = 1u;
  return project_file_text(manifest);
}

// ---- import ----

// The entry name as components inside the staging folder, or nothing when it is not enclosed there: a root or
// drive prefix, or a ".." that climbs above the names before it.
std::optional<std::vector<std::string>> enclosed_components(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return std::nullopt;
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) return std::nullopt;
  std::vector<std::string> components;
  // Both slashes separate, whatever the platform. "projects/x/../whatever/project.json" becomes
  // projects, whatever, project.json; "projects/../../evil.txt" pops "projects" and then finds
  // nothing left to pop, so it is refused.
  for (std::string_view part : split_components(name, "/\\")) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (components.empty()) return std::nullopt;
      components.pop_back();
      continue;
    }
    components.emplace_back(part);
  }
  return components;
}

// Entries are only ever unpacked as plain files and folders: a link could point a later entry anywhere, and a
// device or pipe entry has no business in a package.
bool is_plain_entry(const ZipEntry& entry) {
  if (!entry.unix_mode) return true;
  // Only the file type bits count. Type 0 means the archive recorded permissions without a type
  // and passes as plain, while 0120777 masks to 0120000, a symlink, and is refused.
  const std::uint32_t type = *entry.unix_mode & S_IFMT;
  return type == 0 || type == S_IFREG || type == S_IFDIR;
}

Status check_manifest(const ZipReader& reader) {
  const auto& entries = reader.entries();
  auto manifest = std::find_if(entries.begin(), entries.end(), [](const ZipEntry& e) { return e.name == kManifestName; });
  if (manifest == entries.end()) return fail_message(std::string(kNotAPackage));
  // The reader addresses entries by index, so the iterator is turned back into one. The manifest
  // may take up to 1 MiB, and a failed read is reported the same way as a missing manifest.
  auto text = reader.read(static_cast<std::size_t>(manifest - entries.begin()), 1 << 20);
  if (!text) return fail_message(std::string(kNotAPackage));
  if (!is_valid_utf8(*text)) return fail(AppError::File("stream did not contain valid UTF-8"));
  const Json value = VL_TRY(parse_json(*text));
  // Each contains() has to come before its lookup, because value is const and a missing key cannot
  // be inserted. The integer check refuses the text "1" as well as 1.0, which would otherwise
  // compare equal to 1.
  const bool supported = value.is_object() && value.contains("format") && value["format"] == kPackageFormat &&
                         value.contains("version") && value["version"].is_number_integer() && value["version"] == 1;
  if (!supported) return fail_message(std::string(kUnsupportedVersion));
  return {};
}

Status create_folders(const fs::path& folder) {
  std::error_code error;
  // A folder that already exists is no error here, which lets unpack call this again for each file
  // in the same folder.
  fs::create_directories(folder, error);
  if (error) return fail(file_error(error));
  return {};
}

Status unpack(const ZipReader& reader, const fs::path& staging) {
  const auto& entries = reader.entries();
  std::uint64_t announced = 0;
  // The sizes are added up before the first file is written, so an oversized package costs no disk
  // space. Sizes without ZIP64 stay below 4 GiB, and 65,535 of them cannot overflow 64 bits.
  for (const ZipEntry& entry : entries) announced += entry.size;
  if (announced > kMaxUnpackedBytes) {
    return fail_message(std::string(kCannotReadPackage) + "the package unpacks to more than 16 GiB");
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ZipEntry& entry = entries[i];
    const auto components = enclosed_components(entry.name);
    // The checks come before the manifest is skipped, so an entry with the manifest's name that is
    // a link is refused as well.
    if (!components || !is_plain_entry(entry)) return fail_message(std::string(kUnsafeEntryName));
    if (entry.name == kManifestName) continue;
    // The first component is tested after ".." has been resolved: "projects/../readme.txt" comes
    // out as readme.txt and is refused, and "projects/.." leaves no components at all.
    if (components->empty() || components->front() != kProjectsFolder) return fail_message(std::string(kUnknownEntry));
    fs::path target = staging;
    // The target is built from the resolved components, not from the raw name, so no ".." reaches
    // the file system.
    for (const std::string& component : *components) target /= component;
    // A trailing separator is what marks a folder in a ZIP. back() is valid because
    // enclosed_components has already refused an empty name.
    const bool folder_entry = entry.name.back() == '/' || entry.name.back() == '\\';
    if (folder_entry) {
      VL_TRY_STATUS(create_folders(target));
      continue;
    }
    // Refused by its announced size before extraction, with the same limit read_file gets later in
    // read_packed_projects. The test looks at the last component, so it covers a project.json at
    // any depth.
    if (components->back() == kProjectFileName && entry.size > kMaxProjectFileBytes) {
      return fail_message(std::string(kCannotReadPackage) + "a project file is larger than 64 MiB");
    }
    VL_TRY_STATUS(create_folders(target.parent_path()));
    if (auto written = reader.extract_to_file(i, target, entry.size); !written) {
      return fail(zip_failure(kCannotReadPackage, written.error()));
    }
  }
  return {};
}

struct PackedProject {
  fs::path folder;
  Json project;
  std::string id;
};

// The project folders of the unpacked "projects": real folders holding a regular project.json.
Result<std::vector<PackedProject>> read_packed_projects(const fs::path& projects) {
  std::vector<PackedProject> found;
  std::error_code error;
  fs::directory_iterator it(projects, error);
  if (error) return fail(file_error(error));
  for (; it != fs::directory_iterator(); it.increment(error)) {
    const auto type = it->symlink_status(error).type();
    if (error) return fail(file_error(error));
    const fs::path file = it->path() / kProjectFileName;
    if (type != fs::file_type::directory || !fs::is_regular_file(fs::symlink_status(file, error))) continue;
    Json project = VL_TRY(parse_json(VL_TRY(read_file(file, kMaxProjectFileBytes))));
    std::string id = VL_TRY(canvas_project_id(project));
    found.push_back({it->path(), std::move(project), std::move(id)});
  }
  if (error) return fail(file_error(error));
  return found;
}

// Moves one staged project to its final folder. The id decides the target, and a taken target
// gives the project a new id and a marked name. Two projects with one id in the same package work
// too: the second finds the first already installed and becomes a copy.
Status install(PackedProject packed, const fs::path& root) {
  fs::path target = canvas_project_directory(root, packed.id);
  std::error_code error;
  if (fs::exists(fs::symlink_status(target, error))) {
    const std::string id = uuid_v4();
    packed.project["id"] = id;
    if (auto name = packed.project.find("name"); name != packed.project.end() && name->is_string()) {
      *name = name->get<std::string>() + std::string(kImportedSuffix);
    }
    target = canvas_project_directory(root, id);
  }
  // The paths are joined to the final target although the folder still lies in staging, so they
  // are right as soon as the rename is done.
  Json project = VL_TRY(rewrite_imported_canvas_paths(std::move(packed.project), target));
  VL_TRY_STATUS(write_project_file(packed.folder, project));
  // The rename comes last, after project.json is rewritten, so the folder appears under the root
  // with its content complete. It also takes the folder out of staging before staging is removed.
  fs::rename(packed.folder, target, error);
  if (error) return fail(file_error(error));
  return {};
}

// Owns a staging folder that already exists and removes it at the end of the scope, on success and
// on each early return. Copying is disabled because a second owner would delete the folder while
// the first still uses it.
class StagingFolder {
 public:
  explicit StagingFolder(fs::path path) : path_(std::move(path)) {}
  ~StagingFolder() { (void)remove_path_no_follow(path_); }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace

void visit_canvas_paths(Json& project, const std::function<void(std::string&)>& visitor) {
  if (project.is_array()) {
    for (Json& element : project) visit_canvas_paths(element, visitor);
    return;
  }
  if (!project.is_object()) return;
  // The object's own path goes first and must be a string to be visited. The recursion below meets
  // the same value again but does nothing with it, since a string is neither array nor object.
  if (auto path = project.find("path"); path != project.end() && path->is_string()) {
    visitor(path->get_ref<std::string&>());
  }
  std::vector<std::string> keys;
  for (auto it = project.begin(); it != project.end(); ++it) keys.push_back(it.key());
  // Sorting fixes the visiting order independently of how Json stores its keys.
  std::sort(keys.begin(), keys.end());
  for (const std::string& key : keys) visit_canvas_paths(project[key], visitor);
}

std::optional<std::string> canvas_archive_relative_path(std::string_view path) {
  if (path.empty() || path.front() == '/') return std::nullopt;
  // Only a whole component equal to ".." is refused, so "assets/a..b" passes. "./assets/a" fails
  // because its first component is ".".
  const auto components = split_components(path, "/");
  if (components.front() != kAssetsFolderName) return std::nullopt;
  for (std::size_t i = 1; i < components.size(); ++i) {
    if (components[i] == "..") return std::nullopt;
  }
  return std::string(path);
}

bool is_address_not_file(std::string_view path) {
  for (std::string_view scheme : {"http://", "https://", "data:", "blob:"}) {
    if (path.size() >= scheme.size() && equals_ignoring_ascii_case(path.substr(0, scheme.size()), scheme)) return true;
  }
  return false;
}

// The project is taken by value because the visitor needs mutable strings. A project without any
// path strings is valid.
bool validate_imported_canvas_paths(Json project) {
  bool valid = true;
  visit_canvas_paths(project, [&valid](std::string& path) {
    if (!is_address_not_file(path) && !canvas_archive_relative_path(path)) valid = false;
  });
  return valid;
}

Result<Json> rewrite_imported_canvas_paths(Json project, const fs::path& folder) {
  if (!validate_imported_canvas_paths(project)) return fail_message(std::string(kUnsafeAssetPath));
  visit_canvas_paths(project, [&folder](std::string& path) {
    // Validation has to come first: joining an absolute path with "/" would drop the folder and
    // keep the absolute path as it is.
    if (!is_address_not_file(path)) path = (folder / path).string();
  });
  return project;
}

Result<std::string> export_canvas_projects_to(const std::vector<Json>& projects, std::string_view destination,
                                              const fs::path& root) {
  if (projects.empty()) return fail_message(std::string(kNothingToExport));
  std::vector<std::string> ids;
  for (const Json& project : projects) {
    // Saving first brings the stored folders up to date, and they are what gets packed, not the
    // Json passed in. The id is read from the stored result, and a repeated id is kept once.
    const Json stored = VL_TRY(save_canvas_project_to_disk(project, root));
    std::string id = VL_TRY(canvas_project_id(stored));
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(std::move(id));
  }
  // Checked after the saving loop, so a refused destination still leaves the projects stored.
  if (!has_zip_extension(destination)) return fail_message(std::string(kMustBeZip));

  const fs::path target = VL_TRY(path_for_system(destination));
  if (target.has_parent_path()) VL_TRY_STATUS(create_folders(target.parent_path()));
  auto writer = ZipWriter::begin(target);
  if (!writer) return fail(zip_failure(kCannotCreatePackage, writer.error()));
  if (auto added = writer->add(kManifestName, manifest_text(ids.size())); !added) {
    return fail(zip_failure(kCannotCreatePackage, added.error()));
  }
  for (const std::string& id : ids) {
    const fs::path folder = canvas_project_directory(root, id);
    std::error_code error;
    if (!fs::is_regular_file(fs::status(folder / kProjectFileName, error))) continue;
    VL_TRY_STATUS(pack_folder(*writer, folder, folder, std::string(kProjectsFolder) + "/" + sanitize_filename(id)));
  }
  // The ZIP format keeps its list of entries at the end of the archive, so this has to follow the
  // last add.
  if (auto finished = writer->finish(); !finished) return fail(zip_failure(kCannotFinishPackage, finished.error()));
  return std::string(destination);
}

Result<std::vector<Json>> import_canvas_projects_from(std::string_view package, const fs::path& root) {
  const auto package_path = path_from_outside(package);
  std::error_code error;
  if (!package_path || !fs::is_regular_file(fs::status(*package_path, error))) {
    return fail_message(std::string(kPackageNotFound));
  }
  // Staging lies inside the root so that install can move folders with a plain rename, which does
  // not work across file systems. The random part keeps parallel imports apart. Only one level is
  // created, so the root must exist beforehand.
  const fs::path staging_path = root / (".import-" + uuid_v4());
  if (!fs::create_directory(staging_path, error) || error) return fail(file_error(error));
  // Set up directly after the folder is created, so that each return below cleans it up.
  const StagingFolder staging(staging_path);

  auto reader = ZipReader::open(*package_path);
  if (!reader) {
    if (reader.error().kind == ZipError::Kind::UnsafeName) return fail_message(std::string(kUnsafeEntryName));
    return fail(zip_failure(kCannotReadPackage, reader.error()));
  }
  // Comes before unpack, so a ZIP of some other kind is turned away before its entries are written
  // out.
  VL_TRY_STATUS(check_manifest(*reader));
  VL_TRY_STATUS(unpack(*reader, staging.path()));

  const fs::path projects = staging.path() / kProjectsFolder;
  // Also catches a package whose "projects" entry is a plain file.
  if (!fs::is_directory(fs::symlink_status(projects, error))) return fail_message(std::string(kNoProjects));
  // The first pass only validates, so one bad path in the last project stops the import before the
  // first is installed. The second pass reads the folders again and hands each project over to
  // install.
  for (const PackedProject& packed : VL_TRY(read_packed_projects(projects))) {
    if (!validate_imported_canvas_paths(packed.project)) return fail_message(std::string(kUnsafeAssetPath));
  }
  for (PackedProject& packed : VL_TRY(read_packed_projects(projects))) VL_TRY_STATUS(install(std::move(packed), root));
  return load_canvas_projects_from_root(root);
}

}  // namespace velmora
