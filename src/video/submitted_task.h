#pragma once

// The task record made once a provider accepted a video draft: what is stored in the history and handed back
// to the page, before any later query changes it.

#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "video/generation_records.h"
#include "records/video_task.h"

namespace velmora {

VideoTask submitted_video_task(GenerationDraft draft, const Json& answer, std::string remote_id, std::string model,
                               std::optional<std::string> service_id, std::optional<std::string> base_url,
                               std::string protocol);

}  // namespace velmora
