#pragma once

// The part of the shared state that the key commands and the settings save work on.

#include "lib/app_state.h"
#include "services/service_key_commands.h"

namespace velmora {

inline Result<CredentialContext> credential_context(AppState& state) {
  if (!state.secrets) return fail(AppError::CredentialStore("the keychain is not available"));
  return CredentialContext{state.paths.data_dir, *state.secrets, state.databases};
}

}  // namespace velmora
