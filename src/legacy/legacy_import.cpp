/*
 * Turns a legacy library into a preview or into stored tasks whose media are copied under the
 * output folder. open_library comes first: it checks the path, indexes the media and reads the
 * records, and its result feeds both preview_library and import_library. Those two normalise
 * records with the same arguments and compare their ids with the account's. The preview only
 * resolves media, while the import sends them through materialize, which consults that import's
 * copy list before copying. A task is written after its media, so that its row can hold the paths
 * of the copies.
 */
#include "legacy/legacy_import.h"

#include <unistd.h>

#include <set>
#include <system_error>

#include "core/fs.h"
#include "core/text.h"
#include "media/file_names.h"
#include "legacy/legacy_records.h"
#include "storage/stored_settings.h"
#include "storage/task_store.h"

namespace velmora::library_import {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPathMissing = "所选旧作品库路径不存在，请重新选择。";
constexpr std::string_view kDefaultLabel = "旧作品库";
constexpr std::string_view kDefaultBaseName = "导入作品";
constexpr std::string_view kImportedFolder = "Imported";
constexpr std::string_view kFallbackExtension = "mp4";
// Counted in code points, not bytes: 48 Chinese characters of three bytes each take 144 bytes.
constexpr std::size_t kBaseNameLength = 48;
// The nine characters no file name of ours carries, and NUL, at which the system would cut the name short.
constexpr std::string_view kNameBreakers = std::string_view("/\\:*?\"<>|\0", 10);

std::string source_label(std::string_view source) {
  const auto name = path_file_name(source);
  if (!name || name->empty() || !is_valid_utf8(*name)) return std::string(kDefaultLabel);
  return std::string(*name);
}

Result<std::set<std::string>> known_ids(DatabaseState& databases, std::string_view account) {
  auto history = VL_TRY(lock_history_database(databases));
  std::set<std::string> ids;
  for (auto& task : VL_TRY(list_tasks(*history, account))) ids.insert(std::move(task.id));
  return ids;
}

// Breakers are replaced before the trim and the cut: "a/b:c" gives "a-b-c", a blank title gives
// the default name, but "/" gives "-". Trimming before the cut keeps leading blanks from using up
// the 48 characters.
std::string base_name(std::string_view title) {
  std::string replaced(title);
  for (char& c : replaced) {
    // Going byte by byte cannot split a UTF-8 character: the breakers are all ASCII, and
    // multi-byte sequences contain no ASCII bytes.
    if (kNameBreakers.find(c) != std::string_view::npos) c = '-';
  }
  std::string base = take_code_points(trim(replaced), kBaseNameLength);
  return base.empty() ? std::string(kDefaultBaseName) : base;
}

enum class NameState { Free, Taken, Unreadable };

NameState name_state(const fs::path& path) {
  std::error_code error;
  // The link itself is examined, so a dangling link counts as taken. The type is tested before the
  // error code, because a missing file may set that code too.
  const auto status = fs::symlink_status(path, error);
  if (status.type() == fs::file_type::not_found) return NameState::Free;
  return error ? NameState::Unreadable : NameState::Taken;
}

// B-video.mp4, then B-video-2.mp4, B-video-2-3.mp4, ...: each try adds its counter to the name tried before.
fs::path next_candidate(const fs::path& candidate, int counter) {
  const std::string name = candidate.filename().native();
  std::string stem(file_name_stem(name));
  if (stem.empty()) stem = kDefaultBaseName;
  std::string suffix(file_name_extension(name).value_or(""));
  if (suffix.empty()) suffix = kFallbackExtension;
  return candidate.parent_path() / (stem + "-" + std::to_string(counter) + "." + suffix);
}

// The bytes are copied once, to a temporary file beside the target; the loop then only looks for a
// name to place it under.
std::optional<fs::path> copy_under_fresh_name(const fs::path& source, const CopyTarget& target) {
  std::string suffix = extension(source);
  if (suffix.empty()) suffix = kFallbackExtension;
  fs::path candidate = target.imported_folder / (base_name(target.title) + "-" + std::string(target.kind) + "." + suffix);
  auto temporary = copy_to_temporary_sibling(source, candidate);
  if (!temporary) return std::nullopt;
  for (int counter = 2;; ++counter) {
    const NameState state = name_state(candidate);
    // The next names lie in the same folder and could fail the same way for ever, so the search
    // ends here.
    if (state == NameState::Unreadable) break;
    if (state == NameState::Free) {
      // The name may have been taken since the check above, so placing has the last word: any
      // answer but Placed moves on to the next name, and an error gives up.
      auto placed = place_without_replacing(*temporary, candidate);
      if (!placed) break;
      if (*placed == Placement::Placed) return candidate;
    }
    candidate = next_candidate(candidate, counter);
  }
  ::unlink(temporary->c_str());
  return std::nullopt;
}

// The medium's new path text, or none when it stays where the record said (counted by the caller).
std::optional<std::string> copied_path(const std::optional<std::string>& text, const OpenedLibrary& library,
                                       CopyList& copies, const CopyTarget& target) {
  auto copy = materialize(text, library, copies, target);
  if (!copy) return std::nullopt;
  return path_text(*copy);
}

// Points the task at copies of its media; answers how many stayed unfound.
std::uint64_t bring_media(VideoTask& task, const OpenedLibrary& library, CopyList& copies,
                          const fs::path& imported_folder) {
  std::uint64_t missing = 0;
  const auto target = [&](std::string_view kind) { return CopyTarget{imported_folder, task.title, kind}; };
  // A video that also has a URL is neither copied nor counted as missing; its path stays as
  // recorded.
  if (task.outputPath && !task.outputUrl) {
    if (auto copy = copied_path(task.outputPath, library, copies, target("video"))) {
      task.outputPath = std::move(copy);
    } else {
      ++missing;
    }
  }
  if (task.thumbnailPath) {
    if (auto copy = copied_path(task.thumbnailPath, library, copies, target("cover"))) {
      task.thumbnailPath = std::move(copy);
    } else {
      ++missing;
    }
  }
  for (MediaReference& reference : task.references) {
    if (auto copy = copied_path(reference.path, library, copies, target("reference"))) {
      // Only the path is replaced, so the reference keeps its other fields. A web address gets no
      // copy either, but is not counted as missing.
      reference.path = std::move(*copy);
    } else if (!is_web_address(reference.path)) {
      ++missing;
    }
  }
  return missing;
}

}  // namespace

