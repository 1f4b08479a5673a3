#pragma once

// The one shared state of the backend, built once at set-up and lent to every command.

#include <filesystem>
#include <memory>

#include "core/cancellable_wait.h"
#include "core/http_client.h"
#include "core/locks.h"
#include "core/secrets.h"
#include "services/service_access.h"
#include "services/wallet_fetch.h"
#include "storage/database_state.h"
#include "video/task_locks.h"

namespace velmora {

struct AppPaths {
  std::filesystem::path data_dir;  // $XDG_DATA_HOME/ai.velmora.desktop
};

struct AppState {
  AppPaths paths;
  // The system keychain; safe to use from several threads at once. Never null: set-up puts the Secret Service
  // here, and a state without one answers every keychain call with the CredentialStore error.
  std::shared_ptr<SecretStore> secrets = std::make_shared<UnavailableSecretStore>();
  // The local and history database connections with their locks.
  DatabaseState databases;
  // The one HTTP client of every outgoing request; safe from any thread. Never null: set-up puts its own here,
  // and a state built without one (headless callers, tests) still sends through a client of its own.
  std::shared_ptr<const HttpClient> http_client = HttpClient::create().value();
  // The relay wallet answer cache, the program-wide single wallet query and the 429 back-off.
  Guarded<WalletQueryState> wallet_query_state;
  // One lock per video task for whoever reads it, asks its service and writes it back.
  TaskLocks video_task_locks;
  // Cancelled when the program ends, so a task poll waiting between two status requests stops at once.
  std::shared_ptr<CancellableWait> stopping = std::make_shared<CancellableWait>();
  // How a task poll waits between two status requests: on `stopping`. Tests put a pause of their own here.
  PollSleeper poll_pause = [stopping = stopping](std::chrono::milliseconds pause) { return stopping->wait_for(pause); };

  // The shared services every remote-model command reaches, the one place they are lent from.
  ServiceAccess service_access() { return ServiceAccess{paths.data_dir, *secrets, databases, *http_client}; }
};

}  // namespace velmora
