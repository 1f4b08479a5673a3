#pragma once

// VizuVO's video relay through the `vizuvo-video` protocol: references uploaded to the relay first, then one
// flat request naming the relay's own mode, resolution and quality words for the draft.

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/json.h"
#include "records/generation_records.h"
#include "video/wan_video.h"

namespace velmora {

// The request body: the resolved model, the prepared prompt and `params` (uploads in reference order).
Result<Json> vizuvo_video_request_body(std::string_view model, std::string_view prompt,
                                       const GenerationParameters& parameters,
                                       const std::vector<UploadedReference>& uploads);

}  // namespace velmora
