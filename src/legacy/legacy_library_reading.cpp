/*
 * Works out what a chosen path holds and turns it into JSON records, and finds the media files
 * those records name. read_records tries a database first, then a JSON export, then the loose
 * video files, for which it makes up records. collect_media walks the folders into an index from
 * lower-cased file name to path; resolve_media falls back on that index when the recorded path
 * leads nowhere. Both walks pass over folders they cannot list and are bounded in depth.
 */
#include "legacy/legacy_library_reading.h"

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "core/fs.h"
#include "core/json_pointer.h"
#include "core/siphash.h"
#include "core/text.h"
#include "core/time.h"
#include "media/file_names.h"
#include "legacy/legacy_database.h"

namespace velmora::library_import {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 4> kVideoExtensions = {"mp4", "mov", "m4v", "webm"};
constexpr std::array<std::string_view, 8> kOtherMediaExtensions = {"jpg", "jpeg", "png", "gif",
                                                                   "webp", "mp3", "wav", "m4a"};
constexpr std::array<std::string_view, 3> kDatabaseExtensions = {"db", "sqlite", "sqlite3"};
constexpr std::array<std::string_view, 4> kExportNames = {"tasks.json", "vl-tasks.json", "library.json", "works.json"};

// The chosen folder is depth 0, so folders up to three levels below it are still listed; the media
// walk goes six levels down.
constexpr int kDatabaseWalkDepth = 3;
constexpr int kMediaWalkDepth = 6;
// A JSON export of a few hundred thousand works; what parses beyond that would cost gigabytes of memory.
constexpr std::uint64_t kMaxExportBytes = 256ull << 20;

constexpr std::string_view kNothingRecognised =
    "没有识别到旧作品库。请选择包含 velmora.db 的旧数据目录、JSON 导出文件，或至少包含视频文件的目录。";
constexpr std::string_view kNoRecordList = "旧作品库文件中没有找到作品记录。";
constexpr std::string_view kLooseVideoTitle = "导入作品";

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view word) {
  for (auto entry : list) {
    if (entry == word) return true;
  }
  return false;
}

// Both tests follow links; a path whose type cannot be read is neither.
bool is_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

bool is_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// The walks below the chosen folder step only into real folders: a link to "/" or to the home folder would take
// them over the whole machine and bring its videos in as the library's.
bool is_folder_not_link(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(fs::symlink_status(path, error));
}

// Within a folder the name has to fit: "Velmora-old.sqlite3" and "DATABASE.DB" pass, "backup.db"
// does not. A file chosen directly is judged by its extension alone, in database_of.
bool is_database_name(const std::string& name) {
  if (!is_valid_utf8(name)) return false;
  const std::string lowered = to_ascii_lowercase(name);
  if (lowered == "database.db") return true;
  return lowered.starts_with("velmora") && listed(kDatabaseExtensions, extension(name));
}

// Calls `visit(entry path)` for each readable entry in listing order; stops early when it answers true.
template <class Visit>
bool for_each_entry(const fs::path& folder, Visit&& visit) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  // A folder that cannot be opened looks like an empty one, so one locked folder does not end the
  // whole walk.
  if (error) return false;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) return false;
    if (visit(entries->path())) return true;
  }
  return false;
}

// Depth first, in the order the system lists the entries; the first match ends the walk at every
// level, since a found path makes each enclosing visit answer true.
std::optional<fs::path> find_database_at(const fs::path& folder, int depth) {
  if (depth > kDatabaseWalkDepth) return std::nullopt;
  std::optional<fs::path> found;
  for_each_entry(folder, [&](const fs::path& entry) {
    if (is_file(entry) && is_database_name(entry.filename().native())) {
      found = entry;
    } else if (is_folder_not_link(entry)) {
      found = find_database_at(entry, depth + 1);
    }
    return found.has_value();
  });
  return found;
}

void collect_media_at(const fs::path& folder, int depth, MediaIndex& index);

// A media file by its name and, when it is a link, by the name of the file the link ends at: a link called
// clip.mp4 that points at a key file is not a video.
bool is_media_file(const fs::path& path) {
  if (!is_file(path) || !is_media_extension(extension(path))) return false;
  std::error_code error;
  // If the link test itself fails, the error is set and the file is not taken.
  if (!fs::is_symlink(path, error)) return !error;
  const fs::path target = fs::canonical(path, error);
  return !error && is_media_extension(extension(target));
}

