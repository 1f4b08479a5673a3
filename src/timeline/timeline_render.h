#pragma once

// Renders a timeline plan to an MP4 file (H.264 + AAC) with the GStreamer editing services, on the calling
// thread (it takes as long as the film needs: never the window's thread). The film is written to a hidden
// file beside the target and renamed over it only when it is complete, so a stopped or failed render leaves
// nothing behind.

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string_view>

#include "core/error.h"
#include "timeline/timeline_render_plan.h"

namespace velmora {

// Ok when this system has what a render needs (the editing services, an H.264 and an AAC encoder, the MP4
// muxer); otherwise an error naming the missing GStreamer elements.
Status check_timeline_render_support();

enum class RenderOutcome { Finished, Stopped };

// The fraction of the film done so far, 0 to 1, a few times a second.
using RenderProgress = std::function<void(double fraction)>;

Result<RenderOutcome> render_timeline(const TimelineRenderPlan& plan, const std::filesystem::path& target,
                                      const RenderProgress& progress, std::stop_token stop);

}  // namespace velmora
