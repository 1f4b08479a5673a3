#pragma once

// The shared services every remote-model operation reaches: the signed-in account through its session files
// and the keychain, the settings and the history through the database locks, and the one HTTP client. The
// rooms' own access structs add what only they need on top of it.

#include <filesystem>

#include "core/http_client.h"
#include "core/secrets.h"
#include "storage/database_state.h"

namespace velmora {

struct ServiceAccess {
  const std::filesystem::path& data_dir;
  SecretStore& secrets;
  DatabaseState& databases;
  const HttpClient& http;
};

}  // namespace velmora
