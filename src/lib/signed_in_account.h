#pragma once

// The account of every account-scoped command: the signed-in platform user, or the error that asks the user to
// sign in.

#include <string>

#include "lib/app_state.h"
#include "services/platform_session.h"

namespace velmora {

inline Result<std::string> signed_in_account(AppState& state) {
  auto session = VL_TRY(active_platform_session(state.paths.data_dir, *state.secrets));
  return std::move(session.user.id);
}

}  // namespace velmora
