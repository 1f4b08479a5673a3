#pragma once

// The login the user asked to remember: one keychain entry per computer user, never a file.

#include <optional>

#include "core/error.h"
#include "core/secrets.h"
#include "records/platform_records.h"

namespace velmora {

inline constexpr std::string_view kRememberedLoginAccount = "vl-platform-login";

// No credential forgets the remembered login. Otherwise the user name is trimmed and stored with the password
// exactly as typed (a password may be made of blanks); an empty name or password is refused.
Status save_remembered_platform_login(SecretStore& secrets, std::optional<RememberedPlatformLogin> credential);

// The stored login, or none. An entry that is not a usable login is deleted (quietly) and reads as none; a
// keychain failure is reported.
Result<std::optional<RememberedPlatformLogin>> load_remembered_platform_login(SecretStore& secrets);

}  // namespace velmora
