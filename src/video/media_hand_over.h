#pragma once

// What video generation takes from the media room: the file-name rule, the reference upload with its progress
// events, and the announcement that a submission is about to be posted. The two rooms sit side by side and do not
// include each other, so the command layer hands the media room's functions in with every call.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "records/media_reference.h"

namespace velmora {

// Turns user text into one safe file or folder name.
using FileNameRule = std::string (*)(std::string_view text);

// Where and how one reference goes up: the service root and path, the key, the settings' upload mode, the
// reference's place in its batch (from 1) and the headers naming the model and the capability.
struct ReferenceUploadTarget {
  std::string_view root;
  std::string_view path;
  std::string_view key;
  std::string_view upload_mode;
  std::uint32_t index = 0;
  std::uint32_t total = 0;
  std::string_view model;
  std::string_view capability;
};

// Uploads one reference (announcing its own stages to the page) and answers the public URL.
using ReferenceUploader = std::function<Result<std::string>(const ReferenceUploadTarget&, const MediaReference&)>;

// Tells the page that all `references` are up and the task is being posted.
using SubmissionAnnouncer = std::function<void(std::uint32_t references)>;

// The VizuVO relay's own upload of one reference (no events, no retry): root, key, reference, upload mode.
using RelayUploader = std::function<Result<std::string>(std::string_view root, std::string_view key,
                                                        const MediaReference& reference, std::string_view upload_mode)>;

// One reference file read and prepared by the upload mode, as it would be uploaded: its bytes and content type.
struct PreparedReferenceFile {
  std::string bytes;
  std::string contentType;
};
using UploadPreparer = std::function<Result<PreparedReferenceFile>(const MediaReference& reference, std::string_view upload_mode)>;

struct MediaHandOver {
  FileNameRule safe_name = nullptr;
  ReferenceUploader upload{};
  SubmissionAnnouncer announce_submitting{};
  RelayUploader relay_upload{};
  UploadPreparer prepare_upload{};
};

}  // namespace velmora
