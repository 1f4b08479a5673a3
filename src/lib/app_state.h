#pragma once

// The one shared state of the backend, built once at set-up and lent to every command.

#include <filesystem>
#include <memory>

#include "core/secrets.h"
#include "storage/database_state.h"

namespace velmora {

struct AppPaths {
  std::filesystem::path data_dir;  // $XDG_DATA_HOME/ai.velmora.desktop
};

struct AppState {
  AppPaths paths;
  // The system keychain; safe to use from several threads at once.
  std::shared_ptr<SecretStore> secrets;
  // The local and history database connections with their locks.
  DatabaseState databases;
};

}  // namespace velmora
