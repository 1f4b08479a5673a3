#pragma once

// One image of a canvas image node: the checks, the service the image pool resolves to, the protocol's
// requester, the file in "AI 图片生成" and its entry in the works library.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/http_client.h"
#include "core/record.h"
#include "core/secrets.h"
#include "image_library/image_archive.h"
#include "image_library/seedance_image_task.h"
#include "records/media_reference.h"
#include "storage/database_state.h"

namespace velmora {

struct CanvasImageRequest {
  std::vector<MediaReference> references;
  std::string prompt;
  std::string size;
  std::string resolution;
  std::string model;
  std::optional<std::string> modelRecordId;
  std::string archivePrompt;
  std::string archiveSource;
};

struct CanvasImageResult {
  MediaReference output;
  std::optional<double> costAmount;
  std::optional<std::string> costCurrency;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::uint64_t durationMs = 0;
};

template <>
struct RecordSchema<CanvasImageResult> {
  using R = CanvasImageResult;
  static constexpr std::string_view name = "CanvasImageResult";
  static inline const auto fields =
      std::make_tuple(required("output", &R::output), optional("costAmount", &R::costAmount),
                      optional("costCurrency", &R::costCurrency), optional("width", &R::width),
                      optional("height", &R::height), required("durationMs", &R::durationMs));
};

// One reference to upload to a service's file endpoint; the upload itself lives in the media room, so the
// command layer hands it in.
struct ReferenceUpload {
  std::string_view root;
  std::string_view key;
  std::string_view upload_mode;
  std::string_view model;
  std::string_view capability;
  std::uint32_t index = 0;  // 1-based
  std::uint32_t total = 0;
  const MediaReference& reference;
};
using ReferenceUploader = std::function<Result<std::string>(const ReferenceUpload&)>;

// The VizuVO relay's own upload of one reference (no events, no retry): root, key, reference, upload mode.
using RelayReferenceUploader = std::function<Result<std::string>(
    std::string_view root, std::string_view key, const MediaReference& reference, std::string_view upload_mode)>;

// One reference's file read whole and prepared by the upload mode, as a request that carries it inline sends it.
struct PreparedReference {
  std::string bytes;
  std::string file_name;
  std::string content_type;
};
// A request's own test of the prepared bytes: the reason they do not fit, or none. The preparer words a reason
// as a failure to prepare that reference.
using PreparedReferenceCheck = std::function<std::optional<std::string>(std::string_view bytes)>;
using ReferencePreparer = std::function<Result<PreparedReference>(
    const MediaReference& reference, std::string_view upload_mode, const PreparedReferenceCheck& check)>;

// What generation reaches besides its arguments. The uploads and the preparation live in the media room, so
// the command layer hands them in.
struct ImageGenerationServices {
  const std::filesystem::path& data_dir;
  SecretStore& secrets;
  DatabaseState& databases;
  const HttpClient& http;
  ImageEventSink emit;
  ReferenceUploader upload;
  TaskPolling polling;
  RelayReferenceUploader relay_upload;
  ReferencePreparer prepare;
};

Result<CanvasImageResult> generate_canvas_image(const ImageGenerationServices& services,
                                                const CanvasImageRequest& request);

}  // namespace velmora
