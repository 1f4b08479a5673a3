// Video generation: submission, following a task, offline results and copies of finished videos.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/app_state.h"
#include "lib/argument_records.h"
#include "lib/command_table.h"
#include "records/generation_records.h"
#include "video/offline_delivery.h"
#include "video/task_copy.h"
#include "video/task_query.h"
#include "video/video_submission.h"

namespace velmora {
namespace {

// Builds the VideoAccess that the video functions take, from the context's state and its emit, and
// hands it to the body. The return type follows the body's own, so a command's answer or error
// passes through unchanged. The access is a local of this call: a body has to finish with the
// reference before it returns and must not store it.
template <class Body>
auto with_video_access(CommandContext& context, Body body) -> decltype(body(std::declval<const VideoAccess&>())) {
  AppState& state = context.state;
  // The task locks come from the application state, which outlives a single command, so that
  // commands running at once on the same state can exclude each other per task.
  const VideoAccess access{state.service_access(), state.video_task_locks, context.emit};
  return body(access);
}

}  // namespace

struct SubmitVideoArguments {
  GenerationDraft draft;
};

template <>
struct RecordSchema<SubmitVideoArguments> {
  using R = SubmitVideoArguments;
  static constexpr std::string_view name = "SubmitVideoArguments";
  static inline const auto fields = std::make_tuple(required("draft", &R::draft));
};

// Takes its arguments by value, unlike the handlers below, so that the draft with its list of
// references can be moved into the submission.
Result<Json> run_submit_video(CommandContext& context, SubmitVideoArguments args) {
  return with_video_access(context, [&](const VideoAccess& access) -> Result<Json> {
    return encode_json(VL_TRY(submit_video(access, std::move(args.draft))));
  });
}

struct DownloadTaskCopyArguments {
  std::string id;
  std::string destination;
};

template <>
struct RecordSchema<DownloadTaskCopyArguments> {
  using R = DownloadTaskCopyArguments;
  static constexpr std::string_view name = "DownloadTaskCopyArguments";
  static inline const auto fields = std::make_tuple(required("id", &R::id), required("destination", &R::destination));
};

Result<Json> run_download_task_copy(CommandContext& context, const DownloadTaskCopyArguments& args) {
  return with_video_access(context, [&](const VideoAccess& access) -> Result<Json> {
    // The answer is a plain JSON string with the path actually written. It can differ from the
    // requested one: a destination ending in "clip" comes back as "clip.mp4".
    return Json(VL_TRY(download_task_copy(access, args.id, args.destination)));
  });
}

Result<Json> run_query_video_task(CommandContext& context, const IdArguments& args) {
  return with_video_access(context, [&](const VideoAccess& access) -> Result<Json> {
    return encode_json(VL_TRY(query_video_task(access, args.id)));
  });
}

Result<Json> run_sync_offline_video_results(CommandContext& context, const NoArguments&) {
  return with_video_access(context, [&](const VideoAccess& access) -> Result<Json> {
    return encode_json(VL_TRY(sync_offline_video_results(access)));
  });
}

namespace {

// The strings are the names callers use, so renaming one breaks the page even though the C++ still
// compiles.
constexpr CommandEntry kVideoCommands[] = {
    command<&run_submit_video>("submit_video", CommandPath::Async),
    command<&run_download_task_copy>("download_task_copy", CommandPath::Async),
    command<&run_query_video_task>("query_video_task", CommandPath::Async),
    command<&run_sync_offline_video_results>("sync_offline_video_results", CommandPath::Async),
};

}  // namespace

// The span refers to an array with static storage, so it stays valid for the whole run.
std::span<const CommandEntry> video_commands() { return kVideoCommands; }

}  // namespace velmora
