/*
 * Saving copies an image into the library folder under a fresh UUID, then stores a JSON row in the
 * local database that points at the copy. The file comes first and the row second, and a guard
 * object removes the file again if the row is not stored. Listing hides templates whose file is
 * missing, and deletion removes the copy before the row.
 */
#include "storage/media_templates.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "core/fs.h"
#include "core/ids.h"
#include "core/text.h"
#include "core/time.h"
#include "storage/json_rows.h"
#include "storage/owned_files.h"

namespace velmora {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kOnlyImages = "只有图片素材可以保存到素材库。";
constexpr std::string_view kImageMissing = "当前图片文件不存在，无法保存素材模板。";
constexpr std::string_view kUnsupportedImage = "素材模板只支持 JPG、PNG 或 WEBP 图片。";

// Compared with an extension already in lower case and without its dot, so new entries must be
// written that way.
constexpr std::array<std::string_view, 4> kImageExtensions = {"jpg", "jpeg", "png", "webp"};

// The source's extension in lower case, when it is one the library takes.
std::optional<std::string> library_extension(const fs::path& source) {
  std::string extension = source.extension().string();
  // The extension still has its dot here, so a size below 2 means none at all or a bare trailing
  // dot. "photo.PNG" gives ".PNG", then "PNG", then "png".
  if (extension.size() < 2 || !is_valid_utf8(extension)) return std::nullopt;
  extension.erase(0, 1);
  // Only ASCII letters are changed, independent of the locale; bytes of multi-byte characters pass
  // through as they are.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  if (std::find(kImageExtensions.begin(), kImageExtensions.end(), extension) == kImageExtensions.end()) {
    return std::nullopt;
  }
  return extension;
}

// A blank value counts as not given: with the name "  " and the alias " Cat " the result is "Cat".
// The last fallback is returned untrimmed.
std::string template_name(const MediaReference& reference, const std::optional<std::string>& name) {
  if (name && !is_blank(*name)) return std::string(trim(*name));
  if (reference.alias && !is_blank(*reference.alias)) return std::string(trim(*reference.alias));
  return reference.name;
}

// The copy in the library, removed again unless the template that points at it gets stored.
class LibraryCopy {
 public:
  explicit LibraryCopy(fs::path path) : path_(std::move(path)) {}
  // Two guards for one path would let the first one destroyed delete a file the other had kept.
  LibraryCopy(const LibraryCopy&) = delete;
  LibraryCopy& operator=(const LibraryCopy&) = delete;
  ~LibraryCopy() {
    if (kept_) return;
    // The error_code overload keeps the destructor from throwing; a file that was never created is
    // no error either.
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  fs::path path_;
  bool kept_ = false;
};

Result<MediaTemplate> store_copy(DatabaseState& databases, const LibraryCopy& copy, std::string id,
                                 std::string name) {
  std::error_code error;
  // Measured on the copy, not the source, so the size describes the file the template points at.
  const auto size = fs::file_size(copy.path(), error);
  if (error) return fail(file_error(error));
  const fs::path absolute = fs::absolute(copy.path(), error);
  if (error) return fail(file_error(error));
  MediaTemplate media_template{std::move(id), std::move(name), lossy_utf8(absolute.string()), size, rfc3339_utc()};

  // Locked only now, so the file work, including the copying done by the caller, does not hold up
  // other users of the local database.
  auto local = VL_TRY(lock_local_database(databases));
  VL_TRY_STATUS(local->execute("INSERT INTO media_templates (id, created_at, json) VALUES (?1, ?2, ?3)",
                               media_template.id, media_template.createdAt,
                               write_media_template_json(media_template)));
  return media_template;
}

}  // namespace

std::string write_media_template_json(const MediaTemplate& media_template) { return write_record(media_template); }

fs::path media_library_dir(const fs::path& app_data_dir) { return app_data_dir / "media-library"; }

Result<std::vector<MediaTemplate>> list_media_templates(Database& local) {
  auto templates = VL_TRY(
      readable_json_rows<MediaTemplate>(local, "SELECT json FROM media_templates ORDER BY created_at DESC, rowid DESC"));
  // A path that cannot be converted, or whose existence check fails, is treated like a missing
  // file and hidden from this listing only.
  std::erase_if(templates, [](const MediaTemplate& media_template) {
    const auto path = path_from_outside(media_template.path);
    std::error_code error;
    return !path || !fs::exists(*path, error);
  });
  return templates;
}

Result<MediaTemplate> save_media_template(DatabaseState& databases, const fs::path& library_dir,
                                          const MediaReference& reference, const std::optional<std::string>& name) {
  if (reference.kind != "image") return fail_message(std::string(kOnlyImages));
  const auto source = path_from_outside(reference.path);
  std::error_code error;
  if (!source || !fs::is_regular_file(*source, error)) return fail_message(std::string(kImageMissing));
  const auto extension = library_extension(*source);
  if (!extension) return fail_message(std::string(kUnsupportedImage));

  fs::create_directories(library_dir, error);
  if (error) return fail(file_error(error));
  std::string id = uuid_v4();
  // The guard exists before the copying starts, so a partly written file is removed too when
  // copy_file fails.
  LibraryCopy copy(library_dir / (id + "." + *extension));
  if (!fs::copy_file(*source, copy.path(), error) || error) return fail(file_error(error));
  auto stored = VL_TRY(store_copy(databases, copy, std::move(id), template_name(reference, name)));
  // Must stay after the row is stored: a failure in store_copy returns above, and the guard then
  // removes the copy.
  copy.keep();
  return stored;
}

Status delete_media_template(DatabaseState& databases, const fs::path& library_dir, std::string_view id) {
  auto local = VL_TRY(lock_local_database(databases));
  // An unreadable row yields an empty list, so no file is touched, but the DELETE below still
  // removes the row.
  const auto stored =
      VL_TRY(readable_json_rows<MediaTemplate>(*local, "SELECT json FROM media_templates WHERE id = ?1", id));
  for (const auto& media_template : stored) {
    // The row is what the user asked to delete; a copy that cannot be removed must not keep it.
    (void)remove_owned_file(media_template.path, library_dir, std::nullopt);
  }
  return local->execute("DELETE FROM media_templates WHERE id = ?1", id);
}

}  // namespace velmora
