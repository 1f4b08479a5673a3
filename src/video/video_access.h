#pragma once

// What the video commands reach in the shared state: the signed-in account through its session files and the
// keychain, the settings and the history through their locks, the one HTTP client, the per-task locks, the
// event channel to the page and the media room's file-name rule.

#include <filesystem>
#include <functional>
#include <string_view>

#include "core/http_client.h"
#include "core/json.h"
#include "core/secrets.h"
#include "storage/database_state.h"
#include "video/result_files.h"
#include "video/task_locks.h"

namespace velmora {

using EmitEvent = std::function<void(std::string_view event, const Json& payload)>;

struct VideoAccess {
  const std::filesystem::path& data_dir;
  SecretStore& secrets;
  DatabaseState& databases;
  const HttpClient& http;
  TaskLocks& task_locks;
  FileNameRule safe_name;
};

}  // namespace velmora
