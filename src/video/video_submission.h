#pragma once

// Turning a draft into a remote video task: the service is resolved, the draft checked and its prompt prepared,
// every reference uploaded, the task posted, and the accepted task stored for the signed-in account.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/json.h"
#include "media/upload.h"
#include "records/media_reference.h"
#include "video/generation_records.h"
#include "video/video_access.h"
#include "records/video_task.h"
#include "video/wan_video.h"

namespace velmora {

// Uploads every reference in order, two consecutive images at the same time; the first failure (of a pair, the
// first one's) ends the walk. `upload.total` is the number of references.
Result<std::vector<UploadedReference>> upload_draft_references(const std::vector<MediaReference>& references,
                                                               const UploadContext& upload);

// The Seedance video request body (members in any order; sorted when sent).
Json seedance_video_body(std::string_view model, std::string_view prompt, const GenerationParameters& parameters,
                         const std::vector<UploadedReference>& uploads);

// The remote task id of an accepted submission: the top-level string `id`, for a Wan 3.0 reference model else
// the string at `/data/id`.
Result<std::string> submitted_remote_id(const Json& answer, bool wan_reference_model);

Result<VideoTask> submit_video(const VideoAccess& access, GenerationDraft draft);

}  // namespace velmora
