#pragma once

// Media templates: images the user saved into the program's own material library. Saving copies the image
// into "media-library" in the data folder and the template points at that copy; deleting the template removes
// the copy. Like prompt templates they belong to the device and live in the local database.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/record.h"
#include "core/sqlite.h"
#include "records/media_reference.h"
#include "storage/database_state.h"

namespace velmora {

struct MediaTemplate {
  std::string id;  // a version 4 UUID, also the stem of the copy's file name
  std::string name;
  std::string path;  // the copy, inside the library folder
  std::uint64_t size = 0;
  std::string createdAt;

  friend bool operator==(const MediaTemplate&, const MediaTemplate&) = default;
};

template <>
struct RecordSchema<MediaTemplate> {
  using R = MediaTemplate;
  static constexpr std::string_view name = "MediaTemplate";
  static inline const auto fields =
      std::make_tuple(required("id", &R::id), required("name", &R::name), required("path", &R::path),
                      required("size", &R::size), required("createdAt", &R::createdAt));
};

std::string write_media_template_json(const MediaTemplate& media_template);

// The library folder inside the data folder.
std::filesystem::path media_library_dir(const std::filesystem::path& app_data_dir);

// Every readable template whose file exists, newest first. A template whose file is gone stays stored and is
// listed again once the file is back.
Result<std::vector<MediaTemplate>> list_media_templates(Database& local);

// Copies the image (JPG, PNG or WEBP, by its extension) into the library and stores the template. The name is
// the given one, else the reference's alias, else its file name. Nothing is left behind when a step fails.
Result<MediaTemplate> save_media_template(DatabaseState& databases, const std::filesystem::path& library_dir,
                                          const MediaReference& reference, const std::optional<std::string>& name);

// Deletes the template and its copy; a copy outside the library folder is left alone, an unknown id is no
// error. Fails only on the database.
Status delete_media_template(DatabaseState& databases, const std::filesystem::path& library_dir,
                             std::string_view id);

}  // namespace velmora