Result<OpenedLibrary> open_library(std::string_view path) {
  OpenedLibrary library;
  library.source_text = std::string(trim(path));
  const fs::path source(library.source_text);
  std::error_code error;
  // The NUL test comes first: the system would stop reading at the NUL and check a shorter path
  // than the one given.
  if (library.source_text.find('\0') != std::string::npos || !fs::exists(fs::status(source, error))) {
    return fail_message(std::string(kPathMissing));
  }
  library.media_folder = media_folder_of(source);
  // A file given without any parent path is its own media folder here; it is no directory, so the
  // index stays empty.
  if (fs::is_directory(library.media_folder, error)) collect_media(library.media_folder, library.index);
  library.reading = VL_TRY(read_records(source));
  return library;
}

Result<ImportPreview> preview_library(const OpenedLibrary& library, DatabaseState& databases, std::string_view account) {
  std::vector<VideoTask> tasks;
  for (std::size_t index = 0; index < library.reading.records.size(); ++index) {
    tasks.push_back(normalize_task(library.reading.records[index], index));
  }
  const auto known = VL_TRY(known_ids(databases, account));

  ImportPreview preview;
  preview.sourcePath = lossy_utf8(library.source_text);
  preview.sourceLabel = source_label(library.source_text);
  if (library.reading.database) preview.databasePath = path_text(*library.reading.database);
  for (const VideoTask& task : tasks) {
    const bool video_found = task.outputPath && resolve_media(task.outputPath, library.media_folder, library.index);
    const bool cover_found =
        task.thumbnailPath && resolve_media(task.thumbnailPath, library.media_folder, library.index);
    PreviewItem item{task.id, task.title, task.prompt, task.createdAt, task.status, task.costAmount,
                     video_found || task.outputUrl.has_value(), cover_found, 0};
    // References are not looked at here, whereas bring_media counts them, so the figures of
    // preview and import can differ.
    if (task.outputPath && !video_found && !task.outputUrl) ++item.missingMedia;
    if (task.thumbnailPath && !cover_found) ++item.missingMedia;
    // `known` does not grow here: an id repeated within the library counts only once it is stored,
    // and then at each occurrence.
    if (known.contains(task.id)) ++preview.alreadyImported;
    preview.missingMedia += item.missingMedia;
    preview.items.push_back(std::move(item));
  }
  preview.total = preview.items.size();
  return preview;
}

std::optional<fs::path> materialize(const std::optional<std::string>& text, const OpenedLibrary& library,
                                    CopyList& copies, const CopyTarget& target) {
  const auto source = resolve_media(text, library.media_folder, library.index);
  if (!source) return std::nullopt;
  // The key is the resolved file, not the record's spelling of it. A later record naming the same
  // file gets the earlier copy, even if its own title or kind would give another name.
  const std::string key = path_text(*source);
  if (const auto earlier = copies.find(key); earlier != copies.end()) return earlier->second;
  std::error_code error;
  // Made only when there is a medium to copy; a folder that already exists is no error.
  fs::create_directories(target.imported_folder, error);
  if (error) return std::nullopt;
  auto copy = copy_under_fresh_name(*source, target);
  // A failed copy is not remembered, so the next record naming the file tries again.
  if (copy) copies.emplace(key, *copy);
  return copy;
}

Result<ImportOutcome> import_library(const OpenedLibrary& library, DatabaseState& databases, std::string_view account) {
  const auto settings = VL_TRY(read_settings_locked(databases));
  auto known = VL_TRY(known_ids(databases, account));
  const fs::path imported_folder = effective_output_directory(settings) / kImportedFolder;

  ImportOutcome outcome;
  CopyList copies;
  for (std::size_t index = 0; index < library.reading.records.size(); ++index) {
    VideoTask task = normalize_task(library.reading.records[index], index);
    // Skipped before its media are touched, so a known record leaves no copies behind.
    if (known.contains(task.id)) {
      ++outcome.skipped;
      continue;
    }
    outcome.missingMedia += bring_media(task, library, copies, imported_folder);
    {
      // The block ends the hold on the history database after each write, so it is not kept while
      // the next record's media are copied.
      auto history = VL_TRY(lock_history_database(databases));
      VL_TRY_STATUS(write_task(*history, task, account));
    }
    // Makes a later record with the same id count as skipped; the first one wins.
    known.insert(task.id);
    outcome.tasks.push_back(std::move(task));
  }
  outcome.imported = outcome.tasks.size();
  return outcome;
}

}  // namespace velmora::library_import
