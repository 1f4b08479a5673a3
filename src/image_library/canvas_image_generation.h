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
#include "services/service_access.h"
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

// What generation reaches besides its arguments; `emit` also carries the reference uploads' progress.
struct ImageGenerationServices : ServiceAccess {
  ImageEventSink emit;
  TaskPolling polling;
};

Result<CanvasImageResult> generate_canvas_image(const ImageGenerationServices& services,
                                                const CanvasImageRequest& request);

}  // namespace velmora
