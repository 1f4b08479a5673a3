#pragma once

// What the text features reach in the shared state: the signed-in account through its session files and the
// keychain, the settings through the local database lock, and the one HTTP client.

#include <filesystem>

#include "core/http_client.h"
#include "core/secrets.h"
#include "storage/database_state.h"

namespace velmora {

struct TextModelAccess {
  const std::filesystem::path& data_dir;
  SecretStore& secrets;
  DatabaseState& databases;
  const HttpClient& http;
};

}  // namespace velmora
