#include "lib/app_state.h"
#include "lib/command_bodies.h"
#include "lib/command_table.h"
#include "video/task_copy.h"
#include "video/task_query.h"
#include "video/video_submission.h"

namespace velmora {
namespace {

Result<VideoAccess> video_access(AppState& state) {
  if (!state.secrets) return fail(AppError::CredentialStore("the keychain is not available"));
  if (!state.http_client) return fail(AppError::Network("the HTTP client is not set up"));
  if (state.file_name_rule == nullptr) return fail_message(std::string(kUnderConstruction));
  return VideoAccess{state.paths.data_dir, *state.secrets, state.databases, *state.http_client,
                     state.video_task_locks, state.file_name_rule};
}

// Drafts with references wait for the media room's upload; drafts without any never call it.
ReferenceUploader reference_uploader(AppState& state) {
  if (state.reference_uploader) return state.reference_uploader;
  return [](const ReferenceUploadTarget&, const MediaReference&) -> Result<std::string> {
    return fail_message(std::string(kUnderConstruction));
  };
}

}  // namespace

Result<Json> run_submit_video(CommandContext& context, const Arguments& args) {
  auto draft = VL_TRY(args.get<GenerationDraft>("draft"));
  const VideoAccess access = VL_TRY(video_access(context.state));
  return encode_json(VL_TRY(submit_video(access, context.emit, reference_uploader(context.state), std::move(draft))));
}

Result<Json> run_query_video_task(CommandContext& context, const Arguments& args) {
  const auto id = VL_TRY(args.get<std::string>("id"));
  return encode_json(VL_TRY(query_video_task(VL_TRY(video_access(context.state)), id)));
}

Result<Json> run_download_task_copy(CommandContext& context, const Arguments& args) {
  const auto id = VL_TRY(args.get<std::string>("id"));
  const auto destination = VL_TRY(args.get<std::string>("destination"));
  return Json(VL_TRY(download_task_copy(VL_TRY(video_access(context.state)), id, destination)));
}

}  // namespace velmora
