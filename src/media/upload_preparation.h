#pragma once

// Turning one local reference into what is sent to a remote service: its bytes unchanged, or an image re-encoded
// smaller, with the file name and content type to declare. Everything works in memory on one file's bytes.

#include <cstdint>
#include <string>
#include <string_view>

#include "imaging/image.h"
#include "media/file_names.h"
#include "records/media_reference.h"

namespace velmora {

struct PreparedUpload {
  std::string bytes;
  std::string fileName;
  std::string contentType;
  std::uint64_t originalSize = 0;  // the file's length as read
  bool optimized = false;          // bytes is a re-encoding, strictly shorter than the file

  friend bool operator==(const PreparedUpload&, const PreparedUpload&) = default;
};

// Prepares the file's bytes by the upload mode (the `uploadOptimization` setting: "smart", "fast" or "original";
// any other text behaves as "smart" without its exemptions for PNG files and pictures with alpha). The only
// error is a failed encoding.
CodecResult<PreparedUpload> prepare_upload(const MediaReference& reference, std::string bytes, std::string_view mode);

// The bytes unchanged, with the name and content type corrected from the content's signature for images.
PreparedUpload original_upload(const MediaReference& reference, std::string bytes);

// The stem of `name` (its last path component without its last extension) joined to `extension` by a dot;
// "reference" stands in for a stem that is missing or not UTF-8.
std::string upload_file_name(std::string_view name, std::string_view extension);

}  // namespace velmora
