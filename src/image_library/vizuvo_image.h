#pragma once

// The VizuVO relay's model runtime making one image: the references go up to the relay's file store first, then
// an image task is invoked with their public URLs, polled every three seconds for up to an hour, and its output
// downloaded. The relay's answers share their shapes with its video tasks, so those readers serve here too; only
// the output address has a reader of its own.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/http_client.h"
#include "core/json.h"
#include "image_library/canvas_image_generation.h"
#include "image_library/image_request_inputs.h"
#include "image_library/image_results.h"
#include "image_library/seedance_image_task.h"
#include "image_library/shared_reference_work.h"
#include "records/media_reference.h"

namespace velmora {

// An image task may run this many status requests (about an hour three seconds apart).
inline constexpr std::size_t kVizuvoImageMaxPolls = 1200;

// The invoke body for the references' public URLs (members of every object in alphabetical order).
Json vizuvo_image_invoke_body(const ImageRequestInputs& inputs, const std::vector<std::string>& reference_urls);

// The trimmed output address of a finished task: the first of its pointers present decides.
std::optional<std::string> vizuvo_image_output_url(const Json& answer);

Result<GeneratedImage> request_vizuvo_runtime_image(const HttpClient& client, const ImageRequestInputs& inputs,
                                                    const std::vector<MediaReference>& references,
                                                    std::string_view upload_mode,
                                                    SharedReferenceWork* shared, TaskPolling polling);

}  // namespace velmora
