/*
 * Turns a captured frame's data URL into a new file in the output folder and describes that file
 * as a media reference. save_video_reverse_frame runs the steps in order: decode, read settings,
 * create the folder, settle the name, write. The first failure ends the save, and decoding comes
 * first so that a bad frame touches neither settings nor disk. Writing fills a hidden sibling file
 * and then moves it to the first free name, and later failures remove that sibling.
 */
#include "text/reverse_key_frame.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/file_name_bytes.h"
#include "core/fs.h"
#include "core/ids.h"
#include "core/text.h"
#include "core/time.h"
#include "imaging/base64.h"
#include "storage/settings_defaults.h"
#include "storage/stored_settings.h"

namespace velmora {
namespace {

constexpr std::string_view kJpg = ".jpg";
// Bounds the search for a free name and also fixes how many bytes are held back for the counter.
constexpr int kMaxNameAttempts = 1000;

AppError system_file_error(int error_number) { return file_error(std::error_code(error_number, std::system_category())); }

// A blank setting, even one of spaces alone, falls back to the default output folder.
std::filesystem::path key_frame_folder(const AppSettings& settings) {
  const std::string_view configured = trim(settings.outputDirectory);
  const std::filesystem::path root = configured.empty() ? std::filesystem::path(default_output_directory()) : std::filesystem::path(configured);
  return root / "视频反推";
}


}  // namespace

Result<std::string> decode_key_frame_data_url(std::string_view data_url) {
  const auto comma = data_url.find(',');
  if (comma == std::string_view::npos) return fail_message("截图数据格式无效。");
  auto bytes = base64_decode(data_url.substr(comma + 1));
  if (!bytes) return fail_message("截图数据无法解码。");
  // The limit applies to the decoded bytes, and exactly 12 MiB is still accepted.
  if (bytes->empty() || bytes->size() > kMaxKeyFrameBytes) return fail_message("截图为空或超过 12MB。");
  return std::move(*bytes);
}

std::string key_frame_name(std::string_view sanitized_name) {
  std::string name(sanitized_name);
  // The comparison is case-sensitive, as in write_new_key_frame, so "a.JPG" becomes "a.JPG.jpg"
  // and the writer finds the extension it looks for.
  if (!name.ends_with(kJpg)) name += kJpg;
  return name;
}

Result<std::filesystem::path> write_new_key_frame(const std::filesystem::path& folder, std::string_view stamp,
                                                  std::string_view name, std::string_view bytes) {
  // Filled under a fresh hidden name first, then put at a free final name (never over an existing file, and
  // without hard links, which FAT and exFAT drives lack): nobody sees the frame half written.
  const std::filesystem::path filled = temporary_sibling(folder / std::string(name));
  VL_TRY(write_file_atomically(filled, bytes));
  const std::string_view extension = name.ends_with(kJpg) ? kJpg : std::string_view();
  // The stem gives way (at a character boundary) so that stamp, stem, counter and extension fit in one name.
  const std::size_t counter_bytes = 1 + std::to_string(kMaxNameAttempts).size();
  // With a 19-byte stamp, 19 + 1 + 5 ("-1000") + 4 (".jpg") = 29 bytes are held back. The
  // counter's room is reserved from the first attempt, so the stem is the same under each number.
  // The subtraction is unsigned: the stamp must be short enough to leave room.
  const std::string_view stem = take_bytes_of_whole_characters(
      name.substr(0, name.size() - extension.size()),
      kMaxFileNameBytes - stamp.size() - 1 - counter_bytes - extension.size());
  for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
    std::string file_name = std::string(stamp) + "-" + std::string(stem);
    if (attempt > 1) file_name += "-" + std::to_string(attempt);
    file_name += extension;
    const std::filesystem::path candidate = folder / file_name;
    // A taken name is not an error: the loop goes on to the next counter. An error here is a real
    // failure, which ends the search and removes the hidden file.
    auto placed = place_without_replacing(filled, candidate);
    if (!placed) {
      ::unlink(filled.c_str());
      return fail(placed.error());
    }
    if (*placed == Placement::Placed) return candidate;
  }
  ::unlink(filled.c_str());
  // All 1000 names were taken, which is reported as "file exists".
  return fail(system_file_error(EEXIST));
}

Result<MediaReference> save_video_reverse_frame(DatabaseState& databases, std::string_view data_url,
                                                std::string_view sanitized_name) {
  const std::string bytes = VL_TRY(decode_key_frame_data_url(data_url));
  const AppSettings settings = VL_TRY(read_settings_locked(databases));
  const std::filesystem::path folder = key_frame_folder(settings);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail(file_error(error));
  const std::string name = key_frame_name(sanitized_name);
  const std::filesystem::path path = VL_TRY(write_new_key_frame(folder, utc_millisecond_stamp(), name, bytes));
  // The name shown to the user has no stamp or counter; those appear in the path alone.
  return MediaReference{.id = uuid_v4(),
                        .name = name,
                        .path = lossy_utf8(path.string()),
                        .kind = "image",
                        .size = bytes.size(),
                        .alias = std::nullopt,
                        .role = "reference",
                        .editHistory = {},
                        .previewRequired = false};
}

}  // namespace velmora
