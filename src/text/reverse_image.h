#pragma once

// The one intake of still images for vision requests (reverse analysis, the detail-page agent): a local file is
// read, proven to be a sound JPEG, PNG or WebP picture and fitted to what vision requests accept — at most 1,536
// pixels on the longer side, 1,500,000 pixels in area and 1,000,000 bytes encoded.

#include <string>
#include <string_view>

#include "core/error.h"
#include "core/record.h"

namespace velmora {

// One still image handed to reverse analysis or the detail-page agent: the file and, for a video frame, its time
// in seconds (echoed back and printed in prompts, never interpreted).
struct ReverseFrameInput {
  std::string path;
  double timestamp = 0;
};

template <>
struct RecordSchema<ReverseFrameInput> {
  static constexpr std::string_view name = "ReverseFrameInput";
  static inline const auto fields =
      std::make_tuple(required("path", &ReverseFrameInput::path), required("timestamp", &ReverseFrameInput::timestamp));
};

struct PreparedImage {
  std::string bytes;
  std::string mimeType;  // "image/jpeg", "image/png" or "image/webp"
};

// The file named by the (trimmed) path, validated and fitted.
Result<PreparedImage> read_validated_reverse_image(std::string_view path);

// The MIME type of sound picture bytes; decodes the whole picture once, under fixed limits, to prove it.
Result<std::string> validate_reverse_image(std::string_view bytes);

// The picture fitted to the vision limits: the input itself when it already fits, else re-encoded (PNG for a
// picture with alpha, JPEG otherwise), shrunk further round after round until it fits.
Result<PreparedImage> prepare_reverse_image(std::string bytes, std::string_view mime_type);

}  // namespace velmora
