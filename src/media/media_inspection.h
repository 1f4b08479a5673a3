#pragma once

// Turns local file paths picked or dropped by the user into media references: the kind comes from the
// extension, each kind has a size limit, and only the file system's metadata is read, never the contents, so
// a multi-gigabyte video is inspected at once. An image's first bytes must show a JPEG, PNG or WebP picture.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "records/media_reference.h"

namespace velmora {

// `max_video_size_mb` is held to 50..2048; unset means 50. The first failing path ends the call.
Result<std::vector<MediaReference>> inspect_media(const std::vector<std::string>& paths,
                                                  std::optional<std::uint64_t> max_video_size_mb);

}  // namespace velmora
