#pragma once

// What the model-service operations (connection tests, discovery, wallets, cost back-fills) reach in the
// shared state: the signed-in account through its session files and the keychain, the settings and the
// history through the database locks, the one HTTP client and the wallet query state.

#include <filesystem>

#include "core/http_client.h"
#include "core/locks.h"
#include "core/secrets.h"
#include "services/wallet_fetch.h"
#include "storage/database_state.h"

namespace velmora {

struct ModelServiceAccess {
  const std::filesystem::path& data_dir;
  SecretStore& secrets;
  DatabaseState& databases;
  const HttpClient& http;
  Guarded<WalletQueryState>& wallets;
};

}  // namespace velmora
