#pragma once

// One video generation task as the whole program sees it: the page shows and edits it, the history database
// stores it per account, the commands return it. The record checks types only; which values make sense is the
// business of whoever sets them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/record.h"
#include "records/media_reference.h"
#include "records/generation_records.h"

namespace velmora {

struct VideoTask {
  std::string id;
  std::optional<std::string> remoteId;  // the task's id at the model service
  std::string title;
  std::string prompt;
  std::string mode;    // copied from parameters.mode at submission
  std::string status;  // "queued", "in_progress", "completed", "failed" once listed; any text when read
  std::uint8_t progress = 0;
  std::string createdAt;
  std::string updatedAt;
  std::string model;
  std::optional<std::string> apiServiceId;  // the video service the task was submitted to
  std::optional<std::string> apiBaseUrl;    // that service's base URL at submission
  std::optional<std::string> apiProtocol;
  std::optional<std::string> outputPath;  // the downloaded video, in its own folder inside the output folder
  std::optional<std::string> outputUrl;
  std::optional<std::string> thumbnailPath;
  std::optional<std::string> error;
  std::optional<double> costAmount;
  std::optional<std::string> costCurrency;  // blank counts as "CNY"; "POINTS" for platform points
  std::optional<std::uint64_t> costQuota;
  std::optional<std::string> costSource;  // "provider_actual", "legacy_unverifiable"
  bool favorite = false;
  std::vector<std::string> tags;
  GenerationParameters parameters;
  std::vector<MediaReference> references;

  friend bool operator==(const VideoTask&, const VideoTask&) = default;
};

template <>
struct RecordSchema<VideoTask> {
  using R = VideoTask;
  static constexpr std::string_view name = "VideoTask";
  static inline const auto fields = std::make_tuple(
      required("id", &R::id), optional("remoteId", &R::remoteId), required("title", &R::title),
      required("prompt", &R::prompt), required("mode", &R::mode), required("status", &R::status),
      required("progress", &R::progress), required("createdAt", &R::createdAt),
      required("updatedAt", &R::updatedAt), required("model", &R::model),
      optional("apiServiceId", &R::apiServiceId), optional("apiBaseUrl", &R::apiBaseUrl),
      optional("apiProtocol", &R::apiProtocol), optional("outputPath", &R::outputPath),
      optional("outputUrl", &R::outputUrl), optional("thumbnailPath", &R::thumbnailPath),
      optional("error", &R::error), optional("costAmount", &R::costAmount),
      optional("costCurrency", &R::costCurrency), optional("costQuota", &R::costQuota),
      optional("costSource", &R::costSource), required("favorite", &R::favorite), required("tags", &R::tags),
      required("parameters", &R::parameters), required("references", &R::references));
};

// The status words of a stored task, and how any provider's word maps onto them.
// The four statuses a stored task or the page ever sees.
namespace task_status {
inline constexpr std::string_view kQueued = "queued";
inline constexpr std::string_view kInProgress = "in_progress";
inline constexpr std::string_view kCompleted = "completed";
inline constexpr std::string_view kFailed = "failed";
}  // namespace task_status

// Any provider's status word as one of the four canonical statuses; an unknown or empty word counts as still
// running, so a task is never given up on because of a word we do not know.
std::string_view normalize_task_status(std::string_view word);

// The compact form: every key in declaration order, absent values as null.
std::string write_video_task_json(const VideoTask& task);
std::string write_video_task_list_json(const std::vector<VideoTask>& tasks);

// A stored row; a failure is DataFormat.
Result<VideoTask> parse_video_task_json(std::string_view text);

// An already parsed value, such as a command argument; the failure carries the reader's reason.
Decoded<VideoTask> read_video_task_value(const Json& value);

}  // namespace velmora
