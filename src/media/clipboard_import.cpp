/*
 * Turns pasted image bytes into files on disk and describes each as a media reference. The
 * folder's place is read from the environment, then created, and the import writes into that path.
 * Every image passes the size check, the format check and the naming step before its write.
 * Results travel as Result values, and the first failure leaves the call at once.
 */
#include "media/clipboard_import.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "core/file_name_bytes.h"
#include "core/fs.h"
#include "core/ids.h"
#include "core/text.h"
#include "imaging/image_format.h"
#include "media/file_names.h"

namespace velmora {
namespace fs = std::filesystem;
namespace {

// 30 × 1024 × 1024. The comparison is "greater than", so an image of exactly this size is taken.
constexpr std::uint64_t kMaxPastedImageBytes = 31'457'280;
constexpr std::string_view kPastedImageStem = "粘贴图片";

AppError system_file_error(int error_number) { return file_error(std::error_code(error_number, std::system_category())); }

// The per-user folder under the shared temporary folder: made 0700 by us, or made earlier by us. lstat, not
// stat: a link planted in its place by someone else must not lead our files elsewhere.
Status ensure_private_folder(const fs::path& folder, uid_t user) {
  if (::mkdir(folder.c_str(), 0700) == 0) return {};
  // mkdir also answers EEXIST for a link or a plain file of that name, so what exists still has to
  // be examined below.
  if (errno != EEXIST) return fail(system_file_error(errno));
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return fail(system_file_error(errno));
  if (!S_ISDIR(info.st_mode) || info.st_uid != user) {
    return fail(AppError::File(folder.string() + " is not a folder of the current user"));
  }
  return {};
}

// Judged by the error code, since create_directories also returns false when the folder already
// exists.
Status create_folders(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail(file_error(error));
  return {};
}

// "a/b.c.png" gives "b.c"; a name without a last component, such as "" or "..", gets the fixed
// stem.
std::string pasted_stem(std::string_view name) {
  const auto file_name = path_file_name(name);
  return sanitize_filename(file_name ? file_name_stem(*file_name) : kPastedImageStem);
}

Result<MediaReference> import_one(const fs::path& folder, ImportedMediaFile& file) {
  if (file.bytes.size() > kMaxPastedImageBytes) return fail_message(file.name + " 超过 30MB 的图片限制。");
  const std::string_view bytes(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
  const auto format = sniff_image_format(bytes);
  if (!format) return fail_message(file.name + " 不是有效的图片文件。");
  if (!is_decodable(*format)) return fail_message(file.name + " 的图片格式不受支持，请使用 JPG、PNG 或 WEBP。");
  const std::string extension(image_extension(*format));
  const std::string unique = "-" + uuid_v4() + "." + extension;
  // The stem is cut, never the unique part: sixty four-byte characters take 240 bytes, and "-",
  // the 36-character UUID and ".png" add 41 more.
  const std::string stem(take_bytes_of_whole_characters(pasted_stem(file.name), kMaxFileNameBytes - unique.size()));
  const fs::path path = folder / (stem + unique);
  VL_TRY_STATUS(write_file_atomically(path, bytes));

  MediaReference reference;
  reference.id = uuid_v4();
  reference.name = stem + "." + extension;
  reference.path = lossy_utf8(path.string());
  reference.kind = "image";
  // Read before the buffer is swapped away below; afterwards the size would be 0.
  reference.size = file.bytes.size();
  // Each image is let go once written: a batch of large pastes would otherwise stay in memory twice.
  std::vector<std::uint8_t>().swap(file.bytes);
  return reference;
}

}  // namespace

ClipboardFolderPlace clipboard_folder_place_from_environment() {
  ClipboardFolderPlace place;
  // An empty TMPDIR counts as unset.
  if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir && *tmpdir) place.user_temporary = fs::path(tmpdir);
  place.user = ::getuid();
  return place;
}

Result<fs::path> prepare_clipboard_folder(const ClipboardFolderPlace& place) {
  if (place.user_temporary) {
    const fs::path folder = *place.user_temporary / "velmora-ai" / "clipboard";
    VL_TRY_STATUS(create_folders(folder));
    return folder;
  }
  // mkdir makes a single level, so the parent must exist before the per-user folder is tried.
  VL_TRY_STATUS(create_folders(place.shared_temporary));
  const fs::path own = place.shared_temporary / ("velmora-ai-" + std::to_string(place.user));
  // Must come before "clipboard" is created, because create_directories would follow a link
  // standing in this place.
  VL_TRY_STATUS(ensure_private_folder(own, place.user));
  const fs::path folder = own / "clipboard";
  VL_TRY_STATUS(create_folders(folder));
  return folder;
}

Result<std::vector<MediaReference>> import_clipboard_images(const fs::path& folder,
                                                            std::vector<ImportedMediaFile> files) {
  std::vector<MediaReference> references;
  references.reserve(files.size());
  for (ImportedMediaFile& file : files) references.push_back(VL_TRY(import_one(folder, file)));
  return references;
}

}  // namespace velmora
