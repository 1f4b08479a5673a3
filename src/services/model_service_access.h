#pragma once

// What the model-service operations (connection tests, discovery, wallets, cost back-fills) reach in the
// shared state: the shared services and the wallet query state.

#include "core/locks.h"
#include "services/service_access.h"
#include "services/wallet_fetch.h"

namespace velmora {

struct ModelServiceAccess : ServiceAccess {
  Guarded<WalletQueryState>& wallets;
};

}  // namespace velmora
