#pragma once

#include <string>

#include "core/error.h"
#include "lib/app_state.h"

namespace velmora {

// The account of every account-scoped operation; the error asks the user to sign in.
Result<std::string> signed_in_account(AppState& state);

}  // namespace velmora
