#pragma once

// Filing a written image as an image work: the record, the side file next to the image, the history row and
// the event that tells the page the library changed. Every command that makes an image writes the file itself
// and then hands it here.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/json.h"
#include "image_library/image_results.h"
#include "records/image_work.h"
#include "records/media_reference.h"
#include "storage/database_state.h"

namespace velmora {

inline constexpr std::string_view kImageLibraryChangedEvent = "image-library-changed";

using ImageEventSink = std::function<void(std::string_view event, const Json& payload)>;

// The request parameters a work records. Runs the protocol's size and quality rules, so a caller that asks
// before its request learns any refusal of the archive before the user is charged.
Result<ImageWorkParameters> image_work_parameters(std::string_view protocol, std::string_view model,
                                                  std::string_view size, std::string_view resolution);

// The title of a work whose output has no alias: the file name without its last extension.
std::string image_work_title(const MediaReference& output);

struct ImageArchiveContext {
  std::string account_id;
  std::string protocol;
  std::string api_service_id;
  std::string api_base_url;
  std::vector<MediaReference> references;
  std::optional<std::string> model_record_id;
  DatabaseState& databases;
  ImageEventSink emit;

  // Files `output` (already written) as a new work; answers `output`. Any failure after the rules is worded
  // "the image is saved at ..., but archiving failed"; the image and a written side file stay.
  Result<MediaReference> save(const MediaReference& output, const GeneratedImage& generated, std::string_view prompt,
                              std::string_view model, std::string_view size, std::string_view resolution,
                              std::string_view source) const;
};

// A generated image written into the folder under "图片-<UTC second>-<first 8 of the id>.<ext>".
struct SavedCanvasImage {
  MediaReference output;
  std::optional<std::uint32_t> width;  // none when the bytes do not decode
  std::optional<std::uint32_t> height;
};

Result<SavedCanvasImage> save_canvas_image_result(const std::filesystem::path& folder, const std::string& bytes);

}  // namespace velmora
