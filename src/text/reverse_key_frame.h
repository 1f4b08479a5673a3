#pragma once

// Key frames of a video captured by the page (a canvas exported as a JPEG data URL), stored as files in the
// output folder's "视频反推" sub-folder, where reverse analysis later reads them by path.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.h"
#include "records/media_reference.h"
#include "storage/database_state.h"

namespace velmora {

inline constexpr std::uint64_t kMaxKeyFrameBytes = 12'582'912;  // 12 MiB

// The bytes after the data URL's first comma, decoded as strict Base64, 1 to 12 MiB of them.
Result<std::string> decode_key_frame_data_url(std::string_view data_url);

// The sanitized name with ".jpg" appended unless it already ends with exactly that.
std::string key_frame_name(std::string_view sanitized_name);

// Writes the bytes whole as "<stamp>-<name>" in the folder, never over an existing file: when that name is
// taken (two frames of one name in one millisecond), "-2", "-3", … goes before the extension. Returns the path.
Result<std::filesystem::path> write_new_key_frame(const std::filesystem::path& folder, std::string_view stamp,
                                                  std::string_view name, std::string_view bytes);

// The whole save: decode, read the output folder from the settings, write, describe the file. `sanitized_name`
// has already been through the file-name sanitizer.
Result<MediaReference> save_video_reverse_frame(DatabaseState& databases, std::string_view data_url,
                                                std::string_view sanitized_name);

}  // namespace velmora
