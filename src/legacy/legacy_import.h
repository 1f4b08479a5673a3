#pragma once

// Previewing and importing a legacy works library into the signed-in account: the preview compares the
// normalised records with the account's stored tasks and counts the media it cannot find; the import copies
// every local medium a new record names into the `Imported` folder under the output folder, never over an
// existing file, and stores each new record as the account's task.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/json.h"
#include "legacy/legacy_library_reading.h"
#include "records/video_task.h"
#include "storage/database_state.h"

namespace velmora::library_import {

// The chosen library as both commands start on it.
struct OpenedLibrary {
  std::string source_text;  // the trimmed path
  std::filesystem::path media_folder;
  MediaIndex index;
  Reading reading;
};

// Trims the path, refuses one that does not exist, indexes its media folder and reads its records.
Result<OpenedLibrary> open_library(std::string_view path);

struct PreviewItem {
  std::string id;
  std::string title;
  std::string prompt;
  std::string createdAt;
  std::string status;
  std::optional<double> cost;
  bool hasVideo = false;
  bool hasCover = false;
  std::uint64_t missingMedia = 0;
};

struct ImportPreview {
  std::string sourcePath;
  std::string sourceLabel;
  std::optional<std::string> databasePath;
  std::vector<PreviewItem> items;
  std::uint64_t total = 0;
  std::uint64_t alreadyImported = 0;
  std::uint64_t missingMedia = 0;
};

struct ImportOutcome {
  std::uint64_t imported = 0;
  std::uint64_t skipped = 0;
  std::uint64_t missingMedia = 0;
  std::vector<VideoTask> tasks;
};

// Reads nothing but the account's task ids and writes nothing.
Result<ImportPreview> preview_library(const OpenedLibrary& library, DatabaseState& databases, std::string_view account);

// Resolved source path text → its copy, so a file named by several records is copied once per import.
using CopyList = std::map<std::string, std::filesystem::path>;

// Where an import puts one medium.
struct CopyTarget {
  std::filesystem::path imported_folder;
  std::string title;
  std::string_view kind;  // "video", "cover" or "reference"
};

// Copies the medium a record names into the `Imported` folder under a fresh name; none when it cannot be found
// or copied.
std::optional<std::filesystem::path> materialize(const std::optional<std::string>& text, const OpenedLibrary& library,
                                                 CopyList& copies, const CopyTarget& target);

// Imports every record whose id the account does not have yet. A failed write stops the import; what was
// written and copied before it stays.
Result<ImportOutcome> import_library(const OpenedLibrary& library, DatabaseState& databases, std::string_view account);

}  // namespace velmora::library_import

namespace velmora {

template <>
struct RecordSchema<library_import::PreviewItem> {
  using R = library_import::PreviewItem;
  static constexpr std::string_view name = "PreviewItem";
  static inline const auto fields = std::make_tuple(
      required("id", &R::id), required("title", &R::title), required("prompt", &R::prompt),
      required("createdAt", &R::createdAt), required("status", &R::status), optional("cost", &R::cost),
      required("hasVideo", &R::hasVideo), required("hasCover", &R::hasCover),
      required("missingMedia", &R::missingMedia));
};

template <>
struct RecordSchema<library_import::ImportPreview> {
  using R = library_import::ImportPreview;
  static constexpr std::string_view name = "ImportPreview";
  static inline const auto fields = std::make_tuple(
      required("sourcePath", &R::sourcePath), required("sourceLabel", &R::sourceLabel),
      optional("databasePath", &R::databasePath), required("items", &R::items), required("total", &R::total),
      required("alreadyImported", &R::alreadyImported), required("missingMedia", &R::missingMedia));
};

template <>
struct RecordSchema<library_import::ImportOutcome> {
  using R = library_import::ImportOutcome;
  static constexpr std::string_view name = "ImportOutcome";
  static inline const auto fields =
      std::make_tuple(required("imported", &R::imported), required("skipped", &R::skipped),
                      required("missingMedia", &R::missingMedia), required("tasks", &R::tasks));
};

}  // namespace velmora
