#pragma once

// Results fetched while the program was closed. A Seedance video task is registered with the platform after its
// submission (provider task id, base URL and key), so the platform can follow it; a later sync takes the
// platform's pending deliveries, saves each finished video into the task's result folder, marks failed tasks,
// and acknowledges what it dealt with. The sync also registers again every running task the platform may not
// know yet.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/record.h"
#include "records/platform_records.h"
#include "records/video_task.h"
#include "video/video_access.h"

namespace velmora {

// One pending delivery as the platform lists it.
struct OfflineVideoDelivery {
  std::string id;
  std::string localTaskId;
  std::string status;  // "failed" marks a failure; any other text means a result may be available
  std::uint8_t progress = 0;
  std::optional<std::string> downloadUrl;
  std::optional<std::string> error;
};

template <>
struct RecordSchema<OfflineVideoDelivery> {
  using R = OfflineVideoDelivery;
  static constexpr std::string_view name = "OfflineVideoDelivery";
  static inline const auto fields =
      std::make_tuple(required("id", &R::id), required("localTaskId", &R::localTaskId), required("status", &R::status),
                      required("progress", &R::progress), optional("downloadUrl", &R::downloadUrl),
                      optional("error", &R::error));
};

// Registers a running task for offline delivery; Wan 3.0 reference models are never registered.
Status register_offline_video_delivery(const VideoAccess& access, const VideoTask& task,
                                       std::string_view provider_base_url, std::string_view provider_key,
                                       const PlatformSession& session);

// The deliveries of a pending list's `data`, item by item: an item that does not read is skipped (and named on
// standard error) so that one malformed delivery never holds back the others.
Result<std::vector<OfflineVideoDelivery>> pending_deliveries(const Json& envelope);

// The tasks this sync changed, in the order they changed.
Result<std::vector<VideoTask>> sync_offline_video_results(const VideoAccess& access);

}  // namespace velmora
