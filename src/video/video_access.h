#pragma once

// What the video commands reach in the shared state: the signed-in account through its session files and the
// keychain, the settings and the history through their locks, the one HTTP client, the per-task locks, and the
// page's events (the progress of reference uploads).

#include <filesystem>

#include "core/http_client.h"
#include "core/secrets.h"
#include "storage/database_state.h"
#include "media/upload.h"
#include "video/task_locks.h"

namespace velmora {

struct VideoAccess {
  const std::filesystem::path& data_dir;
  SecretStore& secrets;
  DatabaseState& databases;
  const HttpClient& http;
  TaskLocks& task_locks;
  const PageEventSink& events;
};

}  // namespace velmora
