#pragma once

// A further copy of a finished video wherever the user chooses: from the saved file while it exists, else
// downloaded again from the provider's URL. The stored task is never changed.

#include <string>
#include <string_view>

#include "core/error.h"
#include "video/video_access.h"

namespace velmora {

// Answers the path actually written (a destination without extension gets ".mp4").
Result<std::string> download_task_copy(const VideoAccess& access, std::string_view task_id,
                                       std::string_view destination);

}  // namespace velmora