void collect_media_at(const fs::path& folder, int depth, MediaIndex& index) {
  if (depth > kMediaWalkDepth) return;
  for_each_entry(folder, [&](const fs::path& entry) {
    if (is_folder_not_link(entry)) {
      collect_media_at(entry, depth + 1, index);
    } else if (is_media_file(entry)) {
      const std::string& name = entry.filename().native();
      // The first file met keeps the name: with a/Clip.MP4 and b/clip.mp4 only the one listed
      // first is in the index. Names that are not UTF-8 are left out.
      if (is_valid_utf8(name)) index.try_emplace(to_ascii_lowercase(name), entry);
    }
    return false;
  });
}

std::string hex_without_leading_zeros(std::uint64_t value) {
  // Sixteen hex digits at most for 64 bits, and the closing NUL. Zero gives "0".
  char digits[17];
  std::snprintf(digits, sizeof digits, "%llx", static_cast<unsigned long long>(value));
  return digits;
}

std::string modification_time(const struct stat& info) {
  const auto since_epoch = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
  return rfc3339_utc(SystemTime(std::chrono::duration_cast<SystemTime::duration>(since_epoch)));
}

// Uses the same index as the media search, so files sharing a name ignoring case yield one record.
// Images and sound are passed over, and a folder holding nothing else is refused as not
// recognised.
Result<Reading> read_loose_videos(const fs::path& folder) {
  MediaIndex index;
  if (is_folder(folder)) collect_media(folder, index);
  Reading reading;
  for (const auto& [name, path] : index) {
    if (!is_video_extension(extension(path))) continue;
    struct stat info {};
    // A file that vanished since the walk is passed over.
    if (::stat(path.c_str(), &info) != 0) continue;
    reading.records.push_back(loose_video_record(path, modification_time(info)));
  }
  if (reading.records.empty()) return fail_message(std::string(kNothingRecognised));
  return reading;
}

Result<Reading> read_json_export(const fs::path& file) {
  const std::string text = VL_TRY(read_file(file, kMaxExportBytes));
  if (!is_valid_utf8(text)) return fail(AppError::File("stream did not contain valid UTF-8"));
  auto parsed = parse_json(text);
  if (!parsed) return fail_message("旧作品库 JSON 格式无效：" + app_error_cause(parsed.error()));
  const Json& root = *parsed;
  if (root.is_array()) return Reading{std::vector<Json>(root.begin(), root.end()), std::nullopt};
  if (root.is_object()) {
    // The first pointer that leads to an array wins, even an empty one. For
    // {"data":{"tasks":[...]}} "/data" is an object and is passed over, "/tasks" is absent, and
    // "/data/tasks" gives the list.
    for (std::string_view pointer : {"/data", "/tasks", "/records", "/works", "/items", "/data/tasks",
                                     "/data/records", "/data/works", "/data/items"}) {
      const Json* list = json_pointer_value(root, pointer);
      if (list && list->is_array()) return Reading{std::vector<Json>(list->begin(), list->end()), std::nullopt};
    }
  }
  return fail_message(std::string(kNoRecordList));
}

std::optional<fs::path> database_of(const fs::path& chosen, bool chosen_is_file) {
  if (chosen_is_file) {
    if (listed(kDatabaseExtensions, extension(chosen))) return chosen;
    return std::nullopt;
  }
  // The two usual names directly in the folder go before the walk, so the choice between them does
  // not depend on listing order.
  for (std::string_view name : {"velmora.db", "database.db"}) {
    if (is_file(chosen / name)) return chosen / name;
  }
  return find_database(chosen);
}

}  // namespace

bool is_web_address(std::string_view text) { return text.starts_with("http://") || text.starts_with("https://"); }

std::string path_text(const fs::path& path) { return lossy_utf8(path.native()); }

// Answers without the dot and in lower case, "Clip.MP4" as "mp4", ready to compare with the lists
// above. Empty means there is none, or that it is not UTF-8.
std::string extension(const fs::path& path) {
  const auto name = path_file_name(path.native());
  if (!name || *name == "..") return {};
  const auto found = file_name_extension(*name);
  if (!found || !is_valid_utf8(*found)) return {};
  return to_ascii_lowercase(*found);
}

