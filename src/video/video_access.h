#pragma once

// What the video commands reach in the shared state: the signed-in account through its session files and the
// keychain, the settings and the history through their locks, the one HTTP client, the per-task locks, and the
// media room's functions handed in by the command layer.

#include <filesystem>

#include "core/http_client.h"
#include "core/secrets.h"
#include "storage/database_state.h"
#include "video/media_hand_over.h"
#include "video/task_locks.h"

namespace velmora {

struct VideoAccess {
  const std::filesystem::path& data_dir;
  SecretStore& secrets;
  DatabaseState& databases;
  const HttpClient& http;
  TaskLocks& task_locks;
  const MediaHandOver& media;
};

}  // namespace velmora
