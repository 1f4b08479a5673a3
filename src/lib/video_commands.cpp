// Video generation: submission, following a task, offline results and copies of finished videos.
//
// A body that answers `not_built_yet()` is still to be written; its argument record is final and already checks
// every call, so building the command means replacing that body and nothing else.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/argument_records.h"
#include "lib/command_table.h"

namespace velmora {

struct SubmitVideoArguments {
  UnbuiltRecord draft;
};

template <>
struct RecordSchema<SubmitVideoArguments> {
  using R = SubmitVideoArguments;
  static constexpr std::string_view name = "SubmitVideoArguments";
  static inline const auto fields = std::make_tuple(required("draft", &R::draft));
};

Result<Json> run_submit_video(CommandContext&, const SubmitVideoArguments&) { return not_built_yet(); }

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

Result<Json> run_download_task_copy(CommandContext&, const DownloadTaskCopyArguments&) { return not_built_yet(); }

Result<Json> run_query_video_task(CommandContext&, const IdArguments&) { return not_built_yet(); }

Result<Json> run_sync_offline_video_results(CommandContext&, const NoArguments&) { return not_built_yet(); }

namespace {

constexpr CommandEntry kVideoCommands[] = {
    command<&run_submit_video>("submit_video", CommandPath::Async),
    command<&run_download_task_copy>("download_task_copy", CommandPath::Async),
    command<&run_query_video_task>("query_video_task", CommandPath::Async),
    command<&run_sync_offline_video_results>("sync_offline_video_results", CommandPath::Async),
};

}  // namespace

std::span<const CommandEntry> video_commands() { return kVideoCommands; }

}  // namespace velmora