// Compares exactly, so the caller must pass the word already lowered, as extension() gives it.
bool is_media_extension(std::string_view lowered) {
  return listed(kVideoExtensions, lowered) || listed(kOtherMediaExtensions, lowered);
}

bool is_video_extension(std::string_view lowered) { return listed(kVideoExtensions, lowered); }

fs::path media_folder_of(const fs::path& chosen) {
  if (is_file(chosen) && chosen.has_parent_path()) return chosen.parent_path();
  return chosen;
}

std::optional<fs::path> find_database(const fs::path& folder) { return find_database_at(folder, 0); }

void collect_media(const fs::path& folder, MediaIndex& index) { collect_media_at(folder, 0, index); }

// Tries the path as recorded, then its last part in the index. "/elsewhere/ONE.JPG" is thus found
// as "one.jpg" anywhere in the indexed folders, which is what makes a moved library work.
std::optional<fs::path> resolve_media(const std::optional<std::string>& text, const fs::path& media_folder,
                                      const MediaIndex& index) {
  if (!text) return std::nullopt;
  std::string_view given = trim(*text);
  if (given.empty() || is_web_address(given)) return std::nullopt;
  if (given.starts_with("file://")) given.remove_prefix(7);
  // The system would cut the path at the NUL, so the file tested would not be the one the text
  // names.
  if (given.find('\0') != std::string_view::npos) return std::nullopt;

  // A relative text is only ever read under the media folder: from the program's working folder it could
  // name any file of the user's home.
  if (given.starts_with('/')) {
    const fs::path absolute{std::string(given)};
    if (is_media_file(absolute)) return absolute;
  } else if (!given.empty()) {
    const fs::path joined = media_folder / std::string(given);
    if (is_media_file(joined)) return joined;
  }

  // Both separators count, so a Windows path such as C:\old\clip.mp4 is reduced to clip.mp4 here
  // too.
  const auto last_separator = given.find_last_of("/\\");
  const std::string_view last = last_separator == std::string_view::npos ? given : given.substr(last_separator + 1);
  if (last.empty()) return std::nullopt;
  const auto hit = index.find(to_ascii_lowercase(last));
  if (hit == index.end()) return std::nullopt;
  return hit->second;
}

// The fields mirror an ordinary record's, so loose videos pass through the same normalising as the
// others. The file's modification time serves as both dates.
Json loose_video_record(const fs::path& video, const std::string& modified) {
  const std::string text = path_text(video);
  // The id depends on the path text alone, so reading the same folder again gives the same ids and
  // the import skips what it has stored. Any change to this input, the added byte included, would
  // make videos already imported look new.
  const std::uint64_t hash = siphash_1_3(text + '\xFF');
  const auto name = path_file_name(video.native());
  const std::string title =
      name && is_valid_utf8(*name) ? std::string(file_name_stem(*name)) : std::string(kLooseVideoTitle);
  Json record = Json::object();
  record["id"] = "imported-media-" + hex_without_leading_zeros(hash);
  record["title"] = title;
  record["status"] = "completed";
  record["progress"] = 100;
  record["createdAt"] = modified;
  record["updatedAt"] = modified;
  record["outputPath"] = text;
  record["mode"] = "t2v";
  record["parameters"] = Json{{"mode", "t2v"}};
  return record;
}

Result<Reading> read_records(const fs::path& chosen) {
  const bool chosen_is_file = is_file(chosen);
  if (const auto database = database_of(chosen, chosen_is_file)) {
    // A database that cannot be read ends the reading with its error; only one that yields no
    // records lets the search go on below.
    auto records = VL_TRY(read_database_records(*database));
    if (!records.empty()) return Reading{std::move(records), *database};
  }
  if (chosen_is_file) {
    if (extension(chosen) == "json") return read_json_export(chosen);
    // Any other file stands for its whole folder: all the videos found there become records, not
    // just the chosen one.
    return read_loose_videos(media_folder_of(chosen));
  }
  // Looked for in the chosen folder only, not below it. The first name that exists decides: if
  // that file fails to parse, its error is the answer and the later names are not tried.
  for (std::string_view name : kExportNames) {
    if (is_file(chosen / name)) return read_json_export(chosen / name);
  }
  return read_loose_videos(chosen);
}

}  // namespace velmora::library_import
